#pragma once

#include "Split_complex_buffer.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

namespace vx::dsp
{
/** A fixed-capacity sample queue: appends at the back, reads and removes at the
    front, never allocates after construction. The stages' input, block and
    output queues are these, so the audio thread only moves samples.

    One thread at a time; no allocation, no locks.
*/
class Sample_ring
{
public:
    explicit Sample_ring (uint64_t capacity)
        : fifo (static_cast<int> (capacity) + 1)
        , storage (capacity + 1)
    {
    }

    Sample_ring (const Sample_ring& other)
        : fifo (other.fifo.getTotalSize())
        , storage (other.storage)
    {
        // A copy starts with the same contents at the same place.
        const auto ready = other.fifo.getNumReady();
        const auto skip = (other.read_position()) % fifo.getTotalSize();
        fifo.finishedWrite (skip);
        fifo.finishedRead (skip);
        fifo.finishedWrite (ready);
    }

    Sample_ring& operator= (const Sample_ring&) = delete;

    uint64_t size() const noexcept { return static_cast<uint64_t> (fifo.getNumReady()); }
    uint64_t free_space() const noexcept { return static_cast<uint64_t> (fifo.getFreeSpace()); }

    /** Appends count samples; the caller keeps count within free_space(). */
    void push (const float* samples, uint64_t count) noexcept
    {
        const auto scope = fifo.write (static_cast<int> (count));
        copy (storage.data() + scope.startIndex1, samples, scope.blockSize1);
        copy (storage.data() + scope.startIndex2, samples + scope.blockSize1, scope.blockSize2);
    }

    /** Copies the first count samples out (count within size()) and removes them. */
    void pop (float* destination, uint64_t count) noexcept
    {
        const auto scope = fifo.read (static_cast<int> (count));
        copy (destination, storage.data() + scope.startIndex1, scope.blockSize1);
        copy (destination + scope.blockSize1, storage.data() + scope.startIndex2, scope.blockSize2);
    }

    /** The first count samples in place, as up to two contiguous pieces. */
    struct Pieces
    {
        const float* first;
        uint64_t firstCount;
        const float* second;
        uint64_t secondCount;
    };

    Pieces peek (uint64_t count) const noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (static_cast<int> (count), start1, size1, start2, size2);
        return { storage.data() + start1, static_cast<uint64_t> (size1), storage.data() + start2, static_cast<uint64_t> (size2) };
    }

    void discard (uint64_t count) noexcept { fifo.finishedRead (static_cast<int> (count)); }

private:
    int read_position() const noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (0, start1, size1, start2, size2);
        return start1;
    }

    static void copy (float* destination, const float* source, int count) noexcept
    {
        if (count > 0)
            std::memcpy (destination, source, static_cast<size_t> (count) * sizeof (float));
    }

    juce::AbstractFifo fifo;
    Aligned_floats storage;
};
} // namespace vx::dsp
