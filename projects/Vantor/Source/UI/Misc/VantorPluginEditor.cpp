#include "VantorPluginEditor.h"

#include <DSP/VantorPluginProcessor.h>

#include <limits>
#include <optional>

namespace
{
constexpr int designWidth = 1040;
constexpr int designHeight = 360;

/** A stored width or height in pixels, or nothing when the value holds none:
    missing, the -1 of a fresh state, not a number, not positive, or past what
    an int holds. Numbers kept as text count, converted as they always were. */
std::optional<int> storedPixels (const juce::var& value)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isString()))
        return {};

    const auto pixels = static_cast<double> (value);

    if (! (pixels >= 1.0 && pixels <= static_cast<double> (std::numeric_limits<int>::max())))
        return {};

    return static_cast<int> (pixels);
}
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
    // The framework's own constrainer knows no displays: one that also keeps
    // the window on its display takes over its limits and ratio.
    sizeConstrainer.takeLimitsFrom (*getConstrainer());
    setConstrainer (&sizeConstrainer);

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
    const auto width = storedPixels (widthValue.getValue());
    const auto height = storedPixels (heightValue.getValue());
    const juce::Point<int> sizeBefore (getWidth(), getHeight());

    if (width.has_value() && height.has_value())
    {
        // Corrected before anything is applied, where the editor is: one
        // resize, never a stored size past the limits, and the window keeps
        // the editor where it put it. The stored size is its own previous
        // one, so that one off the ratio keeps its width whatever the
        // editor's size was.
        auto bounds = getBounds().withSize (*width, *height);
        const auto stored = bounds;
        const auto area = getParentComponent() != nullptr ? getParentComponent()->getLocalBounds() : bounds;
        getConstrainer()->checkBounds (bounds, stored, area, false, false, false, false);
        setSize (bounds.getWidth(), bounds.getHeight());
    }

    // The size as applied: a corrected one is stored in its corrected form,
    // and one that was no size gives way to the current one. An unchanged
    // value notifies nobody.
    widthValue = getWidth();
    heightValue = getHeight();

    // After the user's own resizes the stored size is the current one, so
    // only a size from elsewhere gets here changed.
    if (juce::Point<int> (getWidth(), getHeight()) != sizeBefore && onStoredSizeApplied != nullptr)
        onStoredSizeApplied();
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
