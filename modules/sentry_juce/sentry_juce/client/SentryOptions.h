#pragma once

/** Transport of the crash-report client: called with every envelope the client
    wants sent, on whatever thread sends it, and with the data pointer given
    to sentry_options_set_transport.
*/
using sentry_transport_function_t = void (*) (const sentry_envelope_t* envelope, void* data);

namespace sentry
{
struct Attachment
{
    std::string name;
    std::string path;
};

namespace transports
{
/** Hands each envelope to a function of the program's own. */
class FunctionTransport
{
public:
    FunctionTransport (sentry_transport_function_t functionToUse, void* dataToUse) noexcept
        : function (functionToUse)
        , data (dataToUse)
    {
    }

    /** Starting and stopping are no-ops: the function owns all sending. */
    void start() noexcept {}
    void shutdown() noexcept {}

    void sendEnvelope (const Envelope& envelope) const
    {
        if (function != nullptr)
            function (&envelope, data);
    }

private:
    sentry_transport_function_t function;
    void* data;
};
} // namespace transports
} // namespace sentry

/** Settings of the crash-report client. sentry_options_new takes its defaults
    from the environment ("SENTRY_DSN", "SENTRY_RELEASE", "SENTRY_ENVIRONMENT");
    the setters replace them.
*/
struct sentry_options_t
{
    std::string dsn, release, environment, dist;
    std::string databasePath = "./.sentry-native";
    bool debug = false;
    std::vector<sentry::Attachment> attachments;
    std::unique_ptr<sentry::transports::FunctionTransport> transport;
};

sentry_options_t* sentry_options_new();
void sentry_options_free (sentry_options_t* options);

void sentry_options_set_transport (sentry_options_t* options, sentry_transport_function_t function, void* data);
void sentry_options_add_attachment (sentry_options_t* options, const char* name, const char* path);
void sentry_options_set_database_path (sentry_options_t* options, const char* path);
void sentry_options_set_dsn (sentry_options_t* options, const char* dsn);
void sentry_options_set_release (sentry_options_t* options, const char* release);
void sentry_options_set_environment (sentry_options_t* options, const char* environment);
void sentry_options_set_dist (sentry_options_t* options, const char* dist);
void sentry_options_set_debug (sentry_options_t* options, int debug);
