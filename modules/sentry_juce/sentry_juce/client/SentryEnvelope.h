#pragma once

#include <functional>
#include <vector>

namespace sentry
{
class Dsn;

namespace transports
{
/** One HTTP request as it is to reach the crash-report service. */
struct PreparedHttpRequest
{
    std::string url;
    const char* method = "POST";
    /** Complete header lines (name, colon, value) without line ends. */
    std::vector<std::string> headers;
    std::string payload;
};
} // namespace transports

/** One item of an envelope: its header value (keys "type", "name", "filename",
    "content_type"), whether it is the event, and its payload bytes.
*/
struct EnvelopeItem
{
    sentry_value_t headers = sentry_value_new_object();
    bool isEvent = false;
    std::string payload;
};

/** What the client hands to its transport: a header value (with "event_id")
    and an ordered list of items. A copy shares the header value and copies
    the item list.
*/
class Envelope
{
public:
    Envelope();

    /** The event serialised as JSON, as the event item; its "event_id" becomes the envelope's. */
    void addEvent (const sentry_value_t& event);

    /** A file item: "type" = type ("attachment" or "minidump"), "name", "filename". */
    void addFile (const char* type, const std::string& name, const std::string& fileName, std::string payload);

    void addItem (EnvelopeItem item) { items.push_back (std::move (item)); }

    const sentry_value_t& getHeaders() const noexcept { return headers; }
    const std::vector<EnvelopeItem>& getItems() const noexcept { return items; }

    /** Turns the envelope into requests for the service named by dsn: each event
        item as a JSON request to the store address, in item order (a sender that
        answers false stops everything), then at most one multipart request with
        the attachments in order and the last minidump last. The auth header is
        sent only when dsn is valid.
    */
    void forEachRequest (const Dsn& dsn, const std::function<bool (transports::PreparedHttpRequest&&)>& sender) const;

private:
    sentry_value_t headers;
    std::vector<EnvelopeItem> items;
};

/** The multipart body of the given parts; exposed for its callers' tests. */
std::string buildMultipartBody (const std::string& boundary, const std::vector<const EnvelopeItem*>& parts);
} // namespace sentry

using sentry_envelope_t = sentry::Envelope;
