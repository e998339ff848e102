/*
 * Passes message codes from post() to flush() through a ring that holds at most 255 of its 256
 * slots. The timer calls flush() every 100 ms, and text is looked up only there.
 */
#include "AudioThreadLog.h"

AudioThreadLog::AudioThreadLog()
{
    startTimer (100);
}

AudioThreadLog::~AudioThreadLog()
{
    stopTimer();
    flush();
}

void AudioThreadLog::post (Message message) noexcept
{
    // When the queue is full both block sizes are 0, which leads to the drop counter.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 > 0)
        queue[(size_t)scope.startIndex1] = message;
    else if (scope.blockSize2 > 0)
        queue[(size_t)scope.startIndex2] = message;
    else
        dropped.fetch_add (1, std::memory_order_relaxed);
}

void AudioThreadLog::flush()
{
    // The fifo allows one reader at a time, so the lock serialises flushes; post() never takes it.
    const juce::ScopedLock sl (deliveryLock);

    const auto ready = fifo.getNumReady();
    {
        const auto scope = fifo.read (ready);
        scope.forEach ([this] (int index)
                       { juce::Logger::writeToLog (getText (queue[(size_t)index])); });
    }

    // Reading and zeroing in one atomic step leaves a drop counted meanwhile for the next flush.
    if (const auto lost = dropped.exchange (0, std::memory_order_relaxed); lost > 0)
        juce::Logger::writeToLog (juce::String (lost) + " audio thread messages dropped");
}

const char* AudioThreadLog::getText (Message message) noexcept
{
    switch (message)
    {
        case Message::inputFifoOverrun:
            return "inputFifo overrun!";
        case Message::outputFifoOverrun:
            return "outputFifo overrun!";
        case Message::outputFifoUnderrun:
            return "outputFifo underrun!";
    }

    return "";
}

void AudioThreadLog::timerCallback()
{
    flush();
}
