/*
 * Checks a ring buffer for audio blocks: how much it holds, that samples keep their order and
 * channel across the end of the ring, and that moving blocks allocates nothing. Most tests start
 * from a fixture sized for three blocks, write ramps whose values encode position and channel, and
 * compare what is read back with the same formula. Writing more than fits or reading more than is
 * ready has to end the process, so those cases are death tests.
 */
#include <DSP/AudioBufferFIFO.h>

#include "AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
constexpr int blockSize = 64;

/** A block whose sample i of channel c holds first + i + 1000 c, so order and
    channel are visible in what comes out. */
juce::AudioBuffer<float> ramp (int numSamples, int first, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // For example, ramp (3, 5) holds 5, 6, 7 in channel 0 and 1005, 1006, 1007 in channel 1. Whole
    // numbers this small are exact in a float, so the tests can compare with ==.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, static_cast<float> (first + i + 1000 * c));
    return buffer;
}

// The assertion leaves only this function, at the first wrong sample: a shifted block gives one
// message, and the calling test goes on.
void expectRamp (const juce::AudioBuffer<float>& buffer, int first)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), static_cast<float> (first + i + 1000 * c)) << "channel " << c << " sample " << i;
}

struct ThreeBlockFifo : ::testing::Test
{
    AudioBufferFIFO fifo;
    // 192 samples per channel, of which the tests expect 191 to be usable: one slot stays free.
    ThreeBlockFifo() { fifo.setSize (2, 3 * blockSize); }
};
} // namespace

TEST (AudioBufferFIFO, HoldsNothingUntilItIsSized)
{
    AudioBufferFIFO fifo;
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_EQ (fifo.getFreeSpace(), 0);
}

// Two blocks take 128 of the 191 usable samples and leave 63, one too few for a third block.
TEST_F (ThreeBlockFifo, AcceptsTwoBlocksButNotThree)
{
    EXPECT_EQ (fifo.getFreeSpace(), 3 * blockSize - 1);

    fifo.addToFifo (ramp (blockSize, 0));
    fifo.addToFifo (ramp (blockSize, blockSize));
    EXPECT_EQ (fifo.getNumReady(), 2 * blockSize);
    EXPECT_EQ (fifo.getFreeSpace(), blockSize - 1);

    // The statement runs in a child process, so the overfull write does not touch this process's
    // FIFO. The pattern is a regular expression, hence the escaped brackets.
    EXPECT_DEATH (fifo.addToFifo (ramp (blockSize, 0)), "getFreeSpace\\(\\) >= addSamples");
}

TEST_F (ThreeBlockFifo, FillsToExactlyItsFreeSpaceAndNoFurther)
{
    fifo.addToFifo (ramp (fifo.getFreeSpace(), 0));
    EXPECT_EQ (fifo.getFreeSpace(), 0);
    EXPECT_EQ (fifo.getNumReady(), 3 * blockSize - 1);

    EXPECT_DEATH (fifo.addToFifo (ramp (1, 0)), "getFreeSpace\\(\\) >= addSamples");
}

// 10 samples are ready and 11 are asked for, since the length of the destination sets how much is
// read. A short read is not an accepted outcome.
TEST_F (ThreeBlockFifo, ReadingMoreThanIsReadyEndsTheProcess)
{
    fifo.addToFifo (ramp (10, 0));
    juce::AudioBuffer<float> destination (2, 11);
    EXPECT_DEATH (fifo.readFromFifo (destination), "getNumReady\\(\\) >= readSamples");
}

TEST_F (ThreeBlockFifo, WritesAndReadsAcrossTheSeamInOrder)
{
    // Move both positions to 40 samples before the end of the ring.
    const int offset = 3 * blockSize - 40;
    // Writing and then reading 192 - 40 = 152 samples leaves the FIFO empty with both positions at
    // 152.
    juce::AudioBuffer<float> discard (2, offset);
    fifo.addToFifo (ramp (offset, 0));
    fifo.readFromFifo (discard);

    fifo.addToFifo (ramp (100, 5000)); // 40 up to the end, 60 from the start
    EXPECT_EQ (fifo.getNumReady(), 100);

    juce::AudioBuffer<float> first (2, 30), rest (2, 70);
    fifo.readFromFifo (first);
    fifo.readFromFifo (rest); // 10 before the seam, 60 after it
    expectRamp (first, 5000);
    expectRamp (rest, 5030);
}

TEST_F (ThreeBlockFifo, ReadingEverythingReadyEmptiesIt)
{
    fifo.addToFifo (ramp (100, 0));
    juce::AudioBuffer<float> destination (2, 100);
    fifo.readFromFifo (destination);

    expectRamp (destination, 0);
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_EQ (fifo.getFreeSpace(), 3 * blockSize - 1);
}

TEST_F (ThreeBlockFifo, EmptyBuffersChangeNothing)
{
    fifo.addToFifo (ramp (10, 0));
    juce::AudioBuffer<float> empty (2, 0);
    fifo.addToFifo (empty);
    fifo.readFromFifo (empty);
    EXPECT_EQ (fifo.getNumReady(), 10);

    // Reading the ten samples back shows that the empty calls moved neither position, which the
    // count alone would not.
    juce::AudioBuffer<float> destination (2, 10);
    fifo.readFromFifo (destination);
    expectRamp (destination, 0);
}

TEST_F (ThreeBlockFifo, ResetAndResizingDropWhatItHeld)
{
    fifo.addToFifo (ramp (100, 0));
    fifo.reset();
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_EQ (fifo.getFreeSpace(), 3 * blockSize - 1);

    fifo.addToFifo (ramp (100, 0));
    // Resized while 100 samples are still held; they are dropped and the new capacity is 500 - 1.
    fifo.setSize (2, 500);
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_EQ (fifo.getFreeSpace(), 499);
}

TEST_F (ThreeBlockFifo, MovesOnlyItsOwnChannelsOfAWiderBuffer)
{
    auto wide = ramp (20, 0, 3);
    fifo.addToFifo (wide);

    juce::AudioBuffer<float> destination (3, 20);
    destination.clear();
    // A marker that differs from the cleared zeros and from the 2000 that the third channel of
    // wide starts with, so a write to this sample would show.
    destination.setSample (2, 0, 42.0f);
    fifo.readFromFifo (destination);

    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (destination.getSample (0, i), static_cast<float> (i));
        EXPECT_EQ (destination.getSample (1, i), static_cast<float> (1000 + i));
    }
    EXPECT_EQ (destination.getSample (2, 0), 42.0f);
}

TEST_F (ThreeBlockFifo, BlockTrafficAllocatesNothing)
{
    // Both buffers are made before the counter starts, so that only the FIFO's own work is
    // counted.
    auto input = ramp (blockSize, 0);
    juce::AudioBuffer<float> output (2, blockSize);

    const ScopedAllocationCount allocations;
    for (int block = 0; block < 1000; ++block)
    {
        fifo.addToFifo (input);
        fifo.readFromFifo (output);
        (void)fifo.getNumReady();
        (void)fifo.getFreeSpace();
    }
    EXPECT_EQ (allocations.get(), 0u);
    expectRamp (output, 0);
}
