namespace
{
struct SentrySingletonHolder
{
    juce::CriticalSection lock;
    std::atomic<Sentry*> instance { nullptr };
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
    } clearFlag { holder.creating };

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
}

Sentry::~Sentry()
{
    juce::Logger::setCurrentLogger (nullptr);

    auto* self = this;
    singletonHolder().instance.compare_exchange_strong (self, nullptr);
}

void Sentry::initialize (const char* address, const char* organisation, const char* project, const char* release)
{
    if (! dsn.empty())
        return;

    dsn = address != nullptr ? address : "";
    organisationSlug = juce::String (juce::CharPointer_UTF8 (organisation != nullptr ? organisation : ""));
    projectSlug = juce::String (juce::CharPointer_UTF8 (project != nullptr ? project : ""));
    juce::ignoreUnused (release);

    juce::Logger::setCurrentLogger (logger.get());
}
