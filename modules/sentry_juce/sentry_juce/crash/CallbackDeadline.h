#pragma once

namespace vx::crash
{
/** Ends the process with the crash's own signal and its default action once
    the given time has passed, unless stopped before: the limit of the crash
    callback, which may be stuck on a lock that the crashed code held (the
    heap's, say). Needs no heap and no lock, neither here nor when it fires.

    Crashing thread, inside the crash handler; one deadline at a time. Its
    signal (SIGALRM) comes from a timer aimed at the calling thread, which
    unblocks it: a process-wide alarm would stay pending for ever when every
    thread blocks SIGALRM (a launcher's signal mask is inherited by all of
    them), or go to a thread that waits for it with sigwait(). Any other
    SIGALRM while the deadline runs is ignored.
*/
void startCallbackDeadline (int crashSignal, unsigned int seconds) noexcept;

/** Takes the deadline back, then puts back the SIGALRM action and the calling
    thread's mask as they were.
*/
void stopCallbackDeadline() noexcept;
} // namespace vx::crash
