/*
 * Checks how the processor fits host blocks of various sizes to its own block size. Bypassed, it
 * has to return its input delayed by exactly the reported latency, so a lost, repeated or late
 * sample shows without any reverb arithmetic. The fixture makes noise or an impulse, sends it
 * through in host blocks and compares the output with the delayed input. Other tests hand over
 * more than was prepared for and read the messages that the processor logs; these are captured by
 * a logger made beforehand and arrive after flushAudioThreadLog.
 */
#include "OfflineRender.h"
#include "TestLogger.h"

#include <gtest/gtest.h>

namespace
{
using vantor::test::CapturingLogger;

struct Format
{
    double sampleRate;
    int blockSize;
};

// GoogleTest finds this by argument type and uses it to name the format in failure messages.
void PrintTo (const Format& f, std::ostream* os)
{
    *os << f.sampleRate << " Hz / " << f.blockSize;
}

class BlockFunction : public ::testing::Test
{
protected:
    void bypass() { setPlain ("VantorOn", 0.0f); }

    // Takes the value in the parameter's own units and lets the parameter normalise it. The ID
    // must exist, as the pointer is used unchecked.
    void setPlain (const juce::String& id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // hostBlock may differ from the size given to prepareToPlay; several tests depend on that.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int hostBlock)
    {
        return vantor::test::processThrough (processor, input, hostBlock);
    }

    // Values from -1 up to but not including 1. The seed fixes them, so a failure can be repeated.
    static juce::AudioBuffer<float> noise (int length, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (2, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        return buffer;
    }

    // The channels get different values, so that swapped or mixed channels show. `at` must be
    // below length.
    static juce::AudioBuffer<float> impulse (int length, int at)
    {
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        buffer.setSample (0, at, 1.0f);
        buffer.setSample (1, at, -0.5f);
        return buffer;
    }

    /** The output must be the input delayed by `latency` samples, bit for bit,
        with silence before it.
    */
    static void expectDelayedCopy (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency)
    {
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                // With a latency of 512, output samples 0 to 511 must be zero and sample 512 must
                // equal input sample 0. An output as long as the input leaves the last 512 input
                // samples uncompared.
                const auto expected = i < latency ? 0.0f : input.getSample (c, i - latency);
                if (output.getSample (c, i) != expected)
                {
                    // Stops at the first wrong sample; a shift by one would otherwise report
                    // nearly every sample.
                    ADD_FAILURE() << "channel " << c << " sample " << i << ": " << output.getSample (c, i) << " instead of " << expected;
                    return;
                }
            }
        }
    }

    // Declared before the processor, so it is constructed first and destroyed last.
    juce::ScopedJuceInitialiser_GUI framework;
    VantorAudioProcessor processor;
};

class BypassedLatency : public BlockFunction, public ::testing::WithParamInterface<Format>
{
};

TEST_P (BypassedLatency, AnImpulseThroughTheBypassedEffectComesOutUnchangedAtTheReportedLatency)
{
    const auto [rate, blockSize] = GetParam();
    bypass();
    processor.prepareToPlay (rate, blockSize);

    // One block for a power of two; the effect's own larger block otherwise.
    const auto latency = processor.getLatencySamples();
    if (juce::isPowerOfTwo (blockSize))
        EXPECT_EQ (latency, blockSize);
    else
        EXPECT_GT (latency, blockSize);

    // The position must stay below 4 for the format with a block size of 1, where the whole input
    // is four samples long.
    const auto input = impulse (4 * blockSize, 3);
    expectDelayedCopy (input, run (input, blockSize), latency);
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          BypassedLatency,
                          ::testing::Values (Format{ 44100.0, 256 }, Format{ 48000.0, 512 }, Format{ 96000.0, 1024 }, Format{ 48000.0, 1 }, Format{ 44100.0, 64 }, Format{ 96000.0, 4096 }, Format{ 48000.0, 480 }));

TEST_F (BlockFunction, HostBlocksOfHalfThePreparedSizeGiveContinuousOutputWithTheSameLatency)
{
    CapturingLogger logger;
    bypass();
    processor.prepareToPlay (48000.0, 512);

    // Two host blocks make up one prepared block, yet the delay has to stay at 512 samples and not
    // depend on the host's block.
    const auto input = noise (20 * 512, 7);
    expectDelayedCopy (input, run (input, 256), 512);

    processor.flushAudioThreadLog();
    EXPECT_TRUE (logger.lines().isEmpty()) << logger.lines().joinIntoString (" | ");
}

TEST_F (BlockFunction, HostBlocksOfChangingSizesUpToThePreparedSizeKeepTheLatency)
{
    bypass();

    // 480 as well: a device whose period changes while it runs hands the
    // processor blocks of up to the prepared size (480, 480, 40 for 1000).
    for (const auto prepared : { 256, 480 })
    {
        SCOPED_TRACE (prepared);
        // The same processor is prepared for both sizes, so the second round also shows that
        // nothing is left over from the first.
        processor.prepareToPlay (44100.0, prepared);

        const auto input = noise (40 * prepared, 11);
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        juce::MidiBuffer midi;
        const int sizes[] = { prepared, 1, 17, prepared, 128, prepared - 1, 3, 64, 40 };

        for (int start = 0, i = 0; start < input.getNumSamples(); ++i)
        {
            // The sizes repeat until the input is used up, and the last block is cut to fit. For
            // 256 one round is 1020 samples, so ten rounds make 10200 of the 10240 and a block of
            // 40 ends the run.
            const auto count = juce::jmin (sizes[i % std::size (sizes)], input.getNumSamples() - start);
            // processBlock works in place and takes the block's length from the buffer, so each
            // piece gets a buffer of exactly its size and is copied back afterwards.
            juce::AudioBuffer<float> block (2, count);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, start, count);
            processor.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, start, block, c, 0, count);
            start += count;
        }

