#include "crash/AlternateStack.h"
#include "crash/CallbackDeadline.h"
#include "crash/CrashDumper.h"
#include "crash/CrashSnapshot.h"
#include "crash/SignalSafe.h"
#include "crash/StackWalk.h"
#include "crash/SystemSnapshot.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace vx::crash
{
namespace
{
constexpr int handledSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT };
constexpr size_t handledSignalCount = std::size (handledSignals);

// The crashed thread's frames that the filter gets to see, at most.
constexpr int crashedStackCapacity = 128;

pid_t currentThreadId() noexcept
{
    return static_cast<pid_t> (::syscall (SYS_gettid));
}

void signalEntry (int sig, siginfo_t* info, void* ucontext);
} // namespace

/** Everything the crash path needs, made before any crash. */
struct HandlerState
{
    HandlerState (ExceptionHandler::FilterCallback f, ExceptionHandler::MinidumpCallback c)
        : filter (f)
        , callback (c)
        , dumper (system, reader)
    {
    }

    /** A path cut short could name another folder: then no dump at all. */
    void prepareNextDump() noexcept
    {
        safe::makeUuid (dumpId);
        dumpPath[0] = 0;
        const bool fits = safe::append (dumpPath, sizeof (dumpPath), folder)
                          && safe::append (dumpPath, sizeof (dumpPath), "/")
                          && safe::append (dumpPath, sizeof (dumpPath), dumpId)
                          && safe::append (dumpPath, sizeof (dumpPath), ".dmp");
        if (! fits)
            dumpPath[0] = 0;
    }

    void install() noexcept;
    void uninstall() noexcept;
    void restorePreviousActions() noexcept;
    void handle (int sig, siginfo_t* info, void* ucontext) noexcept;

    ExceptionHandler::FilterCallback filter;
    ExceptionHandler::MinidumpCallback callback;

    char folder[4096]{};
    char dumpId[37]{};
    char dumpPath[4096 + 64]{};

    struct sigaction previousActions[handledSignalCount]
    {
    };

    // The mapping, its guard page first, and the stack's size above it.
    void* alternateStack = nullptr;
    size_t alternateStackSize = 0;
    stack_t previousAlternateStack{};
    pid_t installingThread = 0;

    // Handlers installed one over the other: the one below and the one above.
    HandlerState* previouslyActive = nullptr;
    HandlerState* installedOver = nullptr;

    // The code of the image that holds the handler, for the filter.
    CodeRange ownCode;
    uint64_t crashedFrames[crashedStackCapacity]{};
    int crashedFrameCount = 0;

    SystemSnapshot system;
    safe::ProbingReader reader;
    CrashSnapshot snapshot;
    CrashDumper dumper;
};

namespace
{
// The handler whose state the signal path uses: the last one installed.
// Installing and uninstalling are serialised by the lock; the signal path only
// loads the pointer.
std::atomic<HandlerState*> activeState{ nullptr };
std::mutex installationLock;

// The thread that is handling a crash (0: none), and whether it is done.
std::atomic<pid_t> handlingThread{ 0 };
std::atomic<bool> handlingFinished{ false };

/** Lets the signal take its course through whatever action is now installed.
    A fault raised by an instruction happens again when the handler returns;
    anything else (abort, a trap, a signal sent by someone) is sent again and
    arrives once this handler returns and unblocks it.
*/
void passOn (int sig, const siginfo_t* info) noexcept
{
    const bool refaults = info != nullptr && info->si_code > 0 && sig != SIGABRT && sig != SIGTRAP;
    if (! refaults)
        ::syscall (SYS_tgkill, ::getpid(), currentThreadId(), sig);
}

void takeDefaultAction (int sig, const siginfo_t* info) noexcept
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset (&byDefault.sa_mask);
    ::sigaction (sig, &byDefault, nullptr);
    passOn (sig, info);
}

void signalEntry (int sig, siginfo_t* info, void* ucontext)
{
    const auto self = currentThreadId();
    pid_t expected = 0;
    if (! handlingThread.compare_exchange_strong (expected, self))
    {
        // Another thread crashed first: its dump is on the way and the
        // process ends with it. Wait, then follow through the actions it
        // restored.
        if (expected != self)
        {
            while (! handlingFinished.load())
            {
                timespec t{ 0, 10000000 };
                ::nanosleep (&t, nullptr);
            }
            passOn (sig, info);
            return;
        }

        // A crash while handling one: no second attempt.
        takeDefaultAction (sig, info);
        return;
    }

    auto* state = activeState.load();
    if (state == nullptr)
    {
        handlingFinished = true;
        takeDefaultAction (sig, info);
        return;
    }

    state->handle (sig, info, ucontext);
}
} // namespace

