#include "CorvelEditor.h"

#include <PanelData.h>
#include <sentry_juce/sentry_juce.h>

#ifndef VANTOR_WEBSITE_URL
    #define VANTOR_WEBSITE_URL ""
#endif

namespace
{
constexpr int clipPollIntervalMs = 33;

// Like a meter's peak hold: a clip lights the lamp fully and keeps it lit this
// long after the last clipping block, however short the clip was.
constexpr int clipHoldMs = 300;
constexpr int clipHoldTicks = (clipHoldMs + clipPollIntervalMs - 1) / clipPollIntervalMs;
constexpr int artworkWidth = 520;
constexpr int artworkHeight = 180;
constexpr float webLinkWidthShare = 0.1596f;
constexpr float webLinkHeightShare = 0.1611f;

const juce::StringArray programNames{ "HALL 1", "HALL 2", "ROOM", "PLATE", "GATE", "REVERSE", "DELAY 1", "DELAY 2", "ECHO 1", "ECHO 2", "COSMIC", "PAN ECHO" };

const juce::String fullWetTooltip = "If enabled, the reverb mix can go to 100% wet - unlike the original hardware "
                                    "unit. This is useful if you want to use the reverb on a send bus.";

/** The embedded artwork is gzip-compressed; this framework's drawable reader
    takes plain SVG, so it is inflated here first. */
std::unique_ptr<juce::Drawable> parseArtwork()
{
    juce::MemoryInputStream compressed (PanelData::main_svg, (size_t)PanelData::main_svgSize, false);
    juce::GZIPDecompressorInputStream inflater (&compressed, false, juce::GZIPDecompressorInputStream::gzipFormat);
    juce::MemoryBlock svg;
    juce::MemoryOutputStream (svg, false).writeFromInputStream (inflater, -1);
    return juce::Drawable::createFromImageData (svg.getData(), svg.getSize());
}
} // namespace

CorvelEditor::CorvelEditor (const juce::String& prefix, vx::dsp::Corvel<float>& effectToWatch)
    : CorvelEditor (prefix, effectToWatch, VANTOR_WEBSITE_URL)
{
}

CorvelEditor::CorvelEditor (const juce::String& prefix, vx::dsp::Corvel<float>& effectToWatch, const juce::String& webAddress)
    : effect (effectToWatch)
{
    auto makeSlider = [this] (const juce::String& name)
    {
        auto slider = std::make_unique<SVGSlider> (name);
        addAndMakeVisible (*slider);
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        return slider;
    };

    inputSlider = makeSlider ("Input");
    reverbSlider = makeSlider ("Reverb");
    outputSlider = makeSlider ("Output");

    auto makeButton = [this] (const juce::String& name)
    {
        auto button = std::make_unique<SVGButton> (name);
        addAndMakeVisible (*button);
        button->setButtonText ({});
        button->addListener (this);
        return button;
    };

    programButton1 = makeButton ("@irBtn1");
    programButton2 = makeButton ("@irBtn2");
    programButton3 = makeButton ("@irBtn3");
    programButton4 = makeButton ("@irBtn4");
    programButton5 = makeButton ("@irBtn5");
    programButton6 = makeButton ("@irBtn6");
    onButton = makeButton ("On");
    // Without an address there is no link: a hidden button is never under the
    // mouse, so the corner keeps the panel's cursor and shows no tooltip.
    webLink = std::make_unique<juce::HyperlinkButton> (juce::String(), juce::URL (webAddress));
    webLink->setTooltip (webAddress);
    addChildComponent (*webLink);
    webLink->setVisible (webAddress.isNotEmpty());

    soundSelector = std::make_unique<juce::ComboBox> ("Sound");
    addAndMakeVisible (*soundSelector);
    for (int i = 0; i < programNames.size(); ++i)
        soundSelector->addItem (programNames[i], i + 1);
    soundSelector->setTextWhenNoChoicesAvailable ("(no choices)");
    soundSelector->addListener (this);
    soundSelector->setBounds (0, -30, 150, 20);

    fullWetButton = std::make_unique<SVGButton> ("FullWet");
    fullWetButton->setTooltip (fullWetTooltip);
    fullWetButton->setButtonText ({});
    fullWetButton->addListener (this);
    addAndMakeVisible (*fullWetButton);

    artwork = parseArtwork();
    VX_ASSERT (artwork != nullptr);

    attachControls (this, *artwork);
    addAndMakeVisible (*artwork, 0);

    setName (prefix);
    prefixControlNames (*artwork, prefix);
    soundSelector->setName (prefix + "Sound");

    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setSize (artworkWidth, artworkHeight);

    onButton->setClickingTogglesState (true);
    fullWetButton->setClickingTogglesState (true);

    for (int k = 1; k <= 6; ++k)
        programLeds.add (makeLed ("irBtn" + juce::String (k) + "LED").release());
    inputClipLed = makeLed ("inputClipLED");
    topRowLed = makeLed ("topRowLED");
    bottomRowLed = makeLed ("bottomRowLED");

    updateModeLights(); // clips from before the panel opened stay unseen
    startTimer (clipPollIntervalMs);

    for (const auto* name : { "Info", "INFO" })
        if (auto* element = findChildByName (artwork.get(), name))
            element->setVisible (false);
}

