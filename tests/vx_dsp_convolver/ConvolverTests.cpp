/*
 * Drives a Convolver from the outside: set_ir hands it an impulse response, process then convolves
 * audio blocks in place, and the checks read the audio, the console text, the plan, the stage
 * lists and the load figures. Convolver::prepare_response gives the conditioned response that
 * several tests use as their reference. Set-ups in one process share the timings kept by
 * Partition_planer_wisdom, and plans follow from those timings, so stage sizes can differ between
 * machines. The tests therefore compare stages with the plan actually chosen instead of with fixed
 * sizes.
 */
#include "AllocationCounter.h"
#include "ConvolverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

namespace
{
using vx::test::Console_capture;

constexpr double rate = 48000.0;

void process_blocks (Convolver& convolver, int blocks, int channels = 2, unsigned seed = 5u)
{
    const auto b = (int)convolver.get_block_size();
    auto input = vx::test::noise (channels, b, seed);

    for (int i = 0; i < blocks; ++i)
    {
        auto block = input;
        convolver.process (block, 2);
    }
}

TEST (Convolver, NeverSetUpTurnsAnyBufferIntoSilenceAndMeasuresNothing)
{
    Convolver convolver (rate, 256);
    auto buffer = vx::test::noise (2, 256, 1u);

    convolver.process (buffer, 2);

    // The noise was written with setSample, which drops the buffer's cleared flag, so a set flag
    // here means that process itself cleared the buffer.
    EXPECT_TRUE (buffer.hasBeenCleared());
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (convolver.get_last_duration(), 0.0);
    EXPECT_EQ (convolver.get_peak_duration(), 0.0);
    EXPECT_EQ (convolver.get_smoothed_duration(), 0.0);
    EXPECT_EQ (convolver.get_load_history().size(), 0u);
    EXPECT_EQ (convolver.get_sample_rate(), rate);
    EXPECT_EQ (convolver.get_block_size(), 256u);
}

TEST (Convolver, SetUpWithABlockThatIsNotAPowerOfTwoIsAFailedCheck)
{
    const auto response = vx::test::noise (2, 4000, 3u);

    struct Case
    {
        int block;
        const char* text;
    };
    // Zero needs a check of its own because the bit test n & (n - 1) in juce::isPowerOfTwo gives 0
    // for it and so accepts it. The other sizes do fail that test, for example 96 = 64 + 32. The
    // parentheses are escaped because EXPECT_DEATH reads the text as a regular expression and
    // searches the child process's error output for it.
    for (const auto& c : { Case { 0, "this->block_size != 0" },
                           Case { 96, "juce::isPowerOfTwo \\(this->block_size\\)" },
                           Case { 480, "juce::isPowerOfTwo \\(this->block_size\\)" },
                           Case { 1000, "juce::isPowerOfTwo \\(this->block_size\\)" } })
    {
        SCOPED_TRACE (c.block);
        // The whole set-up stands inside the death statement, so it runs and dies in a child
        // process while the parent goes on to the next case.
        EXPECT_DEATH (
            {
                Convolver convolver (rate, c.block);
                convolver.set_ir (response, 2, rate, 1.0f);
            },
            c.text);
    }
}

TEST (Convolver, SetUpReportsGainPlanStagesAndLevelsInOrder)
{
    Console_capture console;
    const auto response = vx::test::noise (2, 5000, 2u, 0.5f);
    // Preparing the response once by hand yields both references of this test: the gain line as
    // logged, and the conditioned samples from which the expected levels are summed.
    const auto prepared = Convolver::prepare_response (response, 2, rate, rate, 1.0f);
    const auto gainLine = console.logged();

    Convolver convolver (rate, 512);
    convolver.set_ir (response, 2, rate, 1.0f);

    EXPECT_TRUE (std::regex_match (gainLine, std::regex ("IR Gain: [+-][0-9]+\\.[0-9]{2} dB\n"))) << gainLine;
    // set_ir logs the same line as the separate call before it, so the log holds it twice and
    // nothing else.
    EXPECT_EQ (console.logged(), gainLine + gainLine);

    std::ostringstream levels;
    levels << "2 convolvers.\nlevels (squared):\n";

    for (int channel = 0; channel < 2; ++channel)
    {
        // The expected level is a running float sum of absolute values in sample order. A double
        // sum or another order could change the printed digits, and the text is compared character
        // by character.
        float level = 0.0f;

        for (int i = 0; i < prepared.getNumSamples(); ++i)
            level += std::abs (prepared.getSample (channel, i));

        levels << channel << ": " << level << "\n";
    }

    // After the estimate only the stages' transform lines, then the counts.
    const auto output = console.output();
    const auto estimate = output.find ("estimated duration = ");
    ASSERT_NE (estimate, std::string::npos);
    const auto afterEstimate = output.substr (output.find ('\n', estimate) + 1);
    ASSERT_GT (afterEstimate.size(), levels.str().size());
    // The level report has a known length and must end the output, so it is cut off from the back
    // and whatever precedes it must be transform lines. The size check has to come first, since
    // this unsigned subtraction would wrap on a shorter text.
    const auto split = afterEstimate.size() - levels.str().size();
    EXPECT_EQ (afterEstimate.substr (split), levels.str());
    EXPECT_TRUE (std::regex_match (afterEstimate.substr (0, split), std::regex ("(planing size [0-9]+\\( 2\\^[0-9]+ \\)\n\\[done\\]\n)+")))
        << afterEstimate;

    EXPECT_EQ (convolver.get_impulse_length(), 5000);
    EXPECT_EQ (convolver.get_plan().base_block, 512u);
}

TEST (Convolver, AResponseWithEqualMagnitudeSumsAndAnEnergyNormOfOneHalfGetsPlus602Db)
{
    // A slow, smooth pulse passes the resampler unchanged (to well below the
    // two decimals shown), so only the energy norm decides the gain.
    const int length = 4800;
    juce::AudioBuffer<float> response (1, length);

    for (int i = 0; i < length; ++i)
        response.setSample (0, i, (float)std::pow (std::sin (juce::MathConstants<double>::pi * i / length), 4.0));

    // RMS squared times the length is the sum of squares, so this is the square root of the
    // pulse's energy. Scaling by 0.5 / norm brings it to 0.5; normalising that to 1 takes a gain
    // of 2, and 20 log10 (2) = 6.02 dB.
    const auto norm = std::sqrt ((double)response.getRMSLevel (0, 0, length) * response.getRMSLevel (0, 0, length) * length);
    response.applyGain ((float)(0.5 / norm));

    Console_capture console;
    Convolver convolver (rate, 256);
    convolver.set_ir (response, 2, rate, 1.0f);

    EXPECT_EQ (console.logged(), "IR Gain: +6.02 dB\n");
}

TEST (Convolver, ADecayOfOneHalfFadesLinearlyFromOneToOneOverL)
{
    Console_capture quiet;
    const auto response = vx::test::noise (2, 3000, 3u);
    // Both calls prepare the same noise, so the gain cancels in the quotient faded / plain and
    // only the weight of the fade is left.
    const auto plain = Convolver::prepare_response (response, 2, rate, rate, 1.0f);
    const auto faded = Convolver::prepare_response (response, 2, rate, rate, 0.5f);
    const auto l = plain.getNumSamples();

    // The weight at sample i is 1 - i / L. With L = 3000 it is 1 at sample 0, 0.5 at sample 1500
    // and 1 / 3000 at sample 2999, so the fade ends just above zero.
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (faded.getSample (channel, 0), plain.getSample (channel, 0));
        // x = i / L is rounded to float, so the weight 1 - x is exact to about
        // one eps of 1, not of the weight.
        const auto eps = std::ldexp (1.0, -24);
        EXPECT_NEAR (faded.getSample (channel, l - 1) / plain.getSample (channel, l - 1), 1.0 / l, 2.0 * eps);
        EXPECT_NEAR (faded.getSample (channel, l / 2) / plain.getSample (channel, l / 2), 0.5, 2.0 * eps);
    }
}

