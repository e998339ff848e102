#include "VantorPluginProcessor.h"

#include "StateBlobReader.h"

#include <UI/Misc/VantorPluginEditor.h>

#include <cmath>

const juce::Identifier VantorAudioProcessor::uiStateType{ "uiState" };

namespace
{
// A damaged or hand-made state can carry NaN or infinite parameter values. The
// framework passes NaN through its range clamps, and one NaN gain turns every
// later block into NaN, so such a value is dropped: the parameter then takes
// its default, as it does for a child without a value. The parameter state
// matches children by their "id" alone, whatever their type, so all direct
// children are looked at.
void dropNonFiniteParameterValues (juce::ValueTree& tree)
{
    static const juce::Identifier valueProperty{ "value" };

    for (auto child : tree)
    {
        const auto& value = child.getProperty (valueProperty);

        if ((value.isDouble() || value.isString()) && ! std::isfinite ((double)value))
            child.removeProperty (valueProperty, nullptr);
    }
}
} // namespace

VantorAudioProcessor::VantorAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, &undoManager, "STATE", vx::dsp::createParameterLayout())
    , onParameter (vx::dsp::ParameterLookup{ parameters, "VantorOn" })
    , fullWetParameter (vx::dsp::ParameterLookup{ parameters, "VantorFullWet" })
    , inputParameter (vx::dsp::ParameterLookup{ parameters, "VantorInput" })
    , reverbParameter (vx::dsp::ParameterLookup{ parameters, "VantorReverb" })
    , outputParameter (vx::dsp::ParameterLookup{ parameters, "VantorOutput" })
    , soundParameter (vx::dsp::ParameterLookup{ parameters, "VantorSound" })
{
    ensureUiState();
}

VantorAudioProcessor::~VantorAudioProcessor() = default;

const juce::String VantorAudioProcessor::getName() const
{
    return "Vantor";
}

void VantorAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::ScopedWriteLock writeLock (processLock);

    const auto blockSize = internalBlockSizeFor (samplesPerBlock);
    const auto channels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());

    inputFifo.setSize (channels, 3 * blockSize);
    outputFifo.setSize (channels, 3 * blockSize);

    workBuffer.setSize (channels, blockSize, false, false, false);
    workBuffer.clear();

    setLatencySamples (blockSize);

    // One internal block of silence ahead of the first host samples: the
    // latency is exactly one internal block whatever the host's block sizes
    // are, as long as none is larger than that block.
    inputFifo.addToFifo (workBuffer);

    refreshEffectState();
    effect.prepare ({ sampleRate, (juce::uint32)blockSize, (juce::uint32)getTotalNumOutputChannels() });
}

int VantorAudioProcessor::internalBlockSizeFor (int samplesPerBlock) noexcept
{
    // The convolution engine partitions in powers of two; the FIFOs adapt any
    // device block to the next one up.
    return samplesPerBlock > 0 ? juce::nextPowerOfTwo (samplesPerBlock) : 0;
}

void VantorAudioProcessor::releaseResources()
{
}

void VantorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    vx::crash::installAlternateSignalStackForThisThread(); // once per thread; a flag check afterwards
    const juce::ScopedReadLock readLock (processLock);
    const juce::ScopedNoDenormals noDenormals;

    const auto hostSamples = buffer.getNumSamples();
    const auto blockSize = workBuffer.getNumSamples();

    if (inputFifo.getFreeSpace() < hostSamples)
        audioThreadLog.post (AudioThreadLog::Message::inputFifoOverrun);
    else
        inputFifo.addToFifo (buffer);

    // Before the first prepareToPlay there is no internal block to run.
    if (blockSize > 0 && inputFifo.getNumReady() >= blockSize)
    {
        inputFifo.readFromFifo (workBuffer);
        refreshEffectState();

        juce::dsp::AudioBlock<float> block (workBuffer);
        effect.process (juce::dsp::ProcessContextReplacing<float> (block));

        if (outputFifo.getFreeSpace() < blockSize)
            audioThreadLog.post (AudioThreadLog::Message::outputFifoOverrun);
        else
            outputFifo.addToFifo (workBuffer);
    }

    if (outputFifo.getNumReady() < hostSamples)
    {
        audioThreadLog.post (AudioThreadLog::Message::outputFifoUnderrun);
        buffer.clear();
    }
    else
    {
        outputFifo.readFromFifo (buffer);
    }
}

