#include "crash/CrashDumper.h"
#include "crash/CrashSnapshot.h"
#include "crash/SignalSafe.h"
#include "crash/SystemSnapshot.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace vx::crash
{
namespace
{
constexpr int handledSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT };
constexpr size_t handledSignalCount = std::size (handledSignals);

// Room for the filter and the callback too: both run on this stack, and the
// callback uploads the dump. Only the pages touched are ever backed.
constexpr size_t alternateStackBytes = 2 << 20;

// The crashed thread's frames that the filter gets to see, at most.
constexpr int crashedStackCapacity = 128;

// A frame record further up the stack than this is not taken for the next one.
constexpr uint64_t largestFrameBytes = 8 << 20;

// How far above the stack pointer return addresses are looked for.
constexpr uint64_t stackScanBytes = 64 * 1024;

pid_t currentThreadId() noexcept
{
    return static_cast<pid_t> (::syscall (SYS_gettid));
}

size_t guardBytes() noexcept
{
    return static_cast<size_t> (::sysconf (_SC_PAGESIZE));
}

/** Maps an alternate signal stack of the given size with one inaccessible
    page below it: running off its end faults instead of writing over
    whatever lies below. Returns the mapping (guard page first), or nullptr.
*/
void* mapAlternateStack (size_t bytes) noexcept
{
    const auto guard = guardBytes();
    auto* mapping = ::mmap (nullptr, bytes + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    ::mprotect (mapping, guard, PROT_NONE);
    return mapping;
}

void* stackAbove (void* mapping) noexcept
{
    return static_cast<char*> (mapping) + guardBytes();
}

bool useAlternateStack (void* mapping, size_t bytes) noexcept
{
    stack_t stack{};
    stack.ss_sp = stackAbove (mapping);
    stack.ss_size = bytes;
    return ::sigaltstack (&stack, nullptr) == 0;
}

/** Destructor of a thread's own alternate stack, when the thread ends. */
void releaseThreadStack (void* mapping)
{
    stack_t current{};
    if (::sigaltstack (nullptr, &current) == 0 && current.ss_sp == stackAbove (mapping))
    {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        if (::sigaltstack (&off, nullptr) != 0)
            return;
    }
    ::munmap (mapping, alternateStackBytes + guardBytes());
}

/** The key that frees a thread's alternate stack when the thread ends; made
    by the first caller (the handler's installation, normally). Creating a key
    and setting a low one allocate nothing.
*/
const pthread_key_t* threadStackKey() noexcept
{
    static pthread_key_t key;
    static const bool made = ::pthread_key_create (&key, releaseThreadStack) == 0;
    return made ? &key : nullptr;
}

// Constant-initialised, so checking it costs a thread-local load only.
thread_local bool threadStackChecked = false;

struct ImageSearch
{
    uint64_t address = 0;
    uint64_t begin = 0, end = 0;
};

/** dl_iterate_phdr's callback: the span of the executable segments of the
    image that holds search.address.
*/
int findImageCode (dl_phdr_info* info, size_t, void* data)
{
    auto& search = *static_cast<ImageSearch*> (data);
    uint64_t begin = ~uint64_t{}, end = 0;
    bool holds = false;

    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0)
            continue;

        const uint64_t from = info->dlpi_addr + segment.p_vaddr;
        const uint64_t to = from + segment.p_memsz;
        begin = from < begin ? from : begin;
        end = to > end ? to : end;
        holds = holds || (search.address >= from && search.address < to);
    }

    if (! holds)
        return 0;

    search.begin = begin;
    search.end = end;
    return 1;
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
    void walkCrashedStack() noexcept;
    void scanStackForOwnReturnAddresses (uint64_t stackPointer) noexcept;
    bool followsCall (uint64_t address) const noexcept;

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
    uint64_t imageBegin = 0, imageEnd = 0;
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

    walkCrashedStack();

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
            callback (folder, dumpId, nullptr, written);

        prepareNextDump();
    }

    restorePreviousActions();
    handlingFinished = true;
    passOn (sig, info);
}