TEST (Convolver, ResamplesToTruncatedLengthAndRunsTheResamplerEvenAtEqualRates)
{
    Console_capture quiet;

    // 44.1 kHz to 48 kHz: L = trunc (S x 48000 / 44100); a 1 kHz tone stays a
    // 1 kHz tone at the new rate (the resampler's passband ripple and images
    // are far below 1e-4).
    const int s = 4410;
    juce::AudioBuffer<float> tone (1, s);

    for (int i = 0; i < s; ++i)
        tone.setSample (0, i, (float)std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 44100.0));

    const auto resampled = vx::dsp::resample_response (tone, 44100.0, 48000.0);
    ASSERT_EQ (resampled.getNumSamples(), (int)(4410.0 * 48000.0 / 44100.0));

    // The comparison stays 1000 samples away from both ends of the 4800, where the tone starts and
    // stops abruptly and the interpolation cannot follow a pure sine.
    for (int i = 1000; i < 3800; ++i)
        ASSERT_NEAR (resampled.getSample (0, i), std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0), 1.0e-4) << i;

    // Equal rates: the resampler runs and hands every sample back unchanged.
    const auto response = vx::test::noise (2, 2000, 16u);
    const auto same = vx::dsp::resample_response (response, rate, rate);
    ASSERT_EQ (same.getNumSamples(), 2000);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (same.getSample (channel, i), response.getSample (channel, i)) << i;
}

