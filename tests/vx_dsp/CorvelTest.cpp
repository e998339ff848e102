#include <vx_dsp/vx_dsp.h>

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <streambuf>
#include <thread>

namespace
{
using Corvel = vx::dsp::Corvel<float>;

constexpr int delay1 = 6, delay2 = 7; // program indices: repeats at 250 and 400 ms

// Single-precision rounding of a handful of multiplications per sample.
constexpr float mixTolerance = 1.0e-6f;

// A linear smoother adds its step once per sample: one rounding per step.
float rampTolerance (int steps)
{
    return (float)steps * std::numeric_limits<float>::epsilon();
}

// The two paths differ only in the order of the partitioned FFT sums: a few
// single-precision roundings of an output whose size is about one.
constexpr float convolutionTolerance = 1.0e-5f;

/** An effect with a work block of its own, as the processor drives it. */
struct Effect
{
    Corvel corvel;
    juce::AudioBuffer<float> block;

    explicit Effect (int sound = delay1) { corvel.state->sound = sound; }

    void prepare (double rate, int blockSize)
    {
        corvel.prepare ({ rate, (juce::uint32)blockSize, 2 });
        block.setSize (2, blockSize);
    }

    /** Runs one block of `value` (an impulse at the start when `impulse`). */
    const juce::AudioBuffer<float>& run (float value, bool impulse = false)
    {
        block.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, impulse ? (i == 0 ? value : 0.0f) : value);
        process();
        return block;
    }

    void process()
    {
        juce::dsp::AudioBlock<float> audio (block);
        corvel.process (juce::dsp::ProcessContextReplacing<float> (audio));
    }

    /** Where the first sound after an impulse comes out, in samples from the
        impulse, within `blocks` blocks (-1 for none); fully wet, the dry
        impulse itself is silent. */
    int firstRepeatOfAnImpulse (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const auto& out = run (b == 0 ? 1.0f : 0.0f, true);
            for (int i = 0; i < out.getNumSamples(); ++i)
                if (std::abs (out.getSample (0, i)) > 0.05f)
                    return b * out.getNumSamples() + i;
        }
        return -1;
    }

    void waitForReloads()
    {
        while (corvel.jobPool.getNumOutstandingJobs() > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    const Convolver* currentConvolver()
    {
        const juce::ScopedLock lock (corvel.convolverLock);
        return corvel.convolver.get();
    }
};

/** Holds a reload inside its convolver's set-up, between its reading of the
    current convolver's format and its swap: the set-up writes its "IR Gain: "
    line to std::clog in between. While installed, std::clog goes through this
    buffer; the first write from the given pool's thread waits for release().
    Nothing else may write to std::clog while the job is held.
*/
class SetUpHold : public std::streambuf
{
public:
    SetUpHold()
        : previous (std::clog.rdbuf (this))
    {
    }

    ~SetUpHold() override
    {
        release();
        std::clog.rdbuf (previous);
    }

    void holdSetUpsOn (const vx::dsp::ReloadJobPool& pool) { jobs = &pool; }

    /** True once the job is held, false after ten seconds without. */
    bool waitUntilHeld() { return held.wait (10000); }

    void release() { released.signal(); }

private:
    void holdTheJob()
    {
        const auto* pool = jobs.load();
        if (pool == nullptr || ! pool->isPoolThread() || wasHeld.exchange (true))
            return;

        held.signal();
        released.wait();
    }

    int overflow (int c) override
    {
        holdTheJob();
        return traits_type::eq_int_type (c, traits_type::eof()) ? traits_type::not_eof (c) : previous->sputc (traits_type::to_char_type (c));
    }

    std::streamsize xsputn (const char* text, std::streamsize count) override
    {
        holdTheJob();
        return previous->sputn (text, count);
    }

    int sync() override { return previous->pubsync(); }

    std::streambuf* const previous;
    std::atomic<const vx::dsp::ReloadJobPool*> jobs{ nullptr };
    std::atomic<bool> wasHeld{ false };
    juce::WaitableEvent held, released{ true };
};

float decibels (float gain)
{
    return juce::Decibels::decibelsToGain (gain, -100.0f);
}
} // namespace