void HandlerState::handle (int sig, siginfo_t* info, void* ucontext) noexcept
{
    snapshot.pid = ::getpid();
    snapshot.signal = sig;
    snapshot.code = info != nullptr ? info->si_code : 0;
    snapshot.crashingThread.tid = currentThreadId();
    snapshot.crashingThread.hasContext = contextFromSignal (ucontext, snapshot.crashingThread.context);

    // The kernel names the faulting address for the faults it raises; for a
    // signal that was sent, the interrupted instruction is the best place.
    const bool kernelFault = info != nullptr && info->si_code > 0 && sig != SIGABRT;
    snapshot.faultAddress = kernelFault ? reinterpret_cast<uint64_t> (info->si_addr)
                                        : instructionPointerOf (snapshot.crashingThread.context);

    crashedFrameCount = snapshot.crashingThread.hasContext
                            ? walkCrashedStack (snapshot.crashingThread.context, ownCode, reader, crashedFrames, crashedStackCapacity)
                            : 0;

    if (filter == nullptr || filter (nullptr))
    {
        bool written = false;
        const int fd = ::open (dumpPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            written = dumper.dump (fd, snapshot);
            ::close (fd);
        }

        if (callback != nullptr)
        {
            startCallbackDeadline (sig, ExceptionHandler::callbackDeadlineSeconds);
            callback (folder, dumpId, nullptr, written);
            stopCallbackDeadline();
        }

        prepareNextDump();
    }

    restorePreviousActions();
    handlingFinished = true;
    passOn (sig, info);
}

void HandlerState::install() noexcept
{
    installingThread = currentThreadId();

    // The loader's lock may be held when a crash comes: look the image up now.
    ownCode = findImageCode (reinterpret_cast<const void*> (&signalEntry));
    prepareThreadAlternateStacks();

    stack_t current{};
    if (::sigaltstack (nullptr, &current) == 0
        && ((current.ss_flags & SS_DISABLE) != 0 || current.ss_size < alternateStackBytes))
    {
        alternateStack = mapAlternateStack (alternateStackBytes);
        if (alternateStack != nullptr)
        {
            alternateStackSize = alternateStackBytes;
            previousAlternateStack = current;
            useAlternateStack (alternateStack, alternateStackSize);
        }
    }

    const std::lock_guard<std::mutex> lock (installationLock);
    previouslyActive = activeState.exchange (this);
    if (previouslyActive != nullptr)
        previouslyActive->installedOver = this;

    struct sigaction action = {};
    action.sa_sigaction = &signalEntry;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&action.sa_mask);

    for (size_t i = 0; i < handledSignalCount; ++i)
        ::sigaction (handledSignals[i], &action, &previousActions[i]);
}

void HandlerState::restorePreviousActions() noexcept
{
    for (size_t i = 0; i < handledSignalCount; ++i)
        ::sigaction (handledSignals[i], &previousActions[i], nullptr);
}

void HandlerState::uninstall() noexcept
{
    {
        const std::lock_guard<std::mutex> lock (installationLock);

        if (installedOver != nullptr)
        {
            // A newer handler was installed over this one (a handler being
            // replaced is destroyed after its successor is made): hand it
            // what this one had replaced and leave the signal actions alone.
            for (size_t i = 0; i < handledSignalCount; ++i)
                installedOver->previousActions[i] = previousActions[i];
            installedOver->previouslyActive = previouslyActive;
            if (previouslyActive != nullptr)
                previouslyActive->installedOver = installedOver;

            // A successor on the same thread found this one's alternate stack
            // big enough and made none of its own: it keeps using this one.
            if (installedOver->alternateStack == nullptr && installedOver->installingThread == installingThread)
            {
                installedOver->alternateStack = alternateStack;
                installedOver->alternateStackSize = alternateStackSize;
                installedOver->previousAlternateStack = previousAlternateStack;
                alternateStack = nullptr;
            }
        }
        else
        {
            restorePreviousActions();
            activeState.store (previouslyActive);
            if (previouslyActive != nullptr)
                previouslyActive->installedOver = nullptr;
        }
    }

    if (alternateStack == nullptr)
        return;

    // The alternate stack belongs to the installing thread; from any other
    // thread it cannot be taken back, so its memory has to stay.
    if (currentThreadId() != installingThread)
        return;

    if (isAlternateStackInUse (alternateStack))
    {
        auto previous = previousAlternateStack;
        if ((previous.ss_flags & SS_DISABLE) != 0)
        {
            previous = {};
            previous.ss_flags = SS_DISABLE;
        }
        if (::sigaltstack (&previous, nullptr) != 0)
            return;
    }
    unmapAlternateStack (alternateStack, alternateStackSize);
}

//==============================================================================
CrashedStack getCrashedStack() noexcept
{
    auto* state = activeState.load();
    if (state == nullptr || handlingThread.load() != currentThreadId())
        return {};

    CrashedStack stack;
    stack.frames = state->crashedFrames;
    stack.numFrames = state->crashedFrameCount;
    stack.imageBegin = state->ownCode.begin;
    stack.imageEnd = state->ownCode.end;
    return stack;
}

//==============================================================================
ExceptionHandler::ExceptionHandler (const juce::File& dumpFolder, FilterCallback filter, MinidumpCallback callback, bool install)
{
    if (! install || ! cpuContextSupported)
        return;

    dumpFolder.createDirectory();

    auto newState = std::make_unique<HandlerState> (filter, callback);
    safe::append (newState->folder, sizeof (newState->folder), dumpFolder.getFullPathName().toRawUTF8());
    newState->prepareNextDump();
    newState->system.capture();

    if (! newState->reader.isOpen())
        return;

    newState->install();
    state = std::move (newState);
}

ExceptionHandler::~ExceptionHandler()
{
    if (state != nullptr)
        state->uninstall();
}

juce::File ExceptionHandler::getNextDumpFile() const
{
    return state != nullptr ? juce::File (juce::CharPointer_UTF8 (state->dumpPath)) : juce::File();
}
} // namespace vx::crash
