#include "ReloadJobPool.h"

namespace vx::dsp
{
ReloadJobPool::ReloadJobPool (std::function<void()> jobToRun)
    : juce::Thread ("Corvel reloads")
    , job (std::move (jobToRun))
{
    sem_init (&pending, 0, 0);
    startThread();
}

ReloadJobPool::~ReloadJobPool()
{
    stop (stopTimeoutMs);
    sem_destroy (&pending);
}

void ReloadJobPool::addJob() noexcept
{
    ++outstanding;
    sem_post (&pending);
}

void ReloadJobPool::stop (int timeoutMs)
{
    signalThreadShouldExit();
    sem_post (&pending); // wakes a waiting thread at once
    stopThread (timeoutMs);
}

bool ReloadJobPool::isPoolThread() const noexcept
{
    return juce::Thread::getCurrentThreadId() == getThreadId();
}

void ReloadJobPool::run()
{
    // A stack overflow in a reload still leaves a crash report.
    vx::crash::installAlternateSignalStackForThisThread();

    while (! threadShouldExit())
    {
        if (sem_wait (&pending) != 0)
            continue; // interrupted by a signal

        if (threadShouldExit())
            break;

        job();
        ++completed;
        --outstanding;
    }
}

} // namespace vx::dsp