TEST (Corvel, FadesEverythingInOverTenMillisecondsOnTheFirstBlockAndQueuesOneReload)
{
    Effect effect;
    effect.prepare (48000.0, 512);
    effect.corvel.state->reverb = 0.0f;
    const int ramp = 479; // floor (48000 x 0.01f)

    const auto& out = effect.run (0.5f);
    EXPECT_EQ (effect.corvel.currentMode, delay1);
    EXPECT_EQ (effect.corvel.jobPool.getNumOutstandingJobs() + effect.corvel.jobPool.getNumCompletedJobs(), 1);

    for (int i = 0; i < 512; ++i)
    {
        const float inputGain = i < ramp ? (float)(i + 1) * (1.0f / ramp) : 1.0f;
        const float outputGain = (float)i * 1.0f / 512.0f; // the output smoother passes its whole ramp in the block
        ASSERT_NEAR (out.getSample (0, i), 0.5f * inputGain * outputGain, rampTolerance (ramp)) << "sample " << i;
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i));
    }
    effect.waitForReloads();
}

TEST (Corvel, MixesDryAndWetByTheMixLawAtRest)
{
    struct Case
    {
        bool fullWet;
        float reverb, output, dryGain, wetGain;
    };
    const Case cases[] = {
        { false, 1.0f, 0.0f, 0.473151207f, 0.334965438f },
        { true, 1.0f, 0.0f, 0.0f, 0.334965438f },
        { false, 0.0f, 0.0f, 1.0f, 0.0f },
        { true, 0.0f, 0.0f, 1.0f, 0.0f },
        { false, 0.5f, -6.0f, (1.0f - 0.526848793f * 0.5f) * decibels (-6.0f), 0.334965438f * 0.5f * decibels (-6.0f) },
    };

    const auto ir = vx::dsp::CorvelIRDatabase::getInstance()->loadAudio ("DELAY 1.flac");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "FullWet " << c.fullWet << " reverb " << c.reverb);
        Effect effect;
        effect.corvel.state->fullWet = c.fullWet;
        effect.corvel.state->reverb = c.reverb;
        effect.corvel.state->output = c.output;
        effect.prepare (48000.0, 512);
        effect.run (0.0f); // settles every smoother
        effect.waitForReloads();

        Convolver reference (48000.0, 512);
        reference.set_ir (ir.buffer, 2, ir.sampleRate, 1.0f);
        juce::AudioBuffer<float> wet (2, 512);

        // An impulse, then the blocks up to the first repeat at 250 ms.
        float wetPeak = 0.0f;
        for (int b = 0; b < 25; ++b)
        {
            const auto& out = effect.run (b == 0 ? 1.0f : 0.0f, true);
            wet.clear();
            if (b == 0)
                wet.setSample (0, 0, 1.0f), wet.setSample (1, 0, 1.0f);
            reference.process (wet, 2);
            wetPeak = std::max (wetPeak, wet.getMagnitude (0, 512));

            for (int i = 0; i < 512; ++i)
            {
                const float dry = b == 0 && i == 0 ? 1.0f : 0.0f;
                ASSERT_NEAR (out.getSample (0, i), c.dryGain * dry + c.wetGain * wet.getSample (0, i), convolutionTolerance)
                    << "block " << b << " sample " << i;
            }
        }
        EXPECT_GT (wetPeak, 0.1f); // the repeat did arrive
    }
}

TEST (Corvel, RampsGainChangesOverTenMillisecondsOfSamples)
{
    struct Case
    {
        double rate;
        int block, ramp;
    };
    const Case cases[] = { { 44100.0, 512, 440 }, { 48000.0, 512, 479 }, { 96000.0, 1024, 959 }, { 44100.0, 64, 440 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.block);
        Effect effect;
        effect.corvel.state->reverb = 0.0f;
        effect.prepare (c.rate, c.block);
        for (int b = 0; b < 2000 / c.block + 2; ++b)
            effect.run (1.0f);

        // The input gain moves sample by sample over the ramp, then holds.
        effect.corvel.state->input = -6.0f;
        const float target = decibels (-6.0f);
        std::vector<float> gains;
        for (int b = 0; b < c.ramp / c.block + 2; ++b)
        {
            const auto& out = effect.run (1.0f);
            for (int i = 0; i < c.block; ++i)
                gains.push_back (out.getSample (0, i));
        }
        const float step = (target - 1.0f) / (float)c.ramp;
        for (int i = 0; i < c.ramp - 1; ++i)
            ASSERT_NEAR (gains[(size_t)i], 1.0f + step * (float)(i + 1), rampTolerance (c.ramp)) << "sample " << i;
        ASSERT_FLOAT_EQ (gains[(size_t)c.ramp - 1], target);
        ASSERT_FLOAT_EQ (gains.back(), target);

        // The output gain moves as one straight line per block: whole blocks of
        // its ramp at once.
        effect.corvel.state->output = -6.0f;
        float previousEnd = target;
        for (int b = 0; b * c.block < c.ramp; ++b)
        {
            const auto& out = effect.run (1.0f);
            const float start = out.getSample (0, 0), slope = out.getSample (0, 1) - start;
            EXPECT_NEAR (start, previousEnd, rampTolerance (c.block)); // continues where the last block was heading
            for (int i = 2; i < c.block; ++i)
                ASSERT_NEAR (out.getSample (0, i), start + slope * (float)i, rampTolerance (c.block)) << "block " << b << " sample " << i;
            previousEnd = start + slope * (float)c.block;
        }
        EXPECT_NEAR (previousEnd, target * target, 1.0e-5f);
        effect.waitForReloads();
    }
}