CorvelEditor::~CorvelEditor()
{
    // Everything inside the artwork's tree goes before the artwork, which would delete it.
    inputSlider.reset();
    reverbSlider.reset();
    outputSlider.reset();
    programButton1.reset();
    programButton2.reset();
    programButton3.reset();
    programButton4.reset();
    programButton5.reset();
    programButton6.reset();
    onButton.reset();
    webLink.reset();
    soundSelector.reset();
    fullWetButton.reset();

    bottomRowLed.reset();
    topRowLed.reset();
    inputClipLed.reset();
    programLeds.clear();

    artwork.reset();
}

std::unique_ptr<SVGLed> CorvelEditor::makeLed (const juce::String& elementName)
{
    // The embedded artwork holds every lamp; a missing one is a broken build.
    auto* element = findChildByName (artwork.get(), elementName);
    VX_ASSERT (element != nullptr);
    return std::make_unique<SVGLed> (*element, juce::Colour (ledColour));
}

std::array<SVGButton*, 6> CorvelEditor::getProgramButtons() const noexcept
{
    return { programButton1.get(), programButton2.get(), programButton3.get(), programButton4.get(), programButton5.get(), programButton6.get() };
}

void CorvelEditor::paint (juce::Graphics&) {}

void CorvelEditor::resized()
{
    webLink->setBounds (0,
                        0,
                        juce::roundToInt ((float)getWidth() * webLinkWidthShare),
                        juce::roundToInt ((float)getHeight() * webLinkHeightShare));

    if (getWidth() > 0 && getHeight() > 0)
        artwork->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

void CorvelEditor::buttonClicked (juce::Button* button)
{
    const auto programButtons = getProgramButtons();

    for (int t = 0; t < (int)programButtons.size(); ++t)
    {
        if (button != programButtons[(size_t)t])
            continue;

        // Before the attachments give the selector a program there is no row yet: start on the top row.
        const auto i = juce::jmax (0, soundSelector->getSelectedItemIndex());
        const auto row = i % 2;
        const auto current = i / 2;
        const auto newRow = t == current ? 1 - row : row;
        soundSelector->setSelectedItemIndex (2 * t + newRow, juce::sendNotificationAsync);
        return;
    }

    if (button == onButton.get())
    {
        updateModeLights();

        for (auto* slider : { inputSlider.get(), reverbSlider.get(), outputSlider.get() })
            slider->setEnabled (onButton->getToggleState());

        for (auto* programButton : programButtons)
            programButton->setEnabled (onButton->getToggleState());
    }
}

void CorvelEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box == soundSelector.get())
        updateModeLights();
}

void CorvelEditor::updateModeLights()
{
    const bool on = onButton->getToggleState();
    const auto i = soundSelector->getSelectedItemIndex();
    const bool hasProgram = i >= 0;

    for (int n = 0; n < programLeds.size(); ++n)
        programLeds[n]->setLit (hasProgram && n == i / 2 && on);

    topRowLed->setLit (hasProgram && i % 2 == 0 && on);
    bottomRowLed->setLit (hasProgram && i % 2 == 1 && on);
    inputClipLed->setLit (false);

    // A lamp lit by clipping that goes on stays dark until the clipping stops
    // and starts again, however many refreshes come meanwhile: only an onset
    // from now on lifts that. Onsets not yet seen belong to before.
    clipSuppressed = clipSuppressed || lastClip;
    lastClipOnsets = effect.clipOnsets.load (std::memory_order_relaxed);
    lastClip = false;
    clipHoldTicksLeft = 0;
}

void CorvelEditor::timerCallback()
{
    // Written by the audio thread; a stale reading only delays the lamp by
    // one tick. A new onset means some block clipped since the last tick, even
    // when none clips now.
    const auto onsets = effect.clipOnsets.load (std::memory_order_relaxed);
    const bool newOnset = onsets != lastClipOnsets;
    lastClipOnsets = onsets;

    // Switched off, the effect processes nothing, and its flag keeps the
    // value of its last block: nothing counts as clipping then, not even an
    // onset in the last block or two the audio thread ran before it saw the
    // switch, and the lamp stays dark.
    const bool on = onButton->getToggleState();
    if (newOnset && on)
        clipSuppressed = false;

    const bool clipped = on && (newOnset || effect.inputClip.load (std::memory_order_relaxed));

    if (clipped && ! clipSuppressed)
        clipHoldTicksLeft = clipHoldTicks;
    else if (clipHoldTicksLeft > 0)
        --clipHoldTicksLeft;

    const bool lit = clipHoldTicksLeft > 0;
    if (lit != lastClip)
    {
        inputClipLed->setLit (lit);
        lastClip = lit;
    }
}
