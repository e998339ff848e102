#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <vx_dsp/vx_dsp.h>

#include "AudioBufferFIFO.h"
#include "AudioThreadLog.h"

/** The plug-in that the stand-alone wrapper hosts: the parameters and their
    saved state, the two FIFOs that adapt the host's blocks to the effect's
    fixed block length, and the effect itself.

    Threads: construction, destruction, the editor and the state run on the
    message thread; prepareToPlay on the thread that starts the audio device;
    processBlock on the audio thread. processLock keeps them apart: the audio
    path and the state getter read, prepareToPlay and the state setter write.
    Lock order: processLock before the effect's convolver lock.
*/
class VantorAudioProcessor : public juce::AudioProcessor
{
public:
    /** Message thread. */
    VantorAudioProcessor();

    /** Message thread. Ends the effect's job pool before its convolver goes. */
    ~VantorAudioProcessor() override;

    const juce::String getName() const override;

    /** Device-starting thread. Takes processLock for writing for the whole call;
        allocates (FIFOs, work buffer) and loads the current program's impulse
        response. The effect runs on internal blocks of
        internalBlockSizeFor (samplesPerBlock) samples, the reported latency.
    */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** The effect's block length for a device block: the smallest power of two
        that is not shorter (the device block itself when it is one); 0 for none.
    */
    static int internalBlockSizeFor (int samplesPerBlock) noexcept;

    void releaseResources() override;

    using juce::AudioProcessor::processBlock;

    /** Audio thread. No allocation, no locks beyond processLock (read) and the
        effect's convolver lock. At most one internal block per call; the MIDI
        buffer is left alone.
    */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    /** Message thread. The caller owns the editor. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** Message thread. Takes processLock for reading: audio keeps running. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Message thread. Takes processLock for writing: audio waits for the new tree. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Any thread but the audio thread. Writes the audio thread's queued log
        lines now instead of at the next delivery timer.
    */
    void flushAudioThreadLog();

    static const juce::Identifier uiStateType;

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;

private:
    void refreshEffectState() noexcept;
    void keepValuesOfParametersMissingFrom (juce::ValueTree& tree);
    void ensureUiState();

    AudioBufferFIFO inputFifo;
    AudioBufferFIFO outputFifo;
    juce::AudioBuffer<float> workBuffer;

    juce::AudioParameterBool& onParameter;
    juce::AudioParameterBool& fullWetParameter;
    juce::AudioParameterFloat& inputParameter;
    juce::AudioParameterFloat& reverbParameter;
    juce::AudioParameterFloat& outputParameter;
    juce::AudioParameterChoice& soundParameter;

public:
    vx::dsp::Corvel<float> effect;

private:
    juce::ReadWriteLock processLock;

    // Declared last so that it is destroyed first, delivering what the audio
    // thread queued while the rest of the processor still exists.
    AudioThreadLog audioThreadLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorAudioProcessor)
};

/** Message thread. The plug-in entry point: starts crash reporting, then makes
    a new processor that the caller owns.
*/
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