TEST (Corvel, TakesANewTargetOnlyWhenTheRunningRampHasEnded)
{
    Effect effect;
    effect.corvel.state->reverb = 0.0f;
    effect.prepare (44100.0, 64);
    for (int b = 0; b < 10; ++b)
        effect.run (1.0f);

    effect.corvel.state->input = -6.0f;
    effect.run (1.0f);
    effect.corvel.state->input = -12.0f; // arrives mid-ramp

    std::vector<float> gains;
    for (int b = 0; b < 20; ++b)
    {
        const auto& out = effect.run (1.0f);
        for (int i = 0; i < 64; ++i)
            gains.push_back (out.getSample (0, i));
    }

    // The first ramp ends on its 440th sample (64 of them came in the block
    // before the loop); the second starts with the next block.
    const size_t firstRampEnd = 440 - 64 - 1, nextBlock = 7 * 64 - 64;
    for (size_t i = firstRampEnd; i < nextBlock; ++i)
        EXPECT_FLOAT_EQ (gains[i], decibels (-6.0f)) << "sample " << i;
    EXPECT_LT (gains[nextBlock], decibels (-6.0f));
    EXPECT_FLOAT_EQ (gains.back(), decibels (-12.0f));
    for (size_t i = 1; i < gains.size(); ++i)
        ASSERT_LE (gains[i] - gains[i - 1], 0.0f) << "sample " << i; // never jumps back
    effect.waitForReloads();
}

TEST (Corvel, SilencesAnInputAtMinusOneHundredDecibels)
{
    Effect effect;
    effect.corvel.state->input = -100.0f;
    effect.prepare (48000.0, 512);
    effect.corvel.inputGain.setCurrentAndTargetValue (0.0f);
    effect.run (2.0f);
    const auto& out = effect.run (2.0f);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_FALSE (effect.corvel.inputClip);
    effect.waitForReloads();
}

TEST (Corvel, LightsTheClipFlagAtFullScaleAndKeepsItWhileOff)
{
    Effect effect;
    effect.prepare (48000.0, 512);
    effect.run (0.0f);

    const std::pair<float, bool> cases[] = { { 1.0f, true }, { 0.99999f, false }, { -1.0f, true }, { 0.5f, false } };
    for (const auto& [peak, clips] : cases)
    {
        effect.run (peak, true);
        EXPECT_EQ (effect.corvel.inputClip.load(), clips) << "peak " << peak;
    }

    effect.run (1.0f, true);
    effect.corvel.state->on = false;
    const auto& bypassed = effect.run (0.25f);
    EXPECT_TRUE (effect.corvel.inputClip);
    EXPECT_EQ (bypassed.getSample (0, 100), 0.25f); // passes unchanged
    effect.waitForReloads();
}

TEST (Corvel, SwitchingFullWetChangesTheDryGainAtTheNextBlockWithoutARamp)
{
    Effect effect;
    effect.corvel.state->reverb = 1.0f;
    effect.prepare (48000.0, 512);
    effect.run (0.0f);
    effect.waitForReloads();

    EXPECT_NEAR (effect.run (1.0f, true).getSample (0, 0), 0.473151207f, mixTolerance);
    effect.corvel.state->fullWet = true;
    EXPECT_EQ (effect.run (1.0f, true).getSample (0, 0), 0.0f);
}

