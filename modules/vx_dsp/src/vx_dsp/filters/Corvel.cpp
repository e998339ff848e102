#include "Corvel.h"

namespace vx::dsp
{
namespace
{
// The mix law: without FullWet the dry path keeps 0.473 of the level at
// full reverb (-6.5 dB); the wet path sits at -9.5 dB.
constexpr float dryReduction = -0.526848793f;
constexpr float dryReductionFullWet = -1.0f;
constexpr float wetLevel = 0.334965438f;

// 10 ms, taken as the single-precision constant: 440 samples at 44.1 kHz.
constexpr float rampSeconds = 0.01f;

template <typename SampleType>
SampleType levelToGain (SampleType decibels)
{
    return juce::Decibels::decibelsToGain (decibels, SampleType (-100));
}
} // namespace

template <typename SampleType>
Corvel<SampleType>::Corvel()
    : state (new State())
    , jobPool ([this]
               { updateIr(); })
{
}

template <typename SampleType>
Corvel<SampleType>::~Corvel()
{
    jobPool.stop (ReloadJobPool::stopTimeoutMs);
}

template <typename SampleType>
void Corvel<SampleType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    VX_ASSERT (spec.numChannels == 2);

    const auto rampLength = static_cast<int> (std::floor (spec.sampleRate * static_cast<double> (rampSeconds)));
    for (auto* smoother : { &inputGain, &reverbMix, &outputGain })
        smoother->reset (rampLength);

    const auto blockSize = static_cast<int> (spec.maximumBlockSize);
    {
        const juce::ScopedLock lock (convolverLock);
        auto previous = std::move (convolver);
        convolver = std::make_unique<Convolver> (spec.sampleRate, blockSize);
        ++convolverSwaps;
        previous.reset();
    }

    updateIr();

    dryBuffer.setSize (2, blockSize);
    wetBuffer.setSize (2, blockSize);
    dryBuffer.clear();
    wetBuffer.clear();
}

template <typename SampleType>
void Corvel<SampleType>::process (const juce::dsp::ProcessContextReplacing<SampleType>& context)
{
    const auto& inputBlock = context.getInputBlock();
    VX_ASSERT (inputBlock.getNumChannels() == 2);

    if (! state->on)
    {
        wasOn = false;
        return;
    }

    // The convolver kept the tail of what it took in before the switch-off; it
    // must not come out now, however long the effect was off. A fresh
    // convolver for the current program is loaded instead, and the wet path
    // stays silent until it is in.
    //
    // Any reload still queued or running swaps in a convolver that has taken
    // nothing in yet, and the last of them reads the program selected now, so
    // a switch-on queues one only when none is outstanding: toggling the
    // power while a reload builds must not stack up reloads whose swaps would
    // each cut the reverb again once the effect stays on. The outstanding
    // count is read before the swap count: a reload seen finished has already
    // swapped, so its convolver is never taken for the stale one.
    const bool reloadOutstanding = jobPool.getNumOutstandingJobs() > 0;
    const auto swaps = convolverSwaps.load();
    const bool switchedOn = ! wasOn;
    wasOn = true;
    if (switchedOn && lastFedConvolver == swaps)
        staleConvolver = swaps;

    // Checked on every block, not only at the switch-on: a reload that was
    // just swapping when the power came on again leaves the stale convolver in
    // place once it is done.
    const bool needsFreshConvolver = staleConvolver == swaps && ! reloadOutstanding;

    const int sound = state->sound.load();
    if (currentMode != sound || needsFreshConvolver)
    {
        jobPool.addJob();
        currentMode = sound;
    }

    // A target change during a ramp waits for the ramp's end.
    if (! inputGain.isSmoothing())
        inputGain.setTargetValue (levelToGain (state->input));
    if (! reverbMix.isSmoothing())
        reverbMix.setTargetValue (state->reverb);
    if (! outputGain.isSmoothing())
        outputGain.setTargetValue (levelToGain (state->output));

    const int n = static_cast<int> (inputBlock.getNumSamples());
    const int length = juce::jmin (dryBuffer.getNumSamples(), n);
    inputBlock.copyTo (dryBuffer, 0, 0, (size_t)length);

    if (inputGain.isSmoothing())
    {
        auto* left = dryBuffer.getWritePointer (0);
        auto* right = dryBuffer.getWritePointer (1);
        for (int i = 0; i < length; ++i)
        {
            const auto gain = inputGain.getNextValue();
            left[i] *= gain;
            right[i] *= gain;
        }
    }
    else
    {
        dryBuffer.applyGain (inputGain.getTargetValue());
    }

    wetBuffer.makeCopyOf (dryBuffer, true);
    const bool clips = dryBuffer.getMagnitude (0, length) >= SampleType (1);
    if (clips && ! inputClip.load())
        ++clipOnsets;
    inputClip = clips;

    convolveWet();

    // Both mix smoothers move by the whole block, so their change becomes one
    // straight ramp across it.
    const auto g0 = outputGain.getCurrentValue();
    const auto m0 = reverbMix.getCurrentValue();
    outputGain.skip (n - 1);
    reverbMix.skip (n - 1);
    const auto g1 = outputGain.getNextValue();
    const auto m1 = reverbMix.getNextValue();

    const SampleType k = state->fullWet ? dryReductionFullWet : dryReduction;
    const auto d0 = (SampleType (1) + k * m0) * g0, d1 = (SampleType (1) + k * m1) * g1;
    const auto w0 = wetLevel * m0 * g0, w1 = wetLevel * m1 * g1;

    auto& outputBlock = context.getOutputBlock();
    for (int channel = 0; channel < 2; ++channel)
        mixInto (outputBlock.getChannelPointer ((size_t)channel),
                 dryBuffer.getReadPointer (channel),
                 wetBuffer.getReadPointer (channel),
                 length,
                 d0,
                 d1,
                 w0,
                 w1);
}