        expectDelayedCopy (input, output, processor.getLatencySamples());
    }
}

TEST_F (BlockFunction, AFirstHostBlockLargerThanThePreparedSizeIsAnUnderrunAndComesBackSilent)
{
    CapturingLogger logger;
    bypass();
    processor.prepareToPlay (48000.0, 256);

    // Noise, so that silence in the result must have been written by the processor. The block is
    // 44 samples longer than prepared for, and all 300 have to come back silent, not just the
    // excess.
    auto block = noise (300, 3);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    EXPECT_EQ (block.getMagnitude (0, block.getNumSamples()), 0.0f);
    processor.flushAudioThreadLog();
    // Compares the whole list: one message, and no other.
    EXPECT_EQ (logger.lines(), juce::StringArray ("outputFifo underrun!"));
}

TEST_F (BlockFunction, HostBlocksLargerThanThePreparedSizeFinallyOverrunTheInputFifo)
{
    CapturingLogger logger;
    bypass();
    processor.prepareToPlay (48000.0, 64);

    // Every call leaves 36 more samples in the input FIFO (3 x 64 - 1 free).
    juce::MidiBuffer midi;
    // After three calls 108 samples are left over; the fourth would need 208 places where 191
    // exist. Eight calls are therefore enough to reach the overrun.
    for (int i = 0; i < 8; ++i)
    {
        auto block = noise (100, i);
        processor.processBlock (block, midi);
    }

    processor.flushAudioThreadLog();
    EXPECT_GT (logger.count ("outputFifo underrun!"), 0);
    EXPECT_GT (logger.count ("inputFifo overrun!"), 0);
    EXPECT_EQ (logger.count ("outputFifo overrun!"), 0);
}

TEST_F (BlockFunction, RepeatedPreparationEmptiesBothFifosAndRestartsWithOneBlockOfDelay)
{
    bypass();
    // Covers growing, shrinking and an unchanged format, and returns to 64 at the end. The block
    // sizes are powers of two, for which the latency equals the block.
    const Format formats[] = { { 44100.0, 64 }, { 48000.0, 4096 }, { 96000.0, 256 }, { 96000.0, 256 }, { 44100.0, 1024 }, { 48000.0, 64 } };

    // The noise is sent in blocks of the coming format while the processor is still prepared for
    // the previous one, or not at all in the first pass. In the second pass, for example, blocks
    // of 4096 meet a preparation for 64.
    for (const auto& [rate, blockSize] : formats)
    {
        // Leave the FIFOs full of loud samples, then prepare anew.
        run (noise (3 * blockSize, blockSize), blockSize);
        processor.prepareToPlay (rate, blockSize);
        EXPECT_EQ (processor.getLatencySamples(), blockSize);

        // With the impulse at sample 0, the output before it has to be silent for one whole block,
        // where left-over noise would show.
        const auto input = impulse (3 * blockSize, 0);
        SCOPED_TRACE (::testing::PrintToString (Format{ rate, blockSize }));
        expectDelayedCopy (input, run (input, blockSize), blockSize);
    }
}

TEST_F (BlockFunction, ProcessingBeforePreparationGivesSilenceInsteadOfFailing)
{
    // prepareToPlay is left out on purpose. The block starts as noise, so the processor has to
    // clear it and cannot pass by doing nothing.
    auto block = noise (128, 5);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    EXPECT_EQ (block.getMagnitude (0, block.getNumSamples()), 0.0f);
}

} // namespace