TEST (Corvel, SwapsInAChangedProgramBetweenBlocksAndDestroysTheOldOneOnTheJobThread)
{
    Effect effect;
    effect.corvel.state->reverb = 1.0f;
    effect.corvel.state->fullWet = true;
    effect.prepare (48000.0, 512);
    effect.run (0.0f);
    effect.waitForReloads();

    const auto* old = effect.currentConvolver();
    deletionWatch::watch (old);

    // The program changes while blocks keep coming.
    effect.corvel.state->sound = delay2;
    {
        const ScopedAllocationCount allocations;
        while (effect.currentConvolver() == old)
            effect.run (0.0f);
        EXPECT_EQ (allocations.get(), 0u); // the audio thread queued the reload without allocating
    }
    effect.waitForReloads();
    EXPECT_TRUE (deletionWatch::wasDeleted());
    EXPECT_FALSE (deletionWatch::wasDeletedOnThread (std::this_thread::get_id()));

    // The new program answers: its first repeat comes at 400 ms, not 250 ms.
    EXPECT_NEAR (effect.firstRepeatOfAnImpulse (40), 19200, 2);
}

TEST (Corvel, BuildsAConvolverForEveryReloadEvenOfTheSameProgram)
{
    Effect effect;
    effect.prepare (48000.0, 512);
    effect.run (0.0f);
    effect.waitForReloads();
    const int before = effect.corvel.jobPool.getNumCompletedJobs();
    const auto* old = effect.currentConvolver();
    deletionWatch::watch (old);

    effect.corvel.jobPool.addJob();
    effect.corvel.jobPool.addJob();
    effect.waitForReloads();

    EXPECT_EQ (effect.corvel.jobPool.getNumCompletedJobs(), before + 2);
    EXPECT_TRUE (deletionWatch::wasDeleted());
    EXPECT_FALSE (deletionWatch::wasDeletedOnThread (std::this_thread::get_id()));
}

TEST (Corvel, IgnoresProgramChangesWhileOffUntilItIsOnAgain)
{
    Effect effect;
    effect.prepare (48000.0, 512);
    effect.run (0.0f);
    effect.waitForReloads();
    const int reloads = effect.corvel.jobPool.getNumCompletedJobs();

    effect.corvel.state->on = false;
    effect.corvel.state->sound = 3;
    effect.run (0.1f);
    EXPECT_EQ (effect.corvel.currentMode, delay1);
    EXPECT_EQ (effect.corvel.jobPool.getNumOutstandingJobs(), 0);

    effect.corvel.state->on = true;
    effect.run (0.1f);
    EXPECT_EQ (effect.corvel.currentMode, 3);
    effect.waitForReloads();
    EXPECT_EQ (effect.corvel.jobPool.getNumCompletedJobs(), reloads + 1);
}

TEST (Corvel, PowerTogglesWhileASwitchOnReloadIsPendingQueueAtMostOneMoreAndTheReverbComesBackWhole)
{
    for (const int togglesWhileHeld : { 0, 1, 200 })
    {
        SCOPED_TRACE (juce::String (togglesWhileHeld) + " toggles while the reload builds");
        SetUpHold hold; // outlives the effect, whose end waits for a running reload
        Effect effect;
        effect.corvel.state->reverb = 1.0f;
        effect.corvel.state->fullWet = true;
        effect.prepare (48000.0, 512);
        effect.run (0.0f);
        effect.waitForReloads();
        effect.run (1.0f, true); // the convolver now holds input from before the switch-off
        const int before = effect.corvel.jobPool.getNumCompletedJobs();

        const auto switchOffAndOn = [&]
        {
            effect.corvel.state->on = false;
            effect.run (0.0f);
            effect.corvel.state->on = true;
            effect.run (0.0f);
        };

        // The first switch-on queues a fresh convolver, held in its set-up.
        hold.holdSetUpsOn (effect.corvel.jobPool);
        switchOffAndOn();
        ASSERT_TRUE (hold.waitUntilHeld());

        for (int t = 0; t < togglesWhileHeld; ++t)
        {
            switchOffAndOn();
            ASSERT_EQ (effect.block.getMagnitude (0, 512), 0.0f) << "the wet path is not silent at toggle " << t;
        }
        EXPECT_LE (effect.corvel.jobPool.getNumOutstandingJobs(), 2);

        hold.release();
        effect.waitForReloads();
        const int reloads = effect.corvel.jobPool.getNumCompletedJobs() - before;
        EXPECT_GE (reloads, 1);
        EXPECT_LE (reloads, togglesWhileHeld == 0 ? 1 : 2);

        // Once the effect stays on, nothing more is swapped in: a new impulse
        // repeats at 250 ms and nothing from before comes out.
        EXPECT_NEAR (effect.firstRepeatOfAnImpulse (30), 12000, 2);
        EXPECT_EQ (effect.corvel.jobPool.getNumCompletedJobs() - before, reloads);
        EXPECT_EQ (effect.corvel.jobPool.getNumOutstandingJobs(), 0);
    }
}

