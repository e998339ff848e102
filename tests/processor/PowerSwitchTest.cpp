#include "OfflineRender.h"

#include <gtest/gtest.h>

// While the effect is off, its convolver keeps the tail of what it took in
// before. Switching it on again, however much later, must not bring that tail
// back: the wet path starts from silence, and new input gets its full reverb.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int hall1 = 0, cosmic = 10;

// -80 dBFS; the stale tail came back at about -13 dBFS.
constexpr float silenceAfterSwitchOn = 1.0e-4f;

// Two renders through equal convolvers differ only by single-precision
// rounding of the partitioned sums (see the device block size tests).
constexpr float renderTolerance = 5.0e-5f;

struct Case
{
    int program;
    double secondsOff;
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << "program " << c.program << ", " << c.secondsOff << " s off";
}

/** A processor prepared for 48 kHz / 512 on `program`, its reload done and
    its gains settled. */
struct Running
{
    explicit Running (int program)
    {
        auto* sound = processor.parameters.getParameter ("VantorSound");
        sound->setValueNotifyingHost (sound->convertTo0to1 ((float)program));

        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        vantor::test::processSilence (processor, blockSize, 1);
        ready = vantor::test::waitForReloads (processor);
        vantor::test::processSilence (processor, blockSize, 50);
    }

    void switchTo (bool on) { processor.parameters.getParameter ("VantorOn")->setValueNotifyingHost (on ? 1.0f : 0.0f); }

    juce::AudioBuffer<float> play (const juce::AudioBuffer<float>& input) { return vantor::test::processThrough (processor, input, blockSize); }

    juce::ScopedJuceInitialiser_GUI framework;
    VantorAudioProcessor processor;
    bool ready = false;
};

int blocksFor (double seconds)
{
    return juce::roundToInt (seconds * sampleRate / blockSize) * blockSize;
}

juce::AudioBuffer<float> silence (double seconds)
{
    juce::AudioBuffer<float> buffer (2, blocksFor (seconds));
    buffer.clear();
    return buffer;
}

/** Half a second of noise, then `tailSeconds` of silence. */
juce::AudioBuffer<float> burst (double tailSeconds)
{
    auto buffer = silence (0.5 + tailSeconds);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blocksFor (0.5); ++i)
            buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
    return buffer;
}

class PowerSwitch : public ::testing::TestWithParam<Case>
{
};

TEST_P (PowerSwitch, SwitchingOnAgainReplaysNothingFromBeforeAndNewInputGetsItsFullReverb)
{
    const auto [program, secondsOff] = GetParam();

    Running effect (program);
    ASSERT_TRUE (effect.ready);
    effect.play (burst (0.0));

    effect.switchTo (false);
    effect.play (silence (secondsOff));
    effect.switchTo (true);

    const auto afterSwitchOn = effect.play (silence (0.5));
    EXPECT_LE (afterSwitchOn.getMagnitude (0, afterSwitchOn.getNumSamples()), silenceAfterSwitchOn)
        << "the tail from before the switch-off came out";

    // Once the fresh convolver is in, a new burst sounds as through an effect
    // that was never switched off.
    ASSERT_TRUE (vantor::test::waitForReloads (effect.processor));
    const auto heard = effect.play (burst (1.5));

    Running reference (program);
    ASSERT_TRUE (reference.ready);
    const auto expected = reference.play (burst (1.5));

    const auto tailStart = blocksFor (0.5) + blockSize;
    const auto peak = expected.getMagnitude (0, expected.getNumSamples());
    ASSERT_GT (expected.getMagnitude (tailStart, expected.getNumSamples() - tailStart), 0.01f * peak) << "the program has no tail to compare";

    for (int c = 0; c < 2; ++c)
    {
        float error = 0.0f;
        for (int i = 0; i < expected.getNumSamples(); ++i)
            error = juce::jmax (error, std::abs (heard.getSample (c, i) - expected.getSample (c, i)));
        EXPECT_LE (error, renderTolerance * peak) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P (ShortAndLongPrograms,
                          PowerSwitch,
                          ::testing::Values (Case{ hall1, 2.0 }, Case{ hall1, 10.0 }, Case{ cosmic, 2.0 }, Case{ cosmic, 10.0 }));
} // namespace
