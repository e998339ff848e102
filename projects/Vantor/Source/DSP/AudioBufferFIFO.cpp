/*
 * Moves whole buffers through a ring in which juce::AbstractFifo tracks the positions and storage
 * holds the samples. Each transfer asks the fifo for up to two index ranges and applies them to
 * every channel, which keeps the channels aligned.
 */
#include "AudioBufferFIFO.h"

#include <sentry_juce/sentry_juce.h>

AudioBufferFIFO::AudioBufferFIFO()
{
    storage.clear();
}

void AudioBufferFIFO::setSize (int numChannels, int numSamples)
{
    // The three false flags mean old contents are not kept, extra space is not cleared and memory
    // may be reallocated; reset() then zeroes the storage.
    storage.setSize (numChannels, numSamples, false, false, false);
    fifo.setTotalSize (numSamples);
    reset();
}

void AudioBufferFIFO::reset()
{
    fifo.reset();
    storage.clear();
}

int AudioBufferFIFO::getNumReady() const noexcept
{
    return fifo.getNumReady();
}

int AudioBufferFIFO::getFreeSpace() const noexcept
{
    return fifo.getFreeSpace();
}

void AudioBufferFIFO::addToFifo (const juce::AudioBuffer<float>& source)
{
    const int addSamples = source.getNumSamples();
    VX_ASSERT (getFreeSpace() >= addSamples);

    // The scoped write copies first and commits the write position when it goes
    // out of scope, so a reader on another thread never sees uncopied samples.
    const auto write = fifo.write (addSamples);

    // A transfer that passes the end of the ring splits in two. With 8 slots, 4 samples written
    // from index 6 go to slots 6 and 7, then 0 and 1.
    for (int channel = 0; channel < storage.getNumChannels(); ++channel)
    {
        if (write.blockSize1 > 0)
            storage.copyFrom (channel, write.startIndex1, source, channel, 0, write.blockSize1);

        if (write.blockSize2 > 0)
            storage.copyFrom (channel, write.startIndex2, source, channel, write.blockSize1, write.blockSize2);
    }
}

void AudioBufferFIFO::readFromFifo (juce::AudioBuffer<float>& destination)
{
    const int readSamples = destination.getNumSamples();
    VX_ASSERT (getNumReady() >= readSamples);

    // The read position advances only when this scope ends, so the writer cannot reuse these slots
    // during the copy.
    const auto read = fifo.read (readSamples);

    for (int channel = 0; channel < storage.getNumChannels(); ++channel)
    {
        if (read.blockSize1 > 0)
            destination.copyFrom (channel, 0, storage, channel, read.startIndex1, read.blockSize1);

        if (read.blockSize2 > 0)
            destination.copyFrom (channel, read.blockSize1, storage, channel, read.startIndex2, read.blockSize2);
    }
}
