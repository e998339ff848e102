#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vx::dsp
{
/** The response resampled from responseRate to sampleRate: the same channels,
    trunc(S x sampleRate / responseRate) samples each. Linear-phase, 2 %
    transition band, the resampler's highest quality, double-precision samples;
    it runs even when the rates are equal. Set-up thread.
*/
juce::AudioBuffer<float> resample_response (const juce::AudioBuffer<float>& response, double responseRate, double sampleRate);

/** The gain that undoes the resampler's change of the magnitude sum and gives
    the loudest channel (after folding the response's channels onto inputCount
    channels) an energy norm of 1.
*/
float normalisation_gain (const juce::AudioBuffer<float>& response, const juce::AudioBuffer<float>& resampled, int inputCount);

/** "IR Gain: " and the gain in decibels, as the log shows it. */
juce::String gain_log_line (float gain);

/** Fades the response by (1 - i / L)^e with e = 256 / 2^(16 decay): 1 leaves
    it as it is, 0.5 fades linearly to zero, smaller values fade faster.
*/
void shape_tail (juce::AudioBuffer<float>& response, float decay);
} // namespace vx::dsp
