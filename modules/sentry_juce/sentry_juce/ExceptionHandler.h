#pragma once

#include <cstdint>
#include <memory>

namespace vx::crash
{
struct HandlerState;

/** The crashed thread's call stack as the handler saw it, for the filter. */
struct CrashedStack
{
    /** The interrupted instruction, the return addresses into the handler's
        image found on the stack just above the stack pointer, then those
        found by following the frame pointers from the interrupted registers.
    */
    const uint64_t* frames = nullptr;
    int numFrames = 0;

    /** The executable code of the image that holds the handler, taken when
        the handler was installed.
    */
    uint64_t imageBegin = 0, imageEnd = 0;
};

/** Signal-safe; meaningful inside the filter only (empty elsewhere). */
CrashedStack getCrashedStack() noexcept;

/** Gives the calling thread an alternate signal stack with a guard page
    below it, so that a stack overflow on it still reaches the crash handler;
    freed when the thread ends. Any thread, once at its start (the audio
    thread on its first callback): the first call on a thread maps memory,
    every later one checks a thread-local flag only. A thread that has an
    alternate stack already keeps it.
*/
void installAlternateSignalStackForThisThread() noexcept;

/** The in-process crash handler: catches fatal signals, writes a minidump into
    the crash database folder and hands it to the crash callback. Owned by
    Sentry::exceptionHandler.

    On an alternate signal stack it catches SIGSEGV, SIGBUS, SIGFPE, SIGILL,
    SIGTRAP and SIGABRT. For each crash it asks the filter; when the filter
    agrees it writes "<id>.dmp" into the dump folder (the id a fresh UUID,
    prepared in advance) and calls the callback with the folder and the id.
    Then it puts back the signal actions it replaced and lets the signal end
    the process through them.

    Nothing on the crash path allocates or takes a lock before the callback is
    called; the filter and the callback are the caller's. A crash inside the
    handler (in the filter or the callback, say) takes the default action at
    once; a crash on another thread while one is handled waits for it.

    The thread that constructs the handler (the message thread) gets an
    alternate stack here; every other thread that is to survive its own stack
    overflow long enough for a dump calls
    installAlternateSignalStackForThisThread() when it starts.
*/
class ExceptionHandler
{
public:
    /** Called first on the crashing thread: true to write a dump. */
    using FilterCallback = bool (*) (void* context);

    /** Called on the crashing thread after the dump (context is nullptr). */
    using MinidumpCallback = bool (*) (const char* dumpFolder, const char* dumpId, void* context, bool succeeded);

    /** How long the callback may take, its upload, page and all: a timer armed
        once the dump is written ends the process after this with the crash's
        own signal and its default action, even when the callback is stuck on
        a lock, and whatever signals the process's threads block. A backstop:
        the callback's own upload gives up well before it.
    */
    static constexpr unsigned int callbackDeadlineSeconds = 30;

    /** Message thread. With install false (a debugger is attached) nothing is
        installed and crashes go to the debugger. The folder is created when
        missing.
    */
    ExceptionHandler (const juce::File& dumpFolder, FilterCallback filter, MinidumpCallback callback, bool install);

    /** Puts back the signal actions (and the alternate stack) it replaced. */
    ~ExceptionHandler();

    bool isInstalled() const noexcept { return state != nullptr; }

    /** The file the next crash will be written to. */
    juce::File getNextDumpFile() const;

private:
    std::unique_ptr<HandlerState> state;

    JUCE_DECLARE_NON_COPYABLE (ExceptionHandler)
};
} // namespace vx::crash