TEST (Convolver, AMonoResponseGetsTwoIdenticalListsAndAFourChannelResponseFourWithoutCopies)
{
    {
        Console_capture console;
        Convolver convolver (rate, 128);
        convolver.set_ir (vx::test::noise (1, 20000, 4u), 2, rate, 1.0f);

        EXPECT_NE (console.output().find ("\n1 convolvers.\n"), std::string::npos) << "the count comes before the copies";
        const auto& stages = convolver.get_stages();
        ASSERT_EQ (stages.size(), 2u);
        ASSERT_EQ (stages[0].size(), stages[1].size());
        // The loop below compares the lists stage by stage, so more than one stage is required to
        // show that the copying goes beyond the first.
        ASSERT_GT (stages[0].size(), 1u);

        for (size_t k = 0; k < stages[0].size(); ++k)
        {
            // Equal sizes but different pointers: the second list owns its stages, so the two
            // channels do not run through the same objects.
            EXPECT_NE (stages[0][k], stages[1][k]);
            EXPECT_EQ (stages[0][k]->get_block_size(), stages[1][k]->get_block_size());
            EXPECT_EQ (stages[0][k]->get_partition_count(), stages[1][k]->get_partition_count());
        }
    }

    // The scope above has ended, so its capture has already given the streams back and this one
    // sees the lines of the four-channel set-up alone.
    Console_capture console;
    Convolver convolver (rate, 128);
    convolver.set_ir (vx::test::noise (4, 3000, 5u), 2, rate, 1.0f);
    EXPECT_NE (console.output().find ("\n4 convolvers.\n"), std::string::npos);
    EXPECT_EQ (convolver.get_stages().size(), 4u);
}

TEST (Convolver, StagesFollowThePlanWithOffsetsThatLineThemUp)
{
    Console_capture quiet;
    const int b = 64;
    Convolver convolver (rate, b);
    convolver.set_ir (vx::test::noise (1, 50000, 6u), 2, rate, 1.0f);

    const auto& runs = convolver.get_plan().runs;
    const auto& list = convolver.get_stages().front();
    ASSERT_EQ (list.size(), runs.size());

    uint64_t position = 0;

    for (size_t k = 0; k < list.size(); ++k)
    {
        // The list holds pointers to a base type; the offset and the host block are read from the
        // concrete stage, so the cast must succeed first.
        const auto* stage = dynamic_cast<const vx::dsp::Convolution_stage<vx::dsp::fft::FFTProcessorVDSP>*> (list[k].get());
        ASSERT_NE (stage, nullptr);
        const auto n = (uint64_t)runs[k].size * b;
        EXPECT_EQ (stage->get_block_size(), n);
        // A stage has to gather n samples before it can transform them, n - b more than one host
        // block, and its offset is shorter by that amount. For b = 64, a stage of 4 blocks that
        // starts at sample 512 has n = 256 and an offset of 512 - 256 + 64 = 320. The first stage
        // has n = b and offset 0.
        EXPECT_EQ (stage->get_offset() + n - b, position) << "stage " << k << " is delayed to its place";
        EXPECT_EQ (stage->get_host_block(), (uint64_t)b);

        // The last run's count is not compared here; the two coverage checks after the loop bound
        // the last stage instead.
        if (k + 1 < list.size())
            EXPECT_EQ (stage->get_partition_count(), (uint64_t)runs[k].count);

        position += stage->get_partition_count() * n;
    }

    EXPECT_GE (position, 50000u);
    EXPECT_LT (position - 50000u, (uint64_t)runs.back().size * b) << "the last partition is padded, not an extra one";
}

