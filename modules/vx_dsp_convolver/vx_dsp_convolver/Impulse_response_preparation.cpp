/*
 * Readies an impulse response for convolution in steps that the caller runs in order: resampling,
 * gain and tail fade. The gain step compares the original with the resampled response, so the
 * original must be kept until then. resample_response returns a new buffer, while shape_tail
 * changes the one it is given.
 */
#include "Impulse_response_preparation.h"

#include <sentry_juce/sentry_juce/Assertions.h>

#include <soxr.h>

#include <cmath>
#include <vector>

namespace vx::dsp
{
juce::AudioBuffer<float> resample_response (const juce::AudioBuffer<float>& response, double responseRate, double sampleRate)
{
    const auto channels = response.getNumChannels();
    const auto inputLength = response.getNumSamples();
    // Truncated, not rounded: 1000 samples from 44100 to 48000 Hz give 1088.4 and thus 1088.
    const auto outputLength = static_cast<int> (static_cast<double> (inputLength) * sampleRate / responseRate);

    juce::AudioBuffer<float> resampled (channels, std::max (outputLength, 0));
    resampled.clear();

    // Nothing to resample, or too little to yield one sample: the result has the right number of
    // channels but no sound.
    if (outputLength <= 0 || inputLength <= 0)
        return resampled;

    const auto io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    // soxr's most precise recipe (stop band past 180 dB), linear phase, and a
    // 2 % transition band ending at the new Nyquist frequency.
    auto quality = soxr_quality_spec (SOXR_32_BITQ | SOXR_LINEAR_PHASE, 0);
    quality.passband_end = 0.98;
    const auto runtime = soxr_runtime_spec (1);

    std::vector<double> input (static_cast<size_t> (inputLength));
    std::vector<double> output (static_cast<size_t> (outputLength));

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* source = response.getReadPointer (channel);

        for (int i = 0; i < inputLength; ++i)
            input[(size_t)i] = source[i];

        // The one-shot call flushes the filter and compensates its delay, so
        // the output starts where the input does; what it does not fill of the
        // L samples stays zero.
        std::fill (output.begin(), output.end(), 0.0);
        size_t produced = 0;
        const auto error = soxr_oneshot (responseRate, sampleRate, 1, input.data(), input.size(), nullptr, output.data(), output.size(), &produced, &io, &quality, &runtime);
        VX_ASSERT (error == nullptr);

        auto* destination = resampled.getWritePointer (channel);

        for (int i = 0; i < outputLength; ++i)
            destination[i] = static_cast<float> (output[(size_t)i]);
    }

    return resampled;
}

namespace
{
float magnitude_sum (const juce::AudioBuffer<float>& buffer)
{
    float sum = 0.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += std::abs (samples[i]);
    }

    return sum;
}
} // namespace

// Resampling to twice the rate roughly doubles the magnitude sum, so a / b comes to about 0.5 and
// takes that back. The level is measured on the original response: a single channel holding 3 and
// 4 has a norm of 5 and contributes a factor of 0.2.
float normalisation_gain (const juce::AudioBuffer<float>& response, const juce::AudioBuffer<float>& resampled, int inputCount)
{
    const auto a = magnitude_sum (response);
    const auto b = magnitude_sum (resampled);

    const auto folds = std::max (inputCount, 1);
    const auto length = response.getNumSamples();
    juce::AudioBuffer<float> folded (folds, length);
    folded.clear();

    for (int channel = 0; channel < response.getNumChannels(); ++channel)
    {
        const auto* source = response.getReadPointer (channel);
        // With two folds, response channels 0 and 2 land in the first and 1 and 3 in the second.
        // Magnitudes are added, so opposite signs cannot cancel.
        auto* destination = folded.getWritePointer (channel % folds);

        for (int i = 0; i < length; ++i)
            destination[i] += std::abs (source[i]);
    }

    float level = 0.0f;

    for (int channel = 0; channel < folds; ++channel)
    {
        const auto* samples = folded.getReadPointer (channel);
        float energy = 0.0f;

        for (int i = 0; i < length; ++i)
            energy += samples[i] * samples[i];

        level = std::max (level, std::sqrt (energy));
    }

    // A silent response (or one the resampler turned silent) has no level to
    // restore: its ratio is taken as 1 instead of 0 / 0.
    const auto ratio = b > 0.0f ? a / b : 1.0f;
    return ratio * (level > 0.0f ? 1.0f / level : 1.0f);
}

juce::String gain_log_line (float gain)
{
    return "IR Gain: " + juce::Decibels::toString (juce::Decibels::gainToDecibels (gain));
}

void shape_tail (juce::AudioBuffer<float>& response, float decay)
{
    // This early return is what leaves the response untouched: computed for 1, e would be 256 /
    // 65536 and still fade slightly.
    if (decay == 1.0f)
        return;

    // Decay 0.5 gives k = 256 and e = 1; decay 0.25 gives k = 16 and e = 16.
    const auto k = std::pow (2.0, 16.0 * static_cast<double> (decay));
    const auto e = static_cast<float> (256.0 / k);
    const auto length = response.getNumSamples();

    for (int i = 0; i < length; ++i)
    {
        // x stays below 1, so the last sample does not quite reach zero: with four samples and e =
        // 1 the weights are 1, 0.75, 0.5 and 0.25.
        const auto x = static_cast<float> (i) / static_cast<float> (length);
        const auto weight = 1.0f - juce::jlimit (0.0f, 1.0f, 1.0f - std::pow (1.0f - std::min (x, 1.0f), e));

        for (int channel = 0; channel < response.getNumChannels(); ++channel)
            response.getWritePointer (channel)[i] *= weight;
    }
}
} // namespace vx::dsp
