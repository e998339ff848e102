#pragma once

#include <cstdint>

namespace vx::crash
{
/** The crash handler's filter: true when the crashing thread's call stack
    passes through this program's own image, so that crashes of other code in
    the process are left alone. Crashing thread, inside the signal handler:
    it takes the stack and the image's code range from the handler
    (getCrashedStack), which found both by signal-safe means.
*/
bool crashFilter (void* context);

/** The filter's decision for a crashed thread's call stack: true when one of
    its frames lies in [imageBegin, imageEnd). A stack without frames refuses.
*/
bool isStackThroughImage (const uint64_t* frames, int numFrames, uint64_t imageBegin, uint64_t imageEnd);

/** The crash handler's callback: uploads the dump with the crash event, writes
    and opens the feedback page. The dump is deleted once the service has
    accepted it; otherwise it stays in its folder (with at most nine older
    ones) and the run log names it. Crashing thread, blocking. Always true.
*/
bool crashCallback (const char* dumpFolder, const char* dumpId, void* context, bool succeeded);

/** Everything from the event's fields to the feedback page for one dump.
    Without a crash-report address nothing is sent and no page is written.
    The upload, connecting included, is given up after crashUploadBudgetMs
    in all. When the dump's file is given and the service did not accept the
    dump, the run log names the file ("Crash dump kept: <path>") before the
    page is written and opened.
    True when the service accepted the dump (a successful answer that is a
    plain event id).
*/
bool sendMinidump (sentry_value_t event, const juce::MemoryBlock& minidump, const juce::File& dumpFile = juce::File());

/** "Unhandled Exception <type>: <what>" or "Unhandled Unknown Exception" while
    an exception is being handled on this thread; empty otherwise.
*/
juce::String describeCurrentException();
} // namespace vx::crash
