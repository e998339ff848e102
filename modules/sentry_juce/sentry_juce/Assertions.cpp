#include <csignal>
#include <cstdlib>

namespace
{
const char* const failedAssertionTemplate = "Failed Assertion '%(expression)s' in ";

void breakIntoDebugger() noexcept
{
   #if defined(__i386__) || defined(__x86_64__)
    // A breakpoint the debugger can resume from (unlike the framework's
    // kill (0, SIGTRAP), which signals the whole process group).
    __asm__ volatile ("int3");
   #else
    std::raise (SIGTRAP);
   #endif
}
} // namespace

void reportFailedAssertion (const juce::String& expression, const juce::String& file, int line)
{
    auto* sentry = Sentry::getInstance();

    // Replace the placeholder in one pass so that an expression containing the
    // placeholder text itself is inserted verbatim, once.
    const juce::String placeholder ("%(expression)s");
    const juce::String pattern (failedAssertionTemplate);
    juce::String head;
    for (int start = 0;;)
    {
        const auto found = pattern.indexOf (start, placeholder);
        if (found < 0)
        {
            head << pattern.substring (start);
            break;
        }
        head << pattern.substring (start, found) << expression;
        start = found + placeholder.length();
    }

    const auto fileName = file.containsChar ('/') ? file.fromLastOccurrenceOf ("/", false, false) : file;

    if (sentry == nullptr)
    {
        // Only while the singleton is being constructed on this thread.
        juce::Logger::writeToLog (head + fileName + ":" + juce::String (line));
        return;
    }

    sentry->lastFailedAssertion = head;
    sentry->lastFailedAssertion << fileName << ":" << juce::String (line);

    juce::Logger::writeToLog (juce::String (sentry->lastFailedAssertion));

    sentry->jobPool.removeAllJobs (false, 5000);
}

namespace vx::detail
{
void failedCheck (const char* expression, const char* file, int line) noexcept
{
    if (juce::juce_isRunningUnderDebugger())
    {
        breakIntoDebugger();
    }
    else
    {
        Sentry::getInstance();
        reportFailedAssertion (juce::String (juce::CharPointer_UTF8 (expression)),
                               juce::String (juce::CharPointer_UTF8 (file)),
                               line);
    }

    std::abort();
}
} // namespace vx::detail
