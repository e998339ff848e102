/*
 * Plays audio through the processor block by block on the calling thread. renderImpulseResponse
 * shows the full sequence: load a state, prepare, play one silent block, wait for the reload,
 * settle on more silence, then record what follows an impulse. The order matters: waitForReloads
 * sees just the jobs already queued, and the first processed block is what queues one.
 */
#include "OfflineRender.h"

namespace vantor::test
{
void processSilence (VantorAudioProcessor& processor, int hostBlock, int numBlocks)
{
    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer midi;

    for (int i = 0; i < numBlocks; ++i)
    {
        // processBlock writes its output into this same buffer, so without clearing, one block's
        // output would be the next one's input.
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

juce::AudioBuffer<float> processThrough (VantorAudioProcessor& processor, const juce::AudioBuffer<float>& input, int hostBlock)
{
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::AudioBuffer<float> block (2, hostBlock);
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += hostBlock)
    {
        const auto count = juce::jmin (hostBlock, input.getNumSamples() - start);
        // Sizes the block to what is left, keeping the allocation: 1000 samples at 512 per block
        // give 512, then 488.
        block.setSize (2, count, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, start, count);

        processor.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, block, c, 0, count);
    }

    return output;
}

bool waitForReloads (VantorAudioProcessor& processor)
{
    // A reload builds a whole convolver; even a sanitizer build needs far less.
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;

    while (processor.effect.jobPool.getNumOutstandingJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

juce::AudioBuffer<float> renderImpulseResponse (const juce::MemoryBlock& state, double sampleRate, int blockSize, double seconds, int* reportedLatency)
{
    VantorAudioProcessor processor;

    // An empty blob leaves the processor at its constructed defaults.
    if (state.getSize() > 0)
        processor.setStateInformation (state.getData(), (int)state.getSize());

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    if (reportedLatency != nullptr)
        *reportedLatency = processor.getLatencySamples();

    // The first block queues a reload of the current program and starts the
    // gain ramps; half a second of silence covers the ramps many times over.
    processSilence (processor, blockSize, 1);

    if (! waitForReloads (processor))
        return {};

    // At 48 kHz and 256 samples this is 93.75, rounded to 94 blocks.
    processSilence (processor, blockSize, juce::roundToInt (0.5 * sampleRate / blockSize));

    const auto length = (int)std::ceil (seconds * sampleRate);
    juce::AudioBuffer<float> response (2, length);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        buffer.clear();

        if (start == 0)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, 0, 1.0f);

        processor.processBlock (buffer, midi);

        // The last block is processed at full size, and just the part that fits is kept.
        const auto count = juce::jmin (blockSize, length - start);
        for (int c = 0; c < 2; ++c)
            response.copyFrom (c, start, buffer, c, 0, count);
    }

    return response;
}
} // namespace vantor::test
