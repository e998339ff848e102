// A program that installs the crash handler and then crashes in the way its
// first argument names. The tests run it and read what it leaves behind in the
// dump folder (its second argument):
//   callbacks.txt  one line per callback: folder|id|succeeded|allocations|errno
//                  (errno as the callback found it)
//   previous.txt   written by the previously installed handler, if it ran
//   helper-left.txt  (mode waiting-fails) a child process was left at the callback

#include <sentry_juce/sentry_juce.h>
#include <vx_dsp/vx_dsp.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

//==============================================================================
// Every malloc family call goes through here, so that the program can count
// the allocations made between the crash and the callback.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
// Per thread: only the crash path is counted, not threads that happen to be
// starting up meanwhile (the crash-report job pool's, after a failed check).
thread_local bool countingAllocations = false;
std::atomic<int> allocationsWhileCounting{ 0 };

void noteAllocation()
{
    if (countingAllocations)
        allocationsWhileCounting.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* block, size_t size)
{
    noteAllocation();
    return __libc_realloc (block, size);
}

extern "C" void free (void* block)
{
    __libc_free (block);
}

//==============================================================================
namespace
{
const char* mode = "";
const char* folder = "";

bool modeIs (const char* name)
{
    return std::strcmp (mode, name) == 0;
}

void writeText (int fd, const char* text)
{
    (void)::write (fd, text, std::strlen (text));
}

void writeNumber (int fd, int value)
{
    char digits[16];
    int n = 0;
    do
    {
        digits[n++] = static_cast<char> ('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0)
        (void)::write (fd, &digits[--n], 1);
}

int openInFolder (const char* name)
{
    char path[4096] = {};
    std::strncat (path, folder, sizeof (path) - 64);
    std::strcat (path, "/");
    std::strcat (path, name);
    return ::open (path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// The program's own filter decides, so that its allocations are counted too.
bool filter (void* context)
{
    countingAllocations = true;
    return ! modeIs ("refuse") && vx::crash::crashFilter (context);
}

/** Writes "helper-left.txt" when this process still has a child (running or
    not yet reaped): the crash handler's dump helper, which could still be
    writing the dump.
*/
void noteWhetherAHelperIsLeft()
{
    siginfo_t info{};
    if (::waitid (P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT | __WALL) == 0)
        ::close (openInFolder ("helper-left.txt"));
}

bool callback (const char* dumpFolder, const char* dumpId, void*, bool succeeded)
{
    countingAllocations = false;
    const int errorOnEntry = errno;

    const int fd = openInFolder ("callbacks.txt");
    writeText (fd, dumpFolder);
    writeText (fd, "|");
    writeText (fd, dumpId);
    writeText (fd, succeeded ? "|1|" : "|0|");
    writeNumber (fd, allocationsWhileCounting.load());
    writeText (fd, "|");
    writeNumber (fd, errorOnEntry);
    writeText (fd, "\n");
    ::close (fd);

    if (modeIs ("crash-in-callback"))
        std::abort();

    if (modeIs ("waiting-fails"))
        noteWhetherAHelperIsLeft();
    return true;
}

void previousHandler (int)
{
    const int fd = openInFolder ("previous.txt");
    writeText (fd, "ran\n");
    ::close (fd);
    ::_exit (42);
}

} // namespace

//==============================================================================
// The frames the readers must find: out of line and with external linkage, so
// that they show up in the dump's call stacks under their own names.
// The crashed thread's errno at the crash, which the crash path must keep.
constexpr int errnoAtCrash = 4242;

__attribute__ ((noinline)) void crashByNullDereference (volatile int* target)
{
    countingAllocations = true;
    errno = errnoAtCrash;
    *target = 1;
}

__attribute__ ((noinline)) void crashByAbort()
{
    countingAllocations = true;
    std::abort();
}

__attribute__ ((noinline)) void crashByFailedCheck (int channels)
{
    VX_ASSERT (channels == 2);
}

__attribute__ ((noinline)) int overflowStack (int depth)
{
    countingAllocations = true;
    volatile char frame[4096];
    frame[depth % sizeof (frame)] = static_cast<char> (depth);
    return overflowStack (depth + 1) + frame[0];
}

/** From here on wait4 fails on this thread (and on the processes it starts),
    as it would if someone else had reaped our child: the crash handler then
    cannot wait for its dump helper.
*/
bool makeWaitingFail()
{
    sock_filter program[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_wait4, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ECHILD),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filterProgram{ static_cast<unsigned short> (std::size (program)), program };
    return ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filterProgram) == 0;
}

std::atomic<bool> workersReady[2]{};

__attribute__ ((noinline)) void idleWorker (int index)
{
    workersReady[index] = true;
    for (;;)
        ::pause();
}

int main (int argc, char** argv)
{
    if (argc < 3)
        return 2;
    mode = argv[1];
    folder = argv[2];

    if (modeIs ("previous"))
        std::signal (SIGSEGV, previousHandler);

    // Two more threads, so the dump has threads besides the crashing one.
    std::thread (idleWorker, 0).detach();
    std::thread (idleWorker, 1).detach();
    while (! workersReady[0] || ! workersReady[1])
        std::this_thread::yield();

    vx::crash::ExceptionHandler handler (juce::File (juce::CharPointer_UTF8 (folder)), filter, callback, true);

    volatile int* nowhere = nullptr;
    if (modeIs ("abort-on-worker"))
        std::thread (crashByAbort).join();
    else if (modeIs ("failed-check"))
        crashByFailedCheck (argc);
    else if (modeIs ("stack-overflow"))
        return overflowStack (argc);
    else if (modeIs ("stack-overflow-in-reload-job"))
    {
        vx::dsp::ReloadJobPool pool ([&argc]
                                     { overflowStack (argc); });
        pool.addJob();
        for (;;)
            ::pause();
    }
    else if (modeIs ("waiting-fails"))
    {
        if (! makeWaitingFail())
            return 4;
        crashByNullDereference (nowhere);
    }
    else if (modeIs ("two-threads-at-once"))
    {
        std::atomic<bool> go{ false };
        auto crashWhenTold = [&]
        {
            while (! go)
                std::this_thread::yield();
            crashByNullDereference (nowhere);
        };
        std::thread first (crashWhenTold), second (crashWhenTold);
        go = true;
        first.join();
        second.join();
    }
    else
        crashByNullDereference (nowhere);

    return 0;
}
