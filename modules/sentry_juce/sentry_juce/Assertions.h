#pragma once

/** The program's own check of an internal condition, compiled into every build.

    A check that holds does nothing. A check that fails never returns: under a
    debugger it breaks there; otherwise it records the expression, the file and
    the line with the crash reporter and in the run log. Then the process aborts,
    and the crash capture turns the recorded text into the crash's transaction.

    Any thread; a failed check may block for up to 5 s while pending crash-report
    uploads are cleared, then aborts.
*/
#define VX_ASSERT(condition)                                                   \
    do                                                                         \
    {                                                                          \
        if (! (condition))                                                     \
            ::vx::detail::failedCheck (#condition, __FILE__, __LINE__);        \
    } while (false)

namespace juce
{
class String;
}

/** Records "Failed Assertion '<expression>' in <file name>:<line>" in the crash
    reporter and writes it to the current log (standard error when there is none).
    Called only by VX_ASSERT; returns to it, which then aborts.
*/
void reportFailedAssertion (const juce::String& expression, const juce::String& file, int line);

namespace vx::detail
{
/** The out-of-line body of a failed VX_ASSERT: debugger break or report, then abort. */
[[noreturn]] void failedCheck (const char* expression, const char* file, int line) noexcept;
} // namespace vx::detail
