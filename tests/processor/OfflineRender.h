#pragma once

#include <DSP/VantorPluginProcessor.h>

namespace vantor::test
{
/** Runs the processor through processBlock as the wrapper's player would, with
    no device: one host block of `hostBlock` samples per call.
*/
void processSilence (VantorAudioProcessor& processor, int hostBlock, int numBlocks);

/** Feeds `input` (stereo) through processBlock in host blocks of `hostBlock`
    samples (the last one may be shorter) and returns what came out, sample for
    sample.
*/
juce::AudioBuffer<float> processThrough (VantorAudioProcessor& processor, const juce::AudioBuffer<float>& input, int hostBlock);

/** Waits (two minutes at most) until the effect has no impulse-response reload
    queued or running, so that renders do not depend on when the job thread
    swaps. False when the reloads did not end in time.
*/
bool waitForReloads (VantorAudioProcessor& processor);

/** The processor's response to a unit impulse on both inputs, from the impulse
    on: `seconds` of stereo output, so the dry impulse sits at the latency.
    The state blob (may be empty) is loaded first; gains and the program's
    reload settle on silence before the impulse. Host blocks of `blockSize`
    samples, the size the processor is prepared for; the latency it reports is
    stored in `reportedLatency` when given. Empty when the reload did not end
    in time.
*/
juce::AudioBuffer<float> renderImpulseResponse (const juce::MemoryBlock& state, double sampleRate, int blockSize, double seconds, int* reportedLatency = nullptr);
} // namespace vantor::test
