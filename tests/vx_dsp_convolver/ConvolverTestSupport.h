#pragma once

#include <vx_dsp_convolver/vx_dsp_convolver.h>

#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vx::test
{
/** Three FFT roundings of length 2N on unit-scale samples: a few eps. */
constexpr float sampleTolerance = 1.0e-6f;

/** Takes over std::cout and std::clog while it lives, so tests can read the
    engine's console lines (and keep the test output quiet). */
class Console_capture
{
public:
    Console_capture()
        : previousOut (std::cout.rdbuf (out.rdbuf()))
        , previousLog (std::clog.rdbuf (log.rdbuf()))
    {
    }

    ~Console_capture()
    {
        std::cout.rdbuf (previousOut);
        std::clog.rdbuf (previousLog);
    }

    std::string output() const { return out.str(); }
    std::string logged() const { return log.str(); }

private:
    std::ostringstream out;
    std::ostringstream log;
    std::streambuf* previousOut;
    std::streambuf* previousLog;
};

inline juce::AudioBuffer<float> noise (int channels, int length, unsigned seed, float level = 1.0f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-level, level);
    juce::AudioBuffer<float> buffer (channels, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, uniform (generator));

    return buffer;
}

/** y = x * h in double precision, y as long as x. */
inline std::vector<double> direct_convolution (const float* x, int xLength, const float* h, int hLength)
{
    std::vector<double> y ((size_t)xLength, 0.0);

    for (int n = 0; n < xLength; ++n)
    {
        if (x[n] == 0.0f)
            continue;

        const auto limit = std::min (hLength, xLength - n);

        for (int k = 0; k < limit; ++k)
            y[(size_t)(n + k)] += (double)x[n] * (double)h[k];
    }

    return y;
}

/** Error energy relative to reference energy, in decibels. */
inline double error_db (const std::vector<double>& reference, const float* actual)
{
    double signal = 0.0;
    double error = 0.0;

    for (size_t i = 0; i < reference.size(); ++i)
    {
        signal += reference[i] * reference[i];
        const auto difference = (double)actual[i] - reference[i];
        error += difference * difference;
    }

    return 10.0 * std::log10 (error / signal);
}
} // namespace vx::test