TEST (Convolver, AResponseOfAtMostOneBlockGetsOneStageAndAnEmptyOneGivesSilence)
{
    Console_capture quiet;

    {
        Convolver convolver (rate, 256);
        convolver.set_ir (vx::test::noise (2, 256, 7u), 2, rate, 1.0f);

        for (const auto& list : convolver.get_stages())
        {
            ASSERT_EQ (list.size(), 1u);
            EXPECT_EQ (list[0]->get_partition_count(), 1u);
        }
    }

    // One sample at 96 kHz is no sample at 48 kHz.
    Convolver convolver (rate, 256);
    // The new length is trunc (1 x 48000 / 96000) = 0. Both stage lists must still exist, only
    // without stages, and process must then write silence instead of leaving its input in the
    // buffer.
    convolver.set_ir (vx::test::noise (2, 1, 8u), 2, 96000.0, 1.0f);
    EXPECT_EQ (convolver.get_impulse_length(), 0);
    ASSERT_EQ (convolver.get_stages().size(), 2u);

    for (const auto& list : convolver.get_stages())
        EXPECT_TRUE (list.empty());

    auto buffer = vx::test::noise (2, 256, 9u);
    convolver.process (buffer, 2);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

TEST (Convolver, WithOneStageListAUnitImpulsePassesTheFirstChannelAndSilencesTheSecond)
{
    Console_capture quiet;
    Convolver convolver (rate, 64);
    juce::AudioBuffer<float> impulse (1, 64);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    // The impulse has an energy norm of 1, so normalising leaves it as it is. Asking for one
    // channel here gives a single stage list, where a 2 would have made a second one from the mono
    // response.
    convolver.set_ir (impulse, 1, rate, 1.0f);
    ASSERT_EQ (convolver.get_stages().size(), 1u);

    auto buffer = vx::test::noise (2, 64, 10u);
    // process works in place, so the input is kept aside for the comparison.
    const auto input = buffer;
    convolver.process (buffer, 1);

    EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f);

    // A unit impulse keeps its gain of 1, so the first channel passes through
    // unchanged but for the transforms' rounding.
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i), vx::test::sampleTolerance) << i;
}

TEST (Convolver, KeepsLoadStatisticsOverAboutThreeSecondsOfBlocks)
{
    Console_capture quiet;
    Convolver convolver (rate, 512);
    convolver.set_ir (vx::test::noise (2, 2000, 11u), 2, rate, 1.0f);

    // The smoothing spans b = 3 x 48000 / 512 = 281.25 blocks, which gives the factor 2 / (b + 1)
    // = 2 / 282.25. The history holds b rounded up, 282 entries, and 300 calls are enough to fill
    // it and push 18 old entries out.
    const auto b = 3.0 * rate / 512.0;
    ASSERT_EQ (b, 281.25);
    auto input = vx::test::noise (2, 512, 12u);
    double peak = 0.0;

    for (int call = 0; call < 300; ++call)
    {
        // Read before the call, because process replaces the value and the expected one is
        // computed from the old.
        const auto smoothedBefore = convolver.get_smoothed_duration();
        auto block = input;
        convolver.process (block, 2);

        const auto t = convolver.get_last_duration();
        ASSERT_GT (t, 0.0);
        peak = std::max (peak, t);
        ASSERT_EQ (convolver.get_peak_duration(), peak);

        if (t > smoothedBefore)
            ASSERT_EQ (convolver.get_smoothed_duration(), t) << "a longer call sets the smoothed duration at once";
        else
            ASSERT_EQ (convolver.get_smoothed_duration(), smoothedBefore + (t - smoothedBefore) * 2.0 / 282.25);

        ASSERT_EQ (convolver.get_load_history().size(), (uint64_t)std::min (call + 1, 282));
        // The load is the call's duration over the time one block lasts, 512 / 48000 s = 10.67 ms;
        // a value above 1 means the call took longer than its block.
        ASSERT_EQ (convolver.get_load_history().to_vector().back(), t / (512.0 / rate));
    }
}