double VantorAudioProcessor::getTailLengthSeconds() const
{
    return 3.0;
}

bool VantorAudioProcessor::acceptsMidi() const
{
    return false;
}

bool VantorAudioProcessor::producesMidi() const
{
    return false;
}

bool VantorAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* VantorAudioProcessor::createEditor()
{
    juce::Desktop::getInstance();
    return new VantorAudioProcessorEditor (*this);
}

bool VantorAudioProcessor::hasEditor() const
{
    return true;
}

int VantorAudioProcessor::getNumPrograms()
{
    return 1;
}

int VantorAudioProcessor::getCurrentProgram()
{
    return 0;
}

void VantorAudioProcessor::setCurrentProgram (int)
{
}

const juce::String VantorAudioProcessor::getProgramName (int)
{
    return {};
}

void VantorAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void VantorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedReadLock readLock (processLock);

    juce::MemoryOutputStream stream (destData, false);
    // copyState() writes the parameters' latest values into the tree first, so
    // a change made just before saving (the tree is otherwise updated from a
    // timer) is not lost.
    parameters.copyState().writeToStream (stream);
}

void VantorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedWriteLock writeLock (processLock);

    if (sizeInBytes <= 0)
        return;

    auto tree = StateBlobReader::read (data, (size_t)sizeInBytes);

    if (! tree.isValid())
        return;

    dropNonFiniteParameterValues (tree);
    keepValuesOfParametersMissingFrom (tree);
    parameters.state = tree;
    ensureUiState();
}

bool VantorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void VantorAudioProcessor::flushAudioThreadLog()
{
    audioThreadLog.flush();
}

void VantorAudioProcessor::refreshEffectState() noexcept
{
    auto& state = *effect.state;
    state.on = onParameter.get();
    state.fullWet = fullWetParameter.get();
    state.input = inputParameter.get();
    state.reverb = reverbParameter.get();
    state.output = outputParameter.get();
    state.sound = soundParameter.getIndex();
}

void VantorAudioProcessor::keepValuesOfParametersMissingFrom (juce::ValueTree& tree)
{
    // The parameter state would append an empty child for such a parameter and
    // so reset it to its default; a child holding the current value keeps it.
    static const juce::Identifier paramType{ "PARAM" }, idProperty{ "id" }, valueProperty{ "value" };

    for (auto* parameter : getParameters())
    {
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID&> (*parameter).paramID;

        if (tree.getChildWithProperty (idProperty, id).isValid())
            continue;

        tree.appendChild (juce::ValueTree (paramType, { { idProperty, id }, { valueProperty, parameters.getRawParameterValue (id)->load() } }), nullptr);
    }
}

void VantorAudioProcessor::ensureUiState()
{
    auto& tree = parameters.state;

    if (tree.getChildWithName (uiStateType).isValid())
        return;

    juce::ValueTree uiState (uiStateType);
    uiState.setProperty ("width", -1, nullptr);
    uiState.setProperty ("height", -1, nullptr);
    tree.appendChild (uiState, nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Crash reporting first, so a failed check in the processor is reported.
    if (auto* sentry = Sentry::getInstance())
        sentry->initialize (vx::crash::builtInCrashReportAddress(),
                            vx::crash::builtInCrashReportOrganisation(),
                            vx::crash::crashReportProject,
                            nullptr);

    return new VantorAudioProcessor();
}
