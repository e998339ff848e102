#include "VantorPluginEditor.h"

#include <DSP/VantorPluginProcessor.h>

namespace
{
constexpr int designWidth = 1040;
constexpr int designHeight = 360;
const juce::var noStoredSize (-1);
} // namespace

VantorAudioProcessorEditor::VantorAudioProcessorEditor (VantorAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
    , attachmentHolder (p.parameters)
{
    // The first holder in the process makes the look and feel everybody's,
    // host window and tooltips included.
    if (sharedLookAndFeel.getReferenceCount() == 1)
        juce::LookAndFeel::setDefaultLookAndFeel (sharedLookAndFeel);

    panel = std::make_unique<CorvelEditor> ("Vantor", processorRef.effect);
    addAndMakeVisible (*panel);

    setResizable (true, true);
    setSize (designWidth, designHeight);
    setResizeLimits (getWidth() / 2, getHeight() / 2, getWidth() * 2, getHeight() * 2);
    getConstrainer()->setFixedAspectRatio ((double)getWidth() / (double)getHeight());

    attachmentHolder.makeAttachment (panel.get());

    bindSizeToState();

    // The processor replaces its whole tree when a state is loaded; the
    // parameter state's member tree then tells its listeners.
    processorRef.parameters.state.addListener (this);
}

VantorAudioProcessorEditor::~VantorAudioProcessorEditor()
{
    processorRef.parameters.state.removeListener (this);
    attachmentHolder.clear();
    panel.reset();

    // The last holder hands the framework back its own look and feel before
    // the shared instance goes.
    if (sharedLookAndFeel.getReferenceCount() == 1)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void VantorAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void VantorAudioProcessorEditor::resized()
{
    panel->setBounds (getLocalBounds());
    widthValue = getWidth();
    heightValue = getHeight();
}

void VantorAudioProcessorEditor::valueChanged (juce::Value&)
{
    setSize ((int)widthValue.getValue(), (int)heightValue.getValue());
    // Brings a stored size inside the limits and onto the ratio; resized()
    // then writes the corrected size back.
    getConstrainer()->setBoundsForComponent (this, { 0, 0, getWidth(), getHeight() }, false, false, false, false);
}

void VantorAudioProcessorEditor::bindSizeToState()
{
    // Unhooked while rebinding: referTo() notifies at once, and a half-bound
    // pair would write one old value into the new tree.
    widthValue.removeListener (this);
    heightValue.removeListener (this);

    auto uiState = processorRef.parameters.state.getChildWithName (VantorAudioProcessor::uiStateType);
    widthValue.referTo (uiState.getPropertyAsValue ("width", nullptr, false));
    heightValue.referTo (uiState.getPropertyAsValue ("height", nullptr, false));

    if (widthValue == noStoredSize || heightValue == noStoredSize)
    {
        widthValue = getWidth();
        heightValue = getHeight();
    }

    valueChanged (widthValue);

    widthValue.addListener (this);
    heightValue.addListener (this);
}

void VantorAudioProcessorEditor::valueTreeRedirected (juce::ValueTree&)
{
    // Called inside the state setter, under the processor's write lock and
    // before it has made sure the new tree has a "uiState" child: rebind once
    // it has returned.
    triggerAsyncUpdate();
}

void VantorAudioProcessorEditor::handleAsyncUpdate()
{
    bindSizeToState();
}
