#include <condition_variable>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>

namespace vx::crash
{
namespace
{
juce::String demangled (const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype (&std::free)> text (abi::__cxa_demangle (name, nullptr, nullptr, &status), &std::free);
    return juce::String (juce::CharPointer_UTF8 (status == 0 && text != nullptr ? text.get() : name));
}

juce::String readRunLog (const Sentry& sentry)
{
    return sentry.logger != nullptr ? sentry.logger->getLogFile().loadFileAsString() : juce::String();
}

/** The service's answer to a dump upload. */
struct UploadAnswer
{
    int status = 0; // 0: no answer
    juce::String text;

    /** The service took the dump: a successful status with a plain event id. */
    bool accepted() const { return status >= 200 && status < 300 && plainEventId (text).isNotEmpty(); }
};

/** One request, cancelled once crashUploadBudgetMs have passed. */
UploadAnswer request (const juce::URL& url)
{
    UploadAnswer answer;
    juce::WebInputStream stream (url, true);
    stream.withConnectionTimeout (crashReportStallTimeoutMs);
    const WebRequestTimeLimit budget (stream, crashUploadBudgetMs);

    if (stream.connect (nullptr) && ! stream.isError())
    {
        answer.status = stream.getStatusCode();
        answer.text = readAnswer (stream);
    }

    // An answer cut short is no answer: the dump stays.
    if (budget.hasCancelled())
        answer.status = 0;

    return answer;
}

/** What a request on a thread of its own leaves for the thread waiting for
    it, which may have stopped waiting.
*/
struct PendingAnswer
{
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    UploadAnswer answer;
};

/** The request on a thread of its own, waited for crashUploadBudgetMs at most.

    A cancel does not always end the framework's stream in time. While it
    connects and shakes hands it waits for the wire with curl's connect
    time-out (the stall time-out), which a cancel does not cut short, and a
    name lookup held up in the system's resolver holds the stream's clean-up,
    the cancel's too, until the resolver gives up. So the crash report goes on
    without the answer and leaves the thread behind: the process ends after
    the report anyway, and anywhere else the thread ends once the stream lets
    it. The thread owns all it uses (its copy of the request, the pending
    answer), so it may outlive this call. Without a thread the request runs
    here, as far as its cancel reaches.
*/
UploadAnswer requestWithinBudget (const juce::URL& url)
{
    const auto pending = std::make_shared<PendingAnswer>();

    try
    {
        std::thread ([pending, url]
                     {
                         auto answer = request (url);

                         {
                             const std::lock_guard<std::mutex> held (pending->lock);
                             pending->answer = std::move (answer);
                             pending->done = true;
                         }

                         pending->finished.notify_one(); })
            .detach();
    }
    catch (const std::system_error&)
    {
        return request (url);
    }

    std::unique_lock<std::mutex> held (pending->lock);
    const auto answered = [&pending]
    { return pending->done; };

    if (! pending->finished.wait_for (held, std::chrono::milliseconds (crashUploadBudgetMs), answered))
        return {};

    return pending->answer;
}

UploadAnswer upload (const sentry_value_t& event, const juce::MemoryBlock& minidump, const std::string& address)
{
    auto url = juce::URL::createWithoutParsing (juce::String (juce::CharPointer_UTF8 (address.c_str())))
                   .withDataToUpload ("upload_file_minidump", "upload_file_minidump", minidump, "application/octet-stream")
                   .withParameter ("sentry", juce::String (juce::CharPointer_UTF8 (sentry::toJson (event).c_str())));

    if (const auto options = sentry::getOptions())
    {
        for (const auto& attachment : options->attachments)
        {
            const juce::File file (juce::String (juce::CharPointer_UTF8 (attachment.path.c_str())));
            juce::MemoryBlock bytes;

            if (! file.loadFileAsData (bytes))
                continue;

            const juce::String name (juce::CharPointer_UTF8 (attachment.name.c_str()));
            juce::Logger::writeToLog ("Attaching: " + file.getFullPathName());
            url = url.withDataToUpload (name, name, bytes, "application/octet-stream");
        }
    }

    return requestWithinBudget (url);
}

// The log line that names a kept dump and the feedback page come after the
// upload, and before the crash handler's deadline ends the process.
static_assert (crashUploadBudgetMs + 5000 <= static_cast<int> (ExceptionHandler::callbackDeadlineSeconds) * 1000);

/** Dumps kept in the crash folder beyond this many are removed, oldest first. */
constexpr int maxKeptDumps = 10;

/** Makes room for the dump among those already kept: the folder holds the
    newest maxKeptDumps, this one among them.
*/
void removeOldestDumps (const juce::File& dump)
{
    auto dumps = dump.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.dmp");
    dumps.removeFirstMatchingValue (dump);

    std::sort (dumps.begin(), dumps.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getLastModificationTime() > b.getLastModificationTime(); });

