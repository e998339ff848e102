namespace
{
struct SentrySingletonHolder
{
    juce::CriticalSection lock;
    std::atomic<Sentry*> instance{ nullptr };
    bool creating = false;
};

// Constant-initialised members only, so the holder is ready before main() and
// before any static constructor that might fail a check.
SentrySingletonHolder& singletonHolder()
{
    static SentrySingletonHolder holder;
    return holder;
}

[[maybe_unused]] const auto& holderBeforeMain = singletonHolder();

} // namespace

Sentry* Sentry::getInstance()
{
    auto& holder = singletonHolder();

    if (auto* existing = holder.instance.load())
        return existing;

    const juce::ScopedLock sl (holder.lock);

    if (auto* existing = holder.instance.load())
        return existing;

    if (holder.creating)
        return nullptr;

    holder.creating = true;
    const struct ClearFlag
    {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{ holder.creating };

    auto* created = new Sentry();
    holder.instance = created;
    return created;
}

Sentry::Sentry()
    : jobPool (1)
{
    const juce::String productName (VANTOR_PRODUCT_NAME);
    logger.reset (juce::FileLogger::createDateStampedLogger ("Logs",
                                                             productName,
                                                             ".log",
                                                             "Starting Log for " + productName + " " + VANTOR_VERSION_STRING));

    // The pool's one thread runs this first: a stack overflow in an upload
    // job still leaves a crash report.
    jobPool.addJob ([]
                    { vx::crash::installAlternateSignalStackForThisThread(); });
}

Sentry::~Sentry()
{
    sentry_shutdown();
    juce::Logger::setCurrentLogger (nullptr);

    auto* self = this;
    singletonHolder().instance.compare_exchange_strong (self, nullptr);
}

juce::File Sentry::getCrashDatabaseLocation()
{
    juce::PropertiesFile::Options options;
    options.applicationName = VANTOR_PRODUCT_NAME;
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";

#if JUCE_LINUX || JUCE_BSD
    // The properties file would otherwise lie in ~/Vantor; the user's
    // application-data folder (~/.config) is where such data belongs here.
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile (VANTOR_PRODUCT_NAME)
                             .getFullPathName();
#else
    options.folderName = VANTOR_PRODUCT_NAME;
#endif

    return options.getDefaultFile().getParentDirectory().getChildFile ("Crashes");
}

void Sentry::initialize (const char* address, const char* organisation, const char* project, const char* release)
{
    if (! dsn.empty())
        return;

    dsn = address != nullptr ? address : "";
    organisationSlug = juce::String (juce::CharPointer_UTF8 (organisation != nullptr ? organisation : ""));
    projectSlug = juce::String (juce::CharPointer_UTF8 (project != nullptr ? project : ""));
    const std::string releaseToUse = release != nullptr ? release : VANTOR_VERSION_STRING;

    auto* options = sentry_options_new();
    sentry_options_set_transport (options, vx::crash::sendEnvelope, this);

    juce::Logger::setCurrentLogger (logger.get());

    if (logger != nullptr)
    {
        const auto logFile = logger->getLogFile();
        sentry_options_add_attachment (options, logFile.getFileName().toRawUTF8(), logFile.getFullPathName().toRawUTF8());
    }

    crashDatabaseFolder = getCrashDatabaseLocation();
    juce::Logger::writeToLog ("Crash database is at " + crashDatabaseFolder.getFullPathName());
    crashDatabaseFolder.createDirectory();
    sentry_options_set_database_path (options, crashDatabaseFolder.getFullPathName().toRawUTF8());

    exceptionHandler = std::make_unique<vx::crash::ExceptionHandler> (crashDatabaseFolder,
                                                                      vx::crash::crashFilter,
                                                                      vx::crash::crashCallback,
                                                                      ! juce::juce_isRunningUnderDebugger());

    const auto host = vx::crash::getPluginHostDescription();
    const auto wrapper = vx::crash::getWrapperTypeDescription();
    sentry_options_set_dsn (options, dsn.c_str());
    sentry_options_set_release (options, releaseToUse.c_str());
    sentry_options_set_environment (options, host.toRawUTF8());
    sentry_options_set_dist (options, wrapper.toRawUTF8());
    sentry_options_set_debug (options, 0);

    sentry_init (options);

    sentry_set_extra ("Plugin Host Path", juce::var (vx::crash::getPluginHostPath()));
    sentry_set_tag ("Plugin Host", host.toRawUTF8());
    sentry_set_tag ("Wrapper Type", wrapper.toRawUTF8());
    sentry_set_extra ("JUCE Version", juce::var (juce::SystemStats::getJUCEVersion()));
    sentry_set_context ("os", vx::crash::makeOsContext (vx::crash::getRawOperatingSystemDescription()));
    sentry_set_context ("device", vx::crash::makeDeviceContext());

    userEmail = {};
    userName = juce::SystemStats::getFullUserName();

    auto user = sentry_value_new_object();

    if (userName.isNotEmpty())
        sentry_value_set_by_key (user, "username", juce::var (userName));

    sentry_set_user (user);
    sentry_set_extra ("systemInfo", vx::crash::makeSystemInfo());
}
