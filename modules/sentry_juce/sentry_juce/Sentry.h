#pragma once

#include <atomic>
#include <memory>
#include <string>

/** The process-wide crash-report object: the upload job pool, the crash-report
    address and identifiers, the crash handler, the last failed-check text, the
    feedback page's user fields, the crash database folder and the run log.

    Created by the first getInstance() (which opens this run's log file) and
    deleted with the framework's other shut-down objects; never deleted by the
    program itself.
*/
class Sentry : private juce::DeletedAtShutdown
{
public:
    /** Any thread. Creates the instance on first use; returns nullptr when called
        from inside the constructor on the constructing thread.
    */
    static Sentry* getInstance();

    /** Message thread, once at start-up: starts crash reporting. A second call
        after an address was stored changes nothing.
    */
    void initialize (const char* address, const char* organisation, const char* project, const char* release);

    ~Sentry() override;

    /** The folder that receives crash dumps, the feedback page and the
        crash-report client's run data: the user's application-data folder,
        "Vantor", "Crashes".
    */
    static juce::File getCrashDatabaseLocation();

    juce::ThreadPool jobPool;
    std::string dsn;
    std::unique_ptr<vx::crash::ExceptionHandler> exceptionHandler;
    juce::String lastFailedAssertion;
    juce::String organisationSlug;
    juce::String projectSlug;
    juce::String userEmail;
    juce::String userName;
    juce::File crashDatabaseFolder;
    std::unique_ptr<juce::FileLogger> logger;

private:
    Sentry();

    JUCE_DECLARE_NON_COPYABLE (Sentry)
};