    for (int i = maxKeptDumps - 1; i < dumps.size(); ++i)
        dumps.getReference (i).deleteFile();
}

/** Names a dump that stays in the run log; nothing without a dump file. */
void logKeptDump (const juce::File& dump)
{
    if (dump != juce::File())
        juce::Logger::writeToLog ("Crash dump kept: " + dump.getFullPathName());
}
} // namespace

bool isStackThroughImage (const uint64_t* frames, int numFrames, uint64_t imageBegin, uint64_t imageEnd)
{
    for (int i = 0; i < numFrames; ++i)
        if (frames[i] >= imageBegin && frames[i] < imageEnd)
            return true;

    return false;
}

bool crashFilter (void*)
{
    const auto stack = getCrashedStack();
    return isStackThroughImage (stack.frames, stack.numFrames, stack.imageBegin, stack.imageEnd);
}

juce::String describeCurrentException()
{
    const auto current = std::current_exception();

    if (current == nullptr)
        return {};

    try
    {
        std::rethrow_exception (current);
    }
    catch (const std::exception& e)
    {
        return "Unhandled Exception " + demangled (typeid (e).name()) + ": " + juce::String (juce::CharPointer_UTF8 (e.what()));
    }
    catch (...)
    {
    }

    return "Unhandled Unknown Exception";
}

bool crashCallback (const char* dumpFolder, const char* dumpId, void*, bool)
{
    if (dumpFolder == nullptr || dumpId == nullptr)
        return true;

    const auto dumpFile = juce::File (juce::String (juce::CharPointer_UTF8 (dumpFolder)))
                              .getChildFile (juce::String (juce::CharPointer_UTF8 (dumpId)) + ".dmp");

    juce::MemoryBlock minidump;

    if (! dumpFile.loadFileAsData (minidump))
        return true;

    // The dump is kept until the service has it: a crash that cannot be
    // reported now can still be looked at later.
    removeOldestDumps (dumpFile);

    if (sendMinidump (sentry_value_new_event(), minidump, dumpFile))
        dumpFile.deleteFile();

    return true;
}

bool sendMinidump (sentry_value_t event, const juce::MemoryBlock& minidump, const juce::File& dumpFile)
{
    auto* sentry = Sentry::getInstance();

    if (sentry == nullptr)
    {
        logKeptDump (dumpFile);
        return false;
    }

    sentry_value_set_by_key (event, "level", sentry_value_new_string ("fatal"));
    sentry_set_extra ("Log", juce::var (readRunLog (*sentry)));

    juce::String failedCheck;
    std::swap (failedCheck, sentry->lastFailedAssertion);

    auto transaction = describeCurrentException();

    if (transaction.isEmpty())
        transaction = failedCheck.isNotEmpty() ? failedCheck : juce::String ("CRASH!");

    sentry_set_transaction (transaction.toRawUTF8());
    sentry::applyScopeToEvent (event);

    // Without a crash-report address there is nowhere to send to, and a page
    // whose form could not send either is not worth showing.
    const auto address = sentry::Dsn (sentry->dsn).getMinidumpUrl();

    if (address.empty())
    {
        logKeptDump (dumpFile);
        return false;
    }

    const auto answer = upload (event, minidump, address);
    juce::Logger::writeToLog ("event id:" + asOneLogLine (answer.text));

    // Before the page: opening it can hang (fork() on a heap lock that the
    // crashed code held), and the deadline then ends the process.
    if (! answer.accepted())
        logKeptDump (dumpFile);

    // The answer names a file and fills the page: only a plain event id is used.
    const auto eventId = answer.accepted() ? plainEventId (answer.text) : juce::String();

    FeedbackPageValues values;
    values.eventId = eventId;
    values.url = makeFeedbackUrl (sentry->dsn, sentry->organisationSlug, sentry->projectSlug).toString (true);
    values.dsn = juce::String (juce::CharPointer_UTF8 (sentry->dsn.c_str()));
    values.name = sentry->userName;
    values.email = sentry->userEmail;
    values.projectName = VANTOR_PRODUCT_NAME;

    const auto page = feedbackPageFile (sentry->crashDatabaseFolder, eventId);

    if (writeFeedbackPage (page, makeFeedbackPage (values)))
        openFeedbackPage (page);

    return answer.accepted();
}
} // namespace vx::crash
