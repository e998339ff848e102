#pragma once

namespace vx::dsp
{
/** The emulated unit's signal chain: input gain, convolution with the selected
    program's impulse response, wet/dry mix and output gain, on stereo blocks of
    the one block size given to prepare(); plus the input-clip flag of the
    front panel's lamp.

    A change of program is loaded on the effect's own job thread and swapped in
    between two blocks under the convolver lock, so the audio never stops.

    Switched off, blocks pass unchanged. Switched on again, nothing taken in
    before the switch-off comes out: a fresh convolver for the current program
    is loaded the same way, and the wet path stays silent until it is in.
*/
template <typename SampleType>
class Corvel
{
public:
    /** The parameter snapshot the effect processes with. Written by the audio
        side (prepareToPlay and the block function); `sound` is also read by the
        reload job on the job thread, hence atomic. */
    struct State : public juce::dsp::ProcessorState
    {
        ~State() override = default;

        bool on = true;
        bool fullWet = false;
        float input = 0.0f;  // dB
        float reverb = 0.5f; // 0 .. 1
        float output = 0.0f; // dB
        std::atomic<int> sound{ 0 };
    };

    using Smoother = juce::SmoothedValue<SampleType, juce::ValueSmoothingTypes::Linear>;

    Corvel();

    /** Ends the job thread (waiting up to 5 s for a running reload) before the
        convolver goes. */
    ~Corvel();

    /** Sizes the effect for `spec` (two channels) and loads the current
        program's impulse response on this thread. Called from prepareToPlay
        under the processor's write lock; allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Processes one block of the prepared size in place.
        Audio thread. No allocation, no locks beyond the convolver lock. */
    void process (const juce::dsp::ProcessContextReplacing<SampleType>& context);

    /** Builds a convolver for the State's `sound` and swaps it in; the previous
        one is destroyed on this thread, after the swap. Called by prepare() and
        by the reload job on the job thread; never on the audio thread. */
    void updateIr();

    /** True when the last processed block reached 1.0 or more after the input
        gain. Read by the front panel without a lock. */
    std::atomic<bool> inputClip{ false };

    /** Counts the clipping blocks that followed one that did not clip. With
        `inputClip`, it lets the panel see a clip shorter than its polling
        interval, and tell clipping that stopped and started again from
        clipping that went on. Written by the audio thread only. */
    std::atomic<std::uint32_t> clipOnsets{ 0 };
    juce::ReferenceCountedObjectPtr<State> state;
    Smoother inputGain, reverbMix, outputGain;
    int currentMode = -1;
    juce::AudioBuffer<SampleType> dryBuffer, wetBuffer;
    std::unique_ptr<Convolver> convolver;
    juce::CriticalSection convolverLock;
    ReloadJobPool jobPool;

private:
    /** Audio thread: the wet block, from the current convolver unless that one
        still holds input taken before the effect was last switched off. */
    void convolveWet() noexcept;

    void mixInto (SampleType* out, const SampleType* dry, const SampleType* wet, int numSamples, SampleType d0, SampleType d1, SampleType w0, SampleType w1) const noexcept;

    // Every convolver swap counts one up (under the convolver lock), so the
    // audio thread can tell whether the convolver it runs is the one it fed
    // before the effect was switched off, and when a fresh one is in.
    std::atomic<std::uint32_t> convolverSwaps{ 0 };

    // Audio thread only.
    bool wasOn = true;
    std::uint32_t lastFedConvolver = 0;
    std::optional<std::uint32_t> staleConvolver; // the one to keep silent until it is replaced

    JUCE_DECLARE_NON_COPYABLE (Corvel)
};

extern template class Corvel<float>;

} // namespace vx::dsp
