#include "OfflineRender.h"

#include <gtest/gtest.h>

// Audio devices offer block sizes that are not powers of two (JACK and ALSA
// periods of 96, 160, 480, 1000 ...), while the convolution engine partitions
// in powers of two. Whatever the device's block, the default program must
// sound the same: the dry impulse at the reported latency and the reverb's
// tail after it, as at 256.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int referenceBlock = 256;
constexpr double seconds = 2.0;

// Two renders of the same program differ only by the FFT convolution's
// single-precision rounding, which depends on the partition plan: per sample
// about eps (6e-8) x log2 of the FFT size (<= 16) x the square root of the
// number of partitions summed (<= 32), some 5e-6 of the response's peak.
// Ten times that; a missing tail or a lost or repeated sample misses it by
// orders of magnitude.
constexpr float tolerance = 5e-5f;

const juce::AudioBuffer<float>& referenceResponse (int& latency)
{
    static int referenceLatency = 0;
    static const auto response = vantor::test::renderImpulseResponse ({}, sampleRate, referenceBlock, seconds, &referenceLatency);
    latency = referenceLatency;
    return response;
}

double energy (const juce::AudioBuffer<float>& buffer, int channel, int from)
{
    double sum = 0.0;
    for (int i = from; i < buffer.getNumSamples(); ++i)
        sum += juce::square ((double)buffer.getSample (channel, i));
    return sum;
}

class DeviceBlockSize : public ::testing::TestWithParam<int>
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
};

TEST_P (DeviceBlockSize, TheDryImpulseComesOutAtTheReportedLatencyFollowedByTheProgramsTail)
{
    const auto blockSize = GetParam();

    int referenceLatency = 0;
    const auto& reference = referenceResponse (referenceLatency);
    ASSERT_EQ (reference.getNumChannels(), 2) << "the reference render's reload did not finish";
    ASSERT_EQ (referenceLatency, referenceBlock);

    int latency = 0;
    const auto response = vantor::test::renderImpulseResponse ({}, sampleRate, blockSize, seconds, &latency);
    ASSERT_EQ (response.getNumChannels(), 2) << "the reload did not finish";

    // A latency below the device block cannot be kept with whole blocks; a
    // power-of-two block is the effect's own block.
    EXPECT_GE (latency, blockSize);
    if (juce::isPowerOfTwo (blockSize))
        EXPECT_EQ (latency, blockSize);

    const auto length = response.getNumSamples() - juce::jmax (latency, referenceLatency);
    ASSERT_GT (length, (int)(sampleRate / 2));
    const auto peak = reference.getMagnitude (0, reference.getNumSamples());

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE ("channel " + std::to_string (c));

        EXPECT_LE (response.getMagnitude (c, 0, latency), tolerance * peak) << "output before the latency";
        EXPECT_GT (std::abs (response.getSample (c, latency)), 0.5f * peak) << "no dry impulse at the latency";

        float error = 0.0f;
        for (int i = 0; i < length; ++i)
            error = juce::jmax (error, std::abs (response.getSample (c, latency + i) - reference.getSample (c, referenceLatency + i)));
        EXPECT_LE (error, tolerance * peak) << "the response differs from the one at " << referenceBlock << " samples";

        const auto afterDry = latency + (int)(sampleRate / 20);
        EXPECT_GT (energy (response, c, afterDry), 1e-3 * energy (response, c, 0)) << "the program's tail is missing";
    }
}

INSTANTIATE_TEST_SUITE_P (PowersOfTwoAndOthers,
                          DeviceBlockSize,
                          ::testing::Values (64, 256, 512, 1024, 96, 160, 441, 480, 1000),
                          [] (const auto& info)
                          { return std::to_string (info.param); });
} // namespace
