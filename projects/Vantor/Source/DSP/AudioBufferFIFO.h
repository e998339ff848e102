#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A multichannel ring of float samples between the host's blocks and the
    effect's fixed internal block.

    All channels share one read and one write position. One slot always stays
    empty, so a FIFO of capacity N holds at most N - 1 samples. The FIFO has no
    policy of its own: callers check getFreeSpace() or getNumReady() first, and a
    call that would overflow or underflow is a failed check.

    One producer thread and one consumer thread may use it at once (the write
    position is committed by the writer, the read position by the reader).
    setSize() and reset() need both ends idle.
*/
class AudioBufferFIFO
{
public:
    AudioBufferFIFO();

    /** Gives every channel `numSamples` slots (old contents are dropped), then
        empties the FIFO. Allocates: never on the audio thread. */
    void setSize (int numChannels, int numSamples);

    /** Empties the FIFO and zeroes its storage. No allocation. */
    void reset();

    /** Samples written and not yet read. Any thread, no allocation. */
    int getNumReady() const noexcept;

    /** Samples that can still be written. Any thread, no allocation. */
    int getFreeSpace() const noexcept;

    /** Appends every sample of `source` (which has at least as many channels
        as the FIFO). Audio thread: no allocation, no locks. */
    void addToFifo (const juce::AudioBuffer<float>& source);

    /** Fills `destination` from its start with the oldest samples, as many as
        it holds. Audio thread: no allocation, no locks. */
    void readFromFifo (juce::AudioBuffer<float>& destination);

private:
    juce::AbstractFifo fifo{ 1 };
    juce::AudioBuffer<float> storage{ 1, 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioBufferFIFO)
};