TEST (Convolver, ProcessingAllocatesNothingForResponsesOfOneTwoAndFourChannels)
{
    // A mono response feeds both inputs through a copy of its stage list; a
    // four-channel one routes true stereo. Copies must be as ready as originals.
    struct Case
    {
        int channels;
        int length;
    };

    const Case cases[] = { { 1, 3000 }, { 1, 30000 }, { 1, 240000 }, { 2, 3000 }, { 2, 240000 }, { 4, 3000 }, { 4, 30000 }, { 4, 240000 } };
    const int b = 256;
    const auto input = vx::test::noise (2, b, 14u);
    juce::AudioBuffer<float> block (2, b);

    for (const auto& c : cases)
    {
        Console_capture quiet;
        Convolver convolver (rate, b);
        convolver.set_ir (vx::test::noise (c.channels, c.length, 13u), 2, rate, 1.0f);
        // A mono response still gets two lists, hence the maximum of the channel count and 2.
        ASSERT_EQ (convolver.get_stages().size(), (size_t)std::max (c.channels, 2));

        if (c.length > 3000)
            ASSERT_GE (convolver.get_stages()[0].size(), 2u) << "several stages, with spread jobs";

        uint64_t allocations = 0;

        // Twice the response's length: every stage fills, transforms and spreads.
        for (int call = 0; call < 2 * c.length / b + 2; ++call)
        {
            // Refilled before the counter starts, and into memory reserved outside the loop, so
            // that only process can add to the count.
            block.makeCopyOf (input, true);
            vx::test::Allocation_counter counter;
            convolver.process (block, 2);
            allocations += counter.count();
        }

        EXPECT_EQ (allocations, 0u) << c.channels << " channels, " << c.length << " samples";
    }

    // Zero allocations prove something only if the counter works, so one deliberate allocation
    // must be seen.
    vx::test::Allocation_counter counter;
    std::vector<float> evidence (16);
    EXPECT_GT (counter.count(), 0u) << "the counter sees allocations";
}

TEST (Convolver, ASecondSetUpInTheSameProcessMeasuresNothing)
{
    Console_capture quiet;
    const auto response = vx::test::noise (2, 30000, 15u);
    auto& wisdom = vx::dsp::Partition_planer_wisdom::get_instance();

    Convolver first (rate, 256);
    first.set_ir (response, 2, rate, 1.0f);
    // These are copies of the tables, not references, so anything the second set-up measured or
    // added would show as a difference.
    const auto ffts = wisdom.get_fft_durations();
    const auto complexMacs = wisdom.get_complex_mac_durations();
    const auto realMacs = wisdom.get_real_mac_durations();

    Convolver second (rate, 256);
    second.set_ir (response, 2, rate, 1.0f);

    EXPECT_EQ (wisdom.get_fft_durations(), ffts);
    EXPECT_EQ (wisdom.get_complex_mac_durations(), complexMacs);
    EXPECT_EQ (wisdom.get_real_mac_durations(), realMacs);
    EXPECT_EQ (second.get_plan().runs, first.get_plan().runs);
}
TEST (Convolver, SetUpsOnTwoThreadsAtOnceBothConvolveTheirResponse)
{
    // Each thread plans and builds for its own block size, so both measure and
    // make FFT plans at the same time. Their console lines go to the real
    // standard output: a captured stream is not safe for two writers.
    const auto response = vx::test::noise (1, 20000, 17u);
    std::unique_ptr<Convolver> convolvers[2];
    const int blockSizes[2] = { 128, 512 };

    // Each thread writes only its own array element, and both only read the response. The join
    // comes before any convolver is used, so the checks below run on one thread, and capturing the
    // console is possible again.
    std::thread others ([&]
                        {
        convolvers[1] = std::make_unique<Convolver> (rate, blockSizes[1]);
        convolvers[1]->set_ir (response, 1, rate, 1.0f); });
    convolvers[0] = std::make_unique<Convolver> (rate, blockSizes[0]);
    convolvers[0]->set_ir (response, 1, rate, 1.0f);
    others.join();

    juce::AudioBuffer<float> prepared;
    {
        Console_capture quiet;
        prepared = Convolver::prepare_response (response, 1, rate, rate, 1.0f);
    }

    // Cut to 39 x 512 = 19968 samples, a whole number of blocks for both sizes: 156 of 128 and 39
    // of 512.
    const auto length = 20000 / 512 * 512;
    const std::vector<double> expected (prepared.getReadPointer (0), prepared.getReadPointer (0) + length);

    for (int k = 0; k < 2; ++k)
    {
        const auto b = blockSizes[k];
        juce::AudioBuffer<float> block (1, b);
        std::vector<float> output;

        for (int start = 0; start < length; start += b)
        {
            block.clear();

            if (start == 0)
                block.setSample (0, 0, 1.0f);

            convolvers[k]->process (block, 1);
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + b);
        }

        // An impulse reproduces the response, as accurately as any input.
        EXPECT_LE (vx::test::error_db (expected, output.data()), -120.0) << "block size " << b;
    }
}
} // namespace
