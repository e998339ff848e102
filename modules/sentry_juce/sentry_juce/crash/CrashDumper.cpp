#include "CrashDumper.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace vx::crash
{
namespace
{
constexpr size_t helperStackBytes = 256 * 1024;
constexpr int helperStartTimeoutMs = 2000;
constexpr int threadStopTimeoutMs = 500;
constexpr int helperTimeoutMs = 30000;

using safe::sys::make;

void sleepOneMillisecond() noexcept
{
    timespec t{ 0, 1000000 };
    make (SYS_nanosleep, &t, nullptr);
}

/** The kernel's form of struct sigaction, for rt_sigaction itself. */
struct KernelSignalAction
{
    void (*handler) (int);
    unsigned long flags;
    void (*restorer)();
    uint64_t mask;
};

struct LinuxDirent64
{
    uint64_t inode;
    int64_t offset;
    unsigned short recordLength;
    unsigned char type;
    char name[1];
};
} // namespace

CrashDumper::CrashDumper (const SystemSnapshot& system, const safe::ProbingReader& reader)
    : writer (system, reader)
{
    // The lowest page stays inaccessible, so an overflow of the helper's
    // stack ends the helper instead of overwriting our memory.
    helperStackSize = helperStackBytes + 4096;
    helperStack = ::mmap (nullptr, helperStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (helperStack == MAP_FAILED)
        helperStack = nullptr;
    else
        ::mprotect (helperStack, 4096, PROT_NONE);

    if (::pipe2 (startPipe, O_CLOEXEC) != 0)
        startPipe[0] = startPipe[1] = -1;
}

CrashDumper::~CrashDumper()
{
    if (helperStack != nullptr)
        ::munmap (helperStack, helperStackSize);
    for (auto end : startPipe)
        if (end >= 0)
            ::close (end);
}

bool CrashDumper::dump (int fd, CrashSnapshot& crash) noexcept
{
    dumpFd = fd;
    snapshot = &crash;
    crash.otherThreadCount = 0;

    if (helperStack != nullptr && startPipe[0] >= 0)
    {
        // A process that changed credentials is not traceable, not even by
        // a helper of its own.
        make (SYS_prctl, PR_SET_DUMPABLE, 1, 0, 0, 0);

        auto* stackTop = static_cast<char*> (helperStack) + helperStackSize;
        const pid_t helper = ::clone (&CrashDumper::helperEntry, stackTop, CLONE_VM | CLONE_FILES | CLONE_FS | CLONE_UNTRACED, this);

        if (helper > 0)
        {
            // Where Yama restricts tracing to descendants, allow our helper
            // (elsewhere this fails, and leaves errno as the crash left it).
            make (SYS_prctl, PR_SET_PTRACER, helper, 0, 0, 0);
            const char go = 1;
            make (SYS_write, startPipe[1], &go, 1);

            int status = 0;
            if (waitForHelper (helper, status) && WIFEXITED (status) && WEXITSTATUS (status) == 0)
                return true;
        }
    }

    // On our own: this thread only. Any helper is gone by now, so nothing
    // else writes the file any more.
    crash.otherThreadCount = 0;
    if (make (SYS_ftruncate, fd, 0) != 0)
        return false;
    return writer.write (fd, crash);
}

bool CrashDumper::waitForHelper (pid_t helper, int& status) noexcept
{
    for (int waited = 0; waited < helperTimeoutMs; ++waited)
    {
        const auto r = make (SYS_wait4, helper, &status, __WALL | WNOHANG, nullptr);
        if (r == helper)
            return true;
        if (r < 0 && r != -EINTR)
            break;
        sleepOneMillisecond();
    }

    endHelper (helper);
    return false;
}

void CrashDumper::endHelper (pid_t helper) noexcept
{
    // Until it is reaped it may still be writing the dump.
    make (SYS_kill, helper, SIGKILL);
    siginfo_t info{};
    while (make (SYS_waitid, P_PID, helper, &info, WEXITED | __WALL, nullptr) == -EINTR)
    {
    }
}

//==============================================================================
int CrashDumper::helperEntry (void* self)
{
    return static_cast<CrashDumper*> (self)->runHelper();
}

int CrashDumper::runHelper() noexcept
{
    // This process has its own copy of the signal actions: a fault in here
    // ends the helper only, and the crashing thread falls back.
    // It shares the crashed thread's thread-local storage too: every call in
    // here leaves errno alone.
    KernelSignalAction byDefault{};
    byDefault.handler = SIG_DFL;
    for (int sig : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT })
        make (SYS_rt_sigaction, sig, &byDefault, nullptr, sizeof (byDefault.mask));

    pollfd start{ startPipe[0], POLLIN, 0 };
    char go = 0;
    if (make (SYS_poll, &start, 1, helperStartTimeoutMs) != 1 || make (SYS_read, startPipe[0], &go, 1) != 1)
        make (SYS_exit_group, 2);

    stopOtherThreads();
    const bool written = writer.write (dumpFd, *snapshot);
    releaseOtherThreads();
    make (SYS_exit_group, written ? 0 : 1);
    return 1;
}

void CrashDumper::stopOtherThreads() noexcept
{
    auto& crash = *snapshot;
    crash.otherThreadCount = 0;

    char path[64] = "/proc/";
    safe::appendDecimal (path, sizeof (path), static_cast<uint64_t> (crash.pid));
    safe::append (path, sizeof (path), "/task");

    const auto dir = make (SYS_openat, AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (safe::sys::failed (dir))
        return;

    for (;;)
    {
        const auto n = make (SYS_getdents64, dir, directoryEntries, sizeof (directoryEntries));
        if (n <= 0)
            break;

        for (long at = 0; at < n;)
        {
            const auto* entry = reinterpret_cast<const LinuxDirent64*> (directoryEntries + at);
            at += entry->recordLength;

            const char* name = entry->name;
            const char* const end = name + safe::length (name);
            const auto tid = static_cast<pid_t> (safe::parseDecimal (name, end));
            if (tid <= 0 || name != end || tid == crash.crashingThread.tid)
                continue;
            if (crash.otherThreadCount >= CrashSnapshot::threadCapacity)
                break;

            auto& thread = crash.otherThreads[crash.otherThreadCount++];
            thread.tid = tid;
            thread.hasContext = false;

            // Seize and interrupt rather than attach: no SIGSTOP is queued
            // for the thread, and any ptrace stop will do to read registers.
            if (make (SYS_ptrace, PTRACE_SEIZE, tid, nullptr, nullptr) != 0)
            {
                thread.tid = 0; // not ours to release
                continue;
            }
            make (SYS_ptrace, PTRACE_INTERRUPT, tid, nullptr, nullptr);

            for (int waited = 0; waited < threadStopTimeoutMs; ++waited)
            {
                siginfo_t info{};
                const auto r = make (SYS_waitid, P_PID, tid, &info, WSTOPPED | WNOHANG | __WALL, nullptr);
                if (r == 0 && info.si_pid == tid)
                {
                    thread.hasContext = contextFromTracedThread (tid, thread.context);
                    break;
                }
                if (r < 0 && r != -EINTR)
                    break;
                sleepOneMillisecond();
            }
        }
    }
    make (SYS_close, dir);
}

void CrashDumper::releaseOtherThreads() noexcept
{
    for (size_t i = 0; i < snapshot->otherThreadCount; ++i)
        if (snapshot->otherThreads[i].tid > 0)
            make (SYS_ptrace, PTRACE_DETACH, snapshot->otherThreads[i].tid, nullptr, nullptr);
}
} // namespace vx::crash
