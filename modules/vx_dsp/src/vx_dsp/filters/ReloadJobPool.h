#pragma once

#include <semaphore.h>

namespace vx::dsp
{
/** A one-thread job pool for one kind of job, queued without allocating or
    locking: every addJob() runs the job once more, in order, on the pool's own
    thread. The jobs are a count on a semaphore, so the audio thread can queue
    one per program change (sem_post neither allocates nor blocks), where a
    framework thread pool would allocate a job and take its lock.
*/
class ReloadJobPool : private juce::Thread
{
public:
    /** Starts the pool's thread; `job` runs there once per addJob(). */
    explicit ReloadJobPool (std::function<void()> job);

    /** Drops the jobs not yet started and waits up to `stopTimeoutMs` for a
        running one (see stop()). */
    ~ReloadJobPool() override;

    /** Queues one run of the job. Any thread, the audio thread included: no
        allocation, no lock, no waiting. */
    void addJob() noexcept;

    /** Drops the queued jobs and ends the thread, waiting up to `timeoutMs`
        for a running job to finish. No job runs afterwards. */
    void stop (int timeoutMs);

    /** Whether the calling thread is the pool's thread. */
    bool isPoolThread() const noexcept;

    /** Jobs queued or running. Any thread. */
    int getNumOutstandingJobs() const noexcept { return outstanding.load(); }

    /** Jobs run to the end since the pool started. Any thread. */
    int getNumCompletedJobs() const noexcept { return completed.load(); }

    static constexpr int stopTimeoutMs = 5000;

private:
    void run() override;

    std::function<void()> job;
    sem_t pending;
    std::atomic<int> outstanding{ 0 }, completed{ 0 };

    JUCE_DECLARE_NON_COPYABLE (ReloadJobPool)
};

} // namespace vx::dsp
