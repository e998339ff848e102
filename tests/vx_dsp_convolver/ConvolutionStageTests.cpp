/*
 * Tests one convolution stage with partitions that hold a single impulse each, so the right output
 * is a sum of delayed and scaled copies of the input. A stage is built from its block size N, its
 * offset E and the call size D, receives its partitions before the first call, and is then fed D
 * samples at a time. Besides the samples, the tests watch the job queue that spreads the work of
 * later partitions over several calls.
 */
#include "ConvolverTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Stage = vx::dsp::Convolution_stage<vx::dsp::fft::FFTProcessorVDSP>;
using vx::test::Console_capture;

// An impulse at position p delays the input by p samples, and value scales it.
juce::AudioBuffer<float> partition_with_impulse (int length, int position, float value = 1.0f)
{
    juce::AudioBuffer<float> partition (1, length);
    partition.clear();
    partition.setSample (0, position, value);
    return partition;
}

/** Feeds calls of d samples of x and collects what the stage writes. */
std::vector<float> run (Stage& stage, const std::vector<float>& x, int d)
{
    std::vector<float> y;
    juce::AudioBuffer<float> in (1, d), out (1, d);

    // Only whole calls are fed; samples left over at the end are dropped, so y can be shorter than
    // x.
    for (size_t start = 0; start + (size_t)d <= x.size(); start += (size_t)d)
    {
        std::copy (x.begin() + (long)start, x.begin() + (long)start + d, in.getWritePointer (0));
        // Sets the buffer's cleared flag, so each call's result stands alone and is not added to
        // the previous one.
        out.clear();
        stage.process_block_internal (in, 0, out, 0);
        y.insert (y.end(), out.getReadPointer (0), out.getReadPointer (0) + d);
    }

    return y;
}

// The same seed is meant to give the same signal; each test passes its own.
std::vector<float> noise_samples (int length, unsigned seed)
{
    const auto buffer = vx::test::noise (1, length, seed);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + length };
}

using vx::test::sampleTolerance;

TEST (ConvolutionStage, AUnitImpulseInOneBlockSizedPartitionPassesEveryCallThrough)
{
    Console_capture quiet;
    Stage stage (64, 0, 64);
    stage.add_ir_partition (partition_with_impulse (64, 0), 0);

    const auto x = noise_samples (64 * 5, 1u);
    const auto y = run (stage, x, 64);

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], sampleTolerance) << i;

    EXPECT_EQ (stage.get_pending_job_count(), 0u);
    EXPECT_EQ (stage.get_jobs_at_block(), 0u) << "one partition makes no jobs";
}

TEST (ConvolutionStage, TheSecondPartitionComesOutExactlyOneBlockAfterTheFirst)
{
    Console_capture quiet;
    const int n = 32;
    Stage stage (n, 0, n);
    stage.add_ir_partition (partition_with_impulse (n, 0), 0);
    stage.add_ir_partition (partition_with_impulse (n, 0, 0.5f), 0);

    const auto x = noise_samples (n * 6, 2u);
    const auto y = run (stage, x, n);

    EXPECT_EQ (stage.get_jobs_at_block(), 1u) << "the second partition is one job over bins 0 to 32";

    for (size_t i = 0; i < x.size(); ++i)
    {
        // Sample 40 with n = 32 should be x[40] + 0.5 * x[8]. The first n samples have no second
        // term, as the later partition has no input to work on yet.
        const auto expected = x[i] + (i >= (size_t)n ? 0.5f * x[i - (size_t)n] : 0.0f);
        ASSERT_NEAR (y[i], expected, sampleTolerance) << i;
    }
}

TEST (ConvolutionStage, AnOffsetStageTransformsItsFirstBlockInTheSeventhCallAndDelaysByEPlusNMinusD)
{
    Console_capture quiet;
    const int d = 16;
    // N = 4 d and E = 3 d: the stage needs N + E = 7 d samples before it can transform, which the
    // seventh call supplies. The output is therefore E + N - D = 6 d, or 96 samples, late.
    Stage stage (4 * d, 3 * d, d);
    stage.add_ir_partition (partition_with_impulse (4 * d, 0), 0);

    const auto x = noise_samples (d * 12, 3u);
    const auto y = run (stage, x, d);

    // Calls 1 to 6 (block FIFO below N + E) give zero chunks, the seventh
    // starts the output with input sample 0.
    for (size_t i = 0; i < (size_t)(6 * d); ++i)
        ASSERT_EQ (y[i], 0.0f) << i;

    for (size_t i = (size_t)(6 * d); i < y.size(); ++i)
        ASSERT_NEAR (y[i], x[i - (size_t)(6 * d)], sampleTolerance) << i;
}

