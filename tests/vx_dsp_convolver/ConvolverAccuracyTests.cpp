#include "ConvolverTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using vx::test::Console_capture;

struct Accuracy_case
{
    int blockSize;
    int responseLength;
    int responseChannels;
};

std::ostream& operator<< (std::ostream& stream, const Accuracy_case& c)
{
    return stream << "B=" << c.blockSize << " L=" << c.responseLength << " channels=" << c.responseChannels;
}

constexpr double sampleRate = 48000.0;

/** Input: two noise bursts, the second arriving while the first still rings, so
    that every stage sees fresh input on top of filled accumulators. */
juce::AudioBuffer<float> burst_input (int length, int responseLength, unsigned seed)
{
    const auto burst = std::min (2048, std::max (responseLength, 64));
    auto noise = vx::test::noise (2, burst, seed);
    juce::AudioBuffer<float> input (2, length);
    input.clear();

    const int starts[] = { 0, std::min (length - burst, responseLength / 2 + 3) };

    for (const auto start : starts)
        for (int c = 0; c < 2; ++c)
            input.addFrom (c, start, noise, c, 0, burst);

    return input;
}

class Convolver_accuracy : public ::testing::TestWithParam<Accuracy_case>
{
};

// Single-precision rounding is 2^-24 (about -144 dB) per operation. A chain of
// two forward transforms, a product and an inverse transform of length M adds
// errors of relative size about eps * sqrt (log2 M) each (at most 17 stages
// for the largest admissible transform), and summing partitions in the
// frequency domain keeps the error relative to the sum: the engine lands near
// -130 dB, so -120 dB is the required figure with about 10 dB of margin.
constexpr double requiredErrorDb = -120.0;

TEST_P (Convolver_accuracy, MatchesADoublePrecisionDirectConvolutionWithoutLatency)
{
    const auto c = GetParam();
    Console_capture quiet;

    const auto response = vx::test::noise (c.responseChannels, c.responseLength, 7u + (unsigned)c.responseLength);
    const auto prepared = Convolver::prepare_response (response, 2, sampleRate, sampleRate, 1.0f);

    Convolver convolver (sampleRate, c.blockSize);
    convolver.set_ir (response, 2, sampleRate, 1.0f);

    const auto blocks = (c.responseLength + 2 * std::min (2048, std::max (c.responseLength, 64)) + 2 * c.blockSize) / c.blockSize + 2;
    const auto length = blocks * c.blockSize;
    const auto input = burst_input (length, c.responseLength, 99u);

    juce::AudioBuffer<float> output (2, length);
    juce::AudioBuffer<float> block (2, c.blockSize);

    for (int start = 0; start < length; start += c.blockSize)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input, channel, start, c.blockSize);

        convolver.process (block, 2);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, c.blockSize);
    }

    // Stage list i reads input ((i x 2) / lists) mod 2 and writes output i mod 2;
    // a mono response is copied for the second input.
    const auto lists = std::max (c.responseChannels, 2);

    for (int out = 0; out < 2; ++out)
    {
        std::vector<double> reference ((size_t)length, 0.0);

        for (int i = 0; i < lists; ++i)
        {
            if (i % 2 != out)
                continue;

            const auto in = (i * 2 / lists) % 2;
            const auto responseChannel = std::min (i, c.responseChannels - 1);
            const auto part = vx::test::direct_convolution (input.getReadPointer (in), length, prepared.getReadPointer (responseChannel), prepared.getNumSamples());

            for (size_t n = 0; n < reference.size(); ++n)
                reference[n] += part[n];
        }

        EXPECT_LE (vx::test::error_db (reference, output.getReadPointer (out)), requiredErrorDb) << "output channel " << out;
    }
}

INSTANTIATE_TEST_SUITE_P (
    ResponseLengthsBlockSizesAndChannelCounts,
    Convolver_accuracy,
    ::testing::Values (
        // blocks of 1 and 8: short responses (the planner's graph grows with L / B)
        Accuracy_case{ 1, 37, 1 },
        Accuracy_case{ 1, 300, 2 },
        Accuracy_case{ 8, 5, 2 },
        Accuracy_case{ 8, 296, 4 },
        Accuracy_case{ 8, 297, 1 },
        Accuracy_case{ 8, 4000, 2 },
        // shorter than B, exactly k x B, k x B + 1
        Accuracy_case{ 64, 40, 1 },
        Accuracy_case{ 64, 64 * 37, 2 },
        Accuracy_case{ 64, 64 * 37 + 1, 4 },
        Accuracy_case{ 256, 100, 4 },
        Accuracy_case{ 256, 256 * 37, 1 },
        Accuracy_case{ 256, 256 * 37 + 1, 2 },
        Accuracy_case{ 1024, 1000, 2 },
        Accuracy_case{ 1024, 1024 * 9, 4 },
        Accuracy_case{ 1024, 1024 * 9 + 1, 1 },
        // several seconds
        Accuracy_case{ 64, 96000, 2 },
        Accuracy_case{ 256, 144000, 1 },
        Accuracy_case{ 256, 120000, 4 },
        Accuracy_case{ 1024, 144000, 2 }),
    [] (const auto& info)
    {
        const auto& c = info.param;
        return "B" + std::to_string (c.blockSize) + "_L" + std::to_string (c.responseLength) + "_" + std::to_string (c.responseChannels) + "ch";
    });
} // namespace