/** Follows the frame pointers from the interrupted registers, reading every
    frame record through the probing reader: a corrupt stack ends the walk,
    never the process. Each record is further up the stack than the one
    before, and at most crashedStackCapacity frames are taken.
*/
void HandlerState::walkCrashedStack() noexcept
{
    crashedFrameCount = 0;
    const auto& crashed = snapshot.crashingThread;
    if (! crashed.hasContext)
        return;

    crashedFrames[crashedFrameCount++] = instructionPointerOf (crashed.context);

    scanStackForOwnReturnAddresses (stackPointerOf (crashed.context));

    auto frame = framePointerOf (crashed.context);
    if (frame < stackPointerOf (crashed.context))
        return;

    while (crashedFrameCount < crashedStackCapacity && frame % sizeof (uint64_t) == 0)
    {
        uint64_t record[2]; // the caller's frame pointer, the return address
        if (! reader.read (record, frame, sizeof (record)) || record[1] == 0)
            break;

        crashedFrames[crashedFrameCount++] = record[1];
        if (record[0] <= frame || record[0] - frame > largestFrameBytes)
            break;
        frame = record[0];
    }
}

/** Code built without frame pointers (the C library's, for one) breaks the
    chain of frame records: so the words of the stack just above the stack
    pointer that point into our own code right after a call instruction count
    as frames too. The scan ends at the first unreadable page.
*/
void HandlerState::scanStackForOwnReturnAddresses (uint64_t stackPointer) noexcept
{
    constexpr uint64_t page = 4096;
    uint64_t words[page / sizeof (uint64_t)];

    const auto from = stackPointer & ~uint64_t{ 7 };
    for (auto at = from; at < from + stackScanBytes && crashedFrameCount < crashedStackCapacity;)
    {
        const auto chunk = page - (at & (page - 1));
        if (! reader.read (words, at, chunk))
            return;

        for (size_t i = 0; i < chunk / sizeof (uint64_t) && crashedFrameCount < crashedStackCapacity; ++i)
            if (words[i] >= imageBegin && words[i] < imageEnd && followsCall (words[i]))
                crashedFrames[crashedFrameCount++] = words[i];

        at += chunk;
    }
}

/** Whether the bytes before address end in a call: a direct one (e8 and a
    32-bit offset) or an indirect one (ff /2 with a register or memory operand
    of up to six bytes).
*/
bool HandlerState::followsCall (uint64_t address) const noexcept
{
    unsigned char before[8];
    if (address < sizeof (before) || ! reader.read (before, address - sizeof (before), sizeof (before)))
        return false;

    const auto byteBack = [&before] (size_t back)
    { return before[sizeof (before) - back]; };

    if (byteBack (5) == 0xe8)
        return true;

    for (size_t back = 2; back <= 7; ++back)
        if (byteBack (back) == 0xff && ((byteBack (back - 1) >> 3) & 7) == 2)
            return true;

    return false;
}

void HandlerState::install() noexcept
{
    installingThread = currentThreadId();

    // The loader's lock may be held when a crash comes: look the image up now.
    ImageSearch search;
    search.address = reinterpret_cast<uint64_t> (&signalEntry);
    if (::dl_iterate_phdr (&findImageCode, &search) != 0)
    {
        imageBegin = search.begin;
        imageEnd = search.end;
    }

    // Made here so that a thread's first set-up later allocates nothing.
    threadStackKey();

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

    stack_t current{};
    if (::sigaltstack (nullptr, &current) == 0 && current.ss_sp == stackAbove (alternateStack))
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
    ::munmap (alternateStack, alternateStackSize + guardBytes());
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
    stack.imageBegin = state->imageBegin;
    stack.imageEnd = state->imageEnd;
    return stack;
}

void installAlternateSignalStackForThisThread() noexcept
{
    if (threadStackChecked)
        return;
    threadStackChecked = true;

    stack_t current{};
    if (::sigaltstack (nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
        return;

    // Without the key the memory could not be given back when the thread ends.
    const auto* key = threadStackKey();
    if (key == nullptr)
        return;

    auto* mapping = mapAlternateStack (alternateStackBytes);
    if (mapping == nullptr)
        return;

    if (! useAlternateStack (mapping, alternateStackBytes) || ::pthread_setspecific (*key, mapping) != 0)
        releaseThreadStack (mapping);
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