TEST (ConvolutionStage, SpreadsTheLaterPartitionsWorkEvenlyOverTheCallsUpToTheNextBlock)
{
    Console_capture quiet;
    const int d = 32, n = 8 * d, partitions = 5;
    Stage stage (n, d, d);

    for (int k = 0; k < partitions; ++k)
        stage.add_ir_partition (partition_with_impulse (n, k), 0);

    // The same input block goes in on every call, as this test looks at the queue and not at the
    // samples.
    juce::AudioBuffer<float> in (1, d), out (1, d);
    in.clear();
    in.setSample (0, 0, 1.0f);

    std::vector<uint64_t> pending;

    // Nine calls complete the first block and seven more lead up to the next one, which the
    // seventeenth call would complete.
    for (int call = 0; call < 9 + 7; ++call)
    {
        out.clear();
        stage.process_block_internal (in, 0, out, 0);
        pending.push_back (stage.get_pending_job_count());
    }

    // The first block completes in call 9 (N + E = 9 d samples): every later
    // partition becomes jobs of (4 x 258 / 8) rounded down to 8 = 128 bins,
    // two per partition.
    const auto jobs = stage.get_jobs_at_block();
    EXPECT_EQ (jobs, 8u);
    EXPECT_EQ (stage.job_width (partitions), 128u);
    // Read after the ninth call returns, so that call only queues the jobs and runs none of them.
    EXPECT_EQ (pending[8], jobs);

    for (int j = 1; j < 8; ++j)
    {
        // The share of the queue that may remain after call 9 + j. For j = 1 it is 1 - 64 / 256 =
        // 0.75, which leaves 6 of 8 jobs; for j = 7 it is 0. The minimum with the previous count
        // keeps the queue from growing between blocks.
        const auto remaining = 1.0f - (float)((j * d) + d) / (float)n;
        const auto expected = std::min<uint64_t> (pending[(size_t)(8 + j - 1)], (uint64_t)std::floor ((float)jobs * remaining));
        EXPECT_EQ (pending[(size_t)(8 + j)], expected) << "call " << (9 + j);
    }

    EXPECT_EQ (pending.back(), 0u) << "the call before the next block empties the queue";
}

TEST (ConvolutionStage, CopiesIntoAnOutputFlaggedClearAndAddsToOneAlreadyWritten)
{
    Console_capture quiet;
    Stage stage (8, 0, 8);
    stage.add_ir_partition (partition_with_impulse (8, 0), 0);

    juce::AudioBuffer<float> in (1, 8), out (2, 8);
    for (int i = 0; i < 8; ++i)
        in.setSample (0, i, 1.0f);

    // clear() sets the flag the stage looks at, so this call writes its result; the flag must be
    // down afterwards, or a later stage would overwrite that result instead of adding to it.
    out.clear();
    stage.process_block_internal (in, 0, out, 1);
    EXPECT_FALSE (out.hasBeenCleared());
    EXPECT_NEAR (out.getSample (1, 3), 1.0f, sampleTolerance);
    // Only the chosen output channel may be written.
    EXPECT_EQ (out.getSample (0, 3), 0.0f);

    // setSample lowers the cleared flag, so the next call must add: 10 + 1 = 11. The tolerance
    // grows tenfold because float rounding scales with the value.
    for (int i = 0; i < 8; ++i)
        out.setSample (1, i, 10.0f);

    stage.process_block_internal (in, 0, out, 1);
    EXPECT_NEAR (out.getSample (1, 3), 11.0f, 10.0f * sampleTolerance);
}

TEST (ConvolutionStage, ACopyMadeBeforeProcessingConvolvesLikeItsOriginal)
{
    Console_capture console;
    Stage original (16, 0, 16);
    original.add_ir_partition (partition_with_impulse (16, 3), 0);
    original.add_ir_partition (partition_with_impulse (16, 5), 0);
    const auto before = console.output();

    Stage copy (original);
    EXPECT_EQ (console.output(), before) << "copies write no console text";

    const auto x = noise_samples (16 * 4, 4u);
    // Compares for exact equality. Whichever stage runs first, the other must still give the same
    // samples, so the two cannot share running state.
    EXPECT_EQ (run (copy, x, 16), run (original, x, 16));
}
} // namespace
