#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>

/** Carries the audio thread's log lines to the framework's logger.

    The block function must not format strings or wait on the run log's file, so
    it only queues a message code here; the codes are written through
    juce::Logger::writeToLog, in the order they were queued, from a timer on the
    message thread (or by an explicit flush()).
*/
class AudioThreadLog : private juce::Timer
{
public:
    enum class Message : std::uint8_t
    {
        inputFifoOverrun,
        outputFifoOverrun,
        outputFifoUnderrun
    };

    /** Message thread. Starts the delivery timer. */
    AudioThreadLog();

    /** Message thread. Delivers what is still queued. */
    ~AudioThreadLog() override;

    /** Audio thread. No allocation, no locks. A message that finds the queue full
        is dropped and counted.
    */
    void post (Message message) noexcept;

    /** Any thread except the audio thread. Writes every queued message, oldest
        first, and a note of how many were dropped since the last delivery.
    */
    void flush();

    static const char* getText (Message message) noexcept;

private:
    void timerCallback() override;

    static constexpr int capacity = 256;

    juce::CriticalSection deliveryLock;
    juce::AbstractFifo fifo{ capacity };
    std::array<Message, capacity> queue{};
    std::atomic<int> dropped{ 0 };

    JUCE_DECLARE_NON_COPYABLE (AudioThreadLog)
};