template <typename SampleType>
void Corvel<SampleType>::convolveWet() noexcept
{
    const juce::ScopedLock lock (convolverLock);
    VX_ASSERT (convolver);

    // No swap can happen while the lock is held: the count names the
    // convolver run here.
    const auto current = convolverSwaps.load();
    if (staleConvolver == current)
    {
        wetBuffer.clear();
        return;
    }

    staleConvolver.reset();
    convolver->process (wetBuffer, wetBuffer.getNumChannels());
    lastFedConvolver = current;
}

template <typename SampleType>
void Corvel<SampleType>::mixInto (SampleType* out, const SampleType* dry, const SampleType* wet, int numSamples, SampleType d0, SampleType d1, SampleType w0, SampleType w1) const noexcept
{
    using Vector = juce::FloatVectorOperations;
    const auto count = static_cast<SampleType> (numSamples);

    if (d0 == d1)
    {
        if (d0 == SampleType (1))
            Vector::copy (out, dry, numSamples);
        else if (d0 == SampleType (0))
            Vector::clear (out, numSamples);
        else
            Vector::copyWithMultiply (out, dry, d0, numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] = dry[i] * (d0 + static_cast<SampleType> (i) * (d1 - d0) / count);
    }

    if (w0 == w1)
    {
        if (w0 == SampleType (1))
            Vector::add (out, wet, numSamples);
        else if (w0 != SampleType (0))
            Vector::addWithMultiply (out, wet, w0, numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] += wet[i] * (w0 + static_cast<SampleType> (i) * (w1 - w0) / count);
    }
}

template <typename SampleType>
void Corvel<SampleType>::updateIr()
{
    auto* library = CorvelIRDatabase::getInstance();
    VX_ASSERT (library);

    const int index = state->sound.load();
    if (index < 0 || index >= library->getNumNames())
        return;

    auto loaded = library->loadAudio (library->getName (index));

    double sampleRate = 0.0;
    std::uint64_t blockSize = 0;
    {
        const juce::ScopedLock lock (convolverLock);
        VX_ASSERT (convolver);
        sampleRate = convolver->get_sample_rate();
        blockSize = convolver->get_block_size();
    }

    auto fresh = std::make_unique<Convolver> (sampleRate, static_cast<int> (blockSize));

    // The engine's partitions need a power-of-two block; any other size runs
    // with a silent wet path until the next preparation.
    if (blockSize > 0 && juce::isPowerOfTwo (blockSize))
        fresh->set_ir (loaded.buffer, 2, loaded.sampleRate, 1.0f);

    {
        const juce::ScopedLock lock (convolverLock);

        // A preparation for another rate or block size may have replaced the
        // convolver while this one was built; it has loaded its own, and a
        // convolver of the old format must never reach the audio thread.
        if (convolver != nullptr && convolver->get_sample_rate() == sampleRate && convolver->get_block_size() == blockSize)
        {
            std::swap (convolver, fresh);
            ++convolverSwaps;
        }
    }

    fresh.reset(); // the previous convolver, outside the lock
}

template class Corvel<float>;

} // namespace vx::dsp