TEST (Corvel, KeepsItsConvolverForAProgramOutsideTheLibrary)
{
    Effect effect;
    effect.prepare (48000.0, 512);
    const auto* current = effect.currentConvolver();
    effect.corvel.state->sound = 12;
    effect.corvel.updateIr();
    EXPECT_EQ (effect.currentConvolver(), current);
}

TEST (Corvel, RunsWithASilentWetPathForABlockSizeThatIsNotAPowerOfTwo)
{
    Effect effect;
    effect.corvel.state->reverb = 1.0f;
    effect.prepare (48000.0, 480);
    effect.run (0.0f);
    effect.waitForReloads();

    for (int b = 0; b < 30; ++b)
    {
        const auto& out = effect.run (b == 0 ? 1.0f : 0.0f, true);
        EXPECT_NEAR (out.getSample (0, 0), b == 0 ? 0.473151207f : 0.0f, mixTolerance);
        EXPECT_EQ (out.getMagnitude (0, 1, 479), 0.0f) << "block " << b;
    }
}

TEST (Corvel, ProcessesWithoutAllocating)
{
    Effect effect;
    effect.corvel.state->reverb = 0.7f;
    effect.prepare (48000.0, 256);
    effect.run (0.0f);
    effect.waitForReloads();

    const ScopedAllocationCount allocations;
    for (int b = 0; b < 500; ++b)
    {
        effect.corvel.state->input = (b % 50 == 0) ? -3.0f : 0.0f; // keeps ramps running
        effect.run (0.3f, b % 7 == 0);
    }
    EXPECT_EQ (allocations.get(), 0u);
}

TEST (Corvel, AcceptsOnlyStereo)
{
    Effect effect;
    EXPECT_DEATH (effect.corvel.prepare ({ 48000.0, 512, 1 }), "spec.numChannels == 2");

    effect.prepare (48000.0, 512);
    effect.waitForReloads();
    juce::AudioBuffer<float> mono (1, 512);
    juce::dsp::AudioBlock<float> block (mono);
    EXPECT_DEATH (effect.corvel.process (juce::dsp::ProcessContextReplacing<float> (block)), "inputBlock.getNumChannels\\(\\) == 2");
}

TEST (Corvel, NeverInstallsAReloadBuiltForTheFormatOfAnEarlierPreparation)
{
    struct Format
    {
        double sampleRate;
        int blockSize;
    };

    for (const auto next : { Format{ 48000.0, 256 }, Format{ 44100.0, 512 } })
    {
        SCOPED_TRACE (juce::String (next.sampleRate) + " Hz, " + juce::String (next.blockSize));
        SetUpHold hold; // outlives the effect, whose end waits for a running reload
        Effect effect;
        effect.prepare (48000.0, 512);
        hold.holdSetUpsOn (effect.corvel.jobPool);

        // The reload reads the current format and builds its convolver; the
        // preparation for the next format comes while it builds. A program
        // outside the library keeps the preparation from loading (and
        // logging) while the job is held in its log line.
        effect.corvel.jobPool.addJob();
        ASSERT_TRUE (hold.waitUntilHeld());
        effect.corvel.state->sound = 12;
        effect.prepare (next.sampleRate, next.blockSize);
        EXPECT_EQ (effect.corvel.jobPool.getNumCompletedJobs(), 0);
        const auto* prepared = effect.currentConvolver();

        hold.release();
        effect.waitForReloads();

        EXPECT_EQ (effect.corvel.jobPool.getNumCompletedJobs(), 1);
        EXPECT_EQ (effect.currentConvolver(), prepared);
        EXPECT_EQ (effect.currentConvolver()->get_sample_rate(), next.sampleRate);
        EXPECT_EQ (effect.currentConvolver()->get_block_size(), (std::uint64_t)next.blockSize);
    }
}
