namespace
{
std::string fromEnvironment (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? value : "";
}

std::string orEmpty (const char* text)
{
    return text != nullptr ? text : "";
}
} // namespace

sentry_options_t* sentry_options_new()
{
    auto* options = new sentry_options_t();
    options->dsn = fromEnvironment ("SENTRY_DSN");
    options->release = fromEnvironment ("SENTRY_RELEASE");
    options->environment = fromEnvironment ("SENTRY_ENVIRONMENT");
    return options;
}

void sentry_options_free (sentry_options_t* options)
{
    delete options;
}

void sentry_options_set_transport (sentry_options_t* options, sentry_transport_function_t function, void* data)
{
    options->transport = std::make_unique<sentry::transports::FunctionTransport> (function, data);
}

void sentry_options_add_attachment (sentry_options_t* options, const char* name, const char* path)
{
    options->attachments.push_back ({ orEmpty (name), orEmpty (path) });
}

void sentry_options_set_database_path (sentry_options_t* options, const char* path)
{
    options->databasePath = orEmpty (path);
}

void sentry_options_set_dsn (sentry_options_t* options, const char* dsn)
{
    options->dsn = orEmpty (dsn);
}

void sentry_options_set_release (sentry_options_t* options, const char* release)
{
    options->release = orEmpty (release);
}

void sentry_options_set_environment (sentry_options_t* options, const char* environment)
{
    options->environment = orEmpty (environment);
}

void sentry_options_set_dist (sentry_options_t* options, const char* dist)
{
    options->dist = orEmpty (dist);
}

void sentry_options_set_debug (sentry_options_t* options, int debug)
{
    options->debug = debug != 0;
}
