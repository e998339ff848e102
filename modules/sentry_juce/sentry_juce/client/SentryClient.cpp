namespace sentry
{
namespace
{
struct ClientState
{
    std::recursive_mutex lock;
    std::shared_ptr<const sentry_options_t> options;
    Scope scope;
    juce::File runFolder;
    bool enabled = false;
};

ClientState& state()
{
    static ClientState clientState;
    return clientState;
}

void debugLine (const sentry_options_t& options, const juce::String& text)
{
    if (options.debug)
    {
        std::fprintf (stderr, "[sentry] %s\n", text.toRawUTF8());
        std::fflush (stderr);
    }
}

juce::File startRunFolder (const sentry_options_t& options)
{
    const auto database = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (options.databasePath.c_str())));
    const auto runs = database.getChildFile ("sentry-runs");
    const auto run = runs.getChildFile (newUuid());

    for (const auto& entry : runs.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
        if (entry != run && ! entry.deleteRecursively (false))
            debugLine (options, "failed to remove old sentry run");

    // Hidden entries too: anything an earlier run left behind goes.
    for (const auto& entry : runs.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        if (entry != run && ! entry.deleteRecursively (false))
            debugLine (options, "failed to remove old sentry run");

    run.createDirectory();
    return run;
}

template <typename Change>
void changeScope (Change&& change)
{
    auto& s = state();
    const std::lock_guard<std::recursive_mutex> guard (s.lock);

    if (s.enabled)
        change (s.scope);
}

std::string orEmpty (const char* text)
{
    return text != nullptr ? text : "";
}
} // namespace

std::shared_ptr<const sentry_options_t> getOptions()
{
    auto& s = state();
    const std::lock_guard<std::recursive_mutex> guard (s.lock);
    return s.options;
}

void applyScopeToEvent (sentry_value_t& event)
{
    auto& s = state();
    const std::lock_guard<std::recursive_mutex> guard (s.lock);
    s.scope.applyToEvent (event);
}

juce::File getRunFolder()
{
    auto& s = state();
    const std::lock_guard<std::recursive_mutex> guard (s.lock);
    return s.runFolder;
}
} // namespace sentry

int sentry_init (sentry_options_t* options)
{
    if (options == nullptr)
        return 1;

    sentry_shutdown();

    auto& s = sentry::state();
    const std::lock_guard<std::recursive_mutex> guard (s.lock);

    s.options.reset (options);
    s.scope = {};
    s.scope.release = options->release;
    s.scope.environment = options->environment;
    s.scope.dist = options->dist;
    s.runFolder = sentry::startRunFolder (*options);
    s.enabled = ! options->dsn.empty();

    if (! s.enabled)
        sentry::debugLine (*options, "crash handler disabled because DSN is empty");
    else
        sentry::debugLine (*options, "crash handler enabled (reporting to " + juce::String (options->dsn) + ")");

    if (options->transport != nullptr)
        options->transport->start();

    return 0;
}

void sentry_shutdown()
{
    auto& s = sentry::state();
    const std::lock_guard<std::recursive_mutex> guard (s.lock);

    if (s.options != nullptr && s.options->transport != nullptr)
        s.options->transport->shutdown();

    s.options.reset();
    s.scope = {};
    s.runFolder = juce::File();
    s.enabled = false;
}

void sentry_set_tag (const char* key, const char* value)
{
    sentry::changeScope ([&] (sentry::Scope& scope)
                         { sentry_value_set_by_key (scope.tags, key, sentry_value_new_string (value)); });
}

void sentry_set_extra (const char* key, sentry_value_t value)
{
    sentry::changeScope ([&] (sentry::Scope& scope)
                         { sentry_value_set_by_key (scope.extra, key, value); });
}

void sentry_set_context (const char* key, sentry_value_t value)
{
    sentry::changeScope ([&] (sentry::Scope& scope)
                         { sentry_value_set_by_key (scope.contexts, key, value); });
}

void sentry_set_user (sentry_value_t user)
{
    sentry::changeScope ([&] (sentry::Scope& scope)
                         { scope.user = user; });
}

void sentry_set_transaction (const char* transaction)
{
    sentry::changeScope ([&] (sentry::Scope& scope)
                         { scope.transaction = sentry::orEmpty (transaction); });
}

void sentry_set_fingerprint (sentry_value_t fingerprint)
{
    sentry::changeScope ([&] (sentry::Scope& scope)
                         { scope.fingerprint = fingerprint; });
}

std::string sentry_capture_event (sentry_value_t event)
{
    auto& s = sentry::state();
    sentry::Envelope envelope;
    std::optional<sentry::transports::FunctionTransport> transport;

    {
        const std::lock_guard<std::recursive_mutex> guard (s.lock);

        if (! s.enabled || s.options->transport == nullptr)
            return {};

        if (sentry_value_is_null (sentry_value_get_by_key (event, "event_id")))
            sentry_value_set_by_key (event, "event_id", sentry_value_new_string (sentry::newUuid().c_str()));

        if (sentry_value_is_null (sentry_value_get_by_key (event, "timestamp")))
            sentry_value_set_by_key (event, "timestamp", sentry_value_new_string (sentry::currentTimestamp().c_str()));

        s.scope.applyToEvent (event);
        envelope.addEvent (event);

        for (const auto& attachment : s.options->attachments)
        {
            const juce::File file (juce::String (juce::CharPointer_UTF8 (attachment.path.c_str())));
            juce::MemoryBlock bytes;

            if (file.loadFileAsData (bytes))
                envelope.addFile ("attachment",
                                  attachment.name,
                                  file.getFileName().toStdString(),
                                  std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        }

        transport = *s.options->transport;
    }

    // Outside the lock: the transport may take as long as it likes.
    transport->sendEnvelope (envelope);
    return sentry_value_as_string (sentry_value_get_by_key (event, "event_id"));
}
