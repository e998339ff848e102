#include "CallbackDeadline.h"
#include "SignalSafe.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vx::crash
{
namespace
{
// The crash that the deadline ends; the kernel's id of the deadline's timer
// (noTimer: the process-wide alarm stands in); what the deadline replaced.
constexpr int noTimer = -1;
std::atomic<bool> deadlineRunning{ false };
std::atomic<int> deadlineSignal{ 0 };
std::atomic<int> deadlineTimer{ noTimer };
struct sigaction actionBeforeDeadline = {};
bool alarmBlockedBefore = false;

pid_t callingThread() noexcept
{
    return static_cast<pid_t> (safe::sys::make (SYS_gettid));
}

sigset_t alarmSignalOnly() noexcept
{
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGALRM);
    return set;
}

bool isTheDeadline (const siginfo_t* info) noexcept
{
    if (! deadlineRunning.load())
        return false;

    const int timer = deadlineTimer.load();
    return timer == noTimer || (info != nullptr && info->si_code == SI_TIMER && info->si_timerid == timer);
}

/** From the thread the timer aims at (the crashing one), or, when the alarm
    stands in, from whichever thread it reached.
*/
void deadlinePassed (int, siginfo_t* info, void*) noexcept
{
    if (! isTheDeadline (info))
        return;

    const int sig = deadlineSignal.load();
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset (&byDefault.sa_mask);
    ::sigaction (sig, &byDefault, nullptr);

    sigset_t crashSignal;
    sigemptyset (&crashSignal);
    sigaddset (&crashSignal, sig);
    ::pthread_sigmask (SIG_UNBLOCK, &crashSignal, nullptr);
    safe::sys::make (SYS_tgkill, ::getpid(), callingThread(), sig);
    ::_exit (128 + sig);
}

/** A timer that sends SIGALRM to the calling thread alone once, after the
    time; its id, or noTimer. Raw system calls: the C library's timer_create
    may allocate.
*/
int startThreadTimer (unsigned int seconds) noexcept
{
    sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    event._sigev_un._tid = callingThread();

    int timer = noTimer;
    if (safe::sys::failed (safe::sys::make (SYS_timer_create, CLOCK_MONOTONIC, &event, &timer)))
        return noTimer;

    // Known before it can fire.
    deadlineTimer = timer;

    itimerspec due = {};
    due.it_value.tv_sec = static_cast<time_t> (seconds);
    if (! safe::sys::failed (safe::sys::make (SYS_timer_settime, timer, 0, &due, nullptr)))
        return timer;

    deadlineTimer = noTimer;
    safe::sys::make (SYS_timer_delete, timer);
    return noTimer;
}
} // namespace

void startCallbackDeadline (int crashSignal, unsigned int seconds) noexcept
{
    deadlineSignal = crashSignal;
    deadlineTimer = noTimer;
    deadlineRunning = true;

    struct sigaction onDeadline = {};
    onDeadline.sa_sigaction = &deadlinePassed;
    onDeadline.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&onDeadline.sa_mask);
    ::sigaction (SIGALRM, &onDeadline, &actionBeforeDeadline);

    if (startThreadTimer (seconds) == noTimer)
        ::alarm (seconds);

    const auto alarmSignal = alarmSignalOnly();
    sigset_t before;
    ::pthread_sigmask (SIG_UNBLOCK, &alarmSignal, &before);
    alarmBlockedBefore = sigismember (&before, SIGALRM) == 1;
}

void stopCallbackDeadline() noexcept
{
    deadlineRunning = false;

    const int timer = deadlineTimer.exchange (noTimer);
    if (timer != noTimer)
        safe::sys::make (SYS_timer_delete, timer);
    else
        ::alarm (0);

    ::sigaction (SIGALRM, &actionBeforeDeadline, nullptr);

    if (alarmBlockedBefore)
    {
        const auto alarmSignal = alarmSignalOnly();
        ::pthread_sigmask (SIG_BLOCK, &alarmSignal, nullptr);
    }
}
} // namespace vx::crash
