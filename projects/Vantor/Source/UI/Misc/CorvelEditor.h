#pragma once

#include "SVGComponents.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vx_dsp/vx_dsp.h>

#include <array>
#include <memory>

/** The front panel: the unit's artwork with live controls laid onto its
    elements. Three sliders, six program buttons choosing among twelve programs
    in two rows, power and full-wet switches, nine lamps and an invisible web
    link over the top-left corner. The link's address is a build setting; a
    build without one has no link at all (the corner is plain panel: normal
    cursor, no tooltip, clicks do nothing).

    The panel neither reads nor writes parameters: its controls are named after
    the parameter IDs (prefix + artwork id) and bound by the editor window. The
    programs go through a hidden combo box named prefix + "Sound"; the program
    buttons only change its selection. From the audio side it polls the
    effect's input clip every 33 ms; the clip lamp holds each clip for 300 ms.

    Message thread only.
*/
class CorvelEditor : public juce::Component,
                     private juce::Timer,
                     public juce::Button::Listener,
                     public juce::ComboBox::Listener
{
public:
    /** The link goes to the address set in the build (VANTOR_WEBSITE_URL). */
    CorvelEditor (const juce::String& prefix, vx::dsp::Corvel<float>& effect);

    /** The link goes to webAddress; an empty one means no link. */
    CorvelEditor (const juce::String& prefix, vx::dsp::Corvel<float>& effect, const juce::String& webAddress);
    ~CorvelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    static constexpr juce::uint32 ledColour = 0xffdf143b;

    // Parts of the panel, for the editor window and for inspection.
    juce::ComboBox& getSoundSelector() const noexcept { return *soundSelector; }
    SVGButton& getProgramButton (int index) const noexcept { return *getProgramButtons()[(size_t)index]; }
    SVGButton& getOnButton() const noexcept { return *onButton; }
    SVGButton& getFullWetButton() const noexcept { return *fullWetButton; }
    SVGSlider& getInputSlider() const noexcept { return *inputSlider; }
    SVGSlider& getReverbSlider() const noexcept { return *reverbSlider; }
    SVGSlider& getOutputSlider() const noexcept { return *outputSlider; }
    juce::HyperlinkButton& getWebLink() const noexcept { return *webLink; }
    juce::Drawable& getArtwork() const noexcept { return *artwork; }
    SVGLed& getProgramLed (int index) const noexcept { return *programLeds[index]; }
    SVGLed& getInputClipLed() const noexcept { return *inputClipLed; }
    SVGLed& getTopRowLed() const noexcept { return *topRowLed; }
    SVGLed& getBottomRowLed() const noexcept { return *bottomRowLed; }

private:
    void timerCallback() override;
    void updateModeLights();
    std::unique_ptr<SVGLed> makeLed (const juce::String& elementName);
    std::array<SVGButton*, 6> getProgramButtons() const noexcept;

    juce::OwnedArray<SVGLed> programLeds;
    std::unique_ptr<SVGLed> inputClipLed;
    std::unique_ptr<SVGLed> topRowLed;
    std::unique_ptr<SVGLed> bottomRowLed;
    vx::dsp::Corvel<float>& effect;
    bool lastClip = false;
    std::uint32_t lastClipOnsets = 0;
    int clipHoldTicksLeft = 0;
    bool clipSuppressed = false;
    std::unique_ptr<SVGSlider> inputSlider;
    std::unique_ptr<SVGSlider> reverbSlider;
    std::unique_ptr<SVGSlider> outputSlider;
    std::unique_ptr<SVGButton> programButton1;
    std::unique_ptr<SVGButton> programButton2;
    std::unique_ptr<SVGButton> programButton3;
    std::unique_ptr<SVGButton> programButton4;
    std::unique_ptr<SVGButton> programButton5;
    std::unique_ptr<SVGButton> programButton6;
    std::unique_ptr<SVGButton> onButton;
    std::unique_ptr<juce::HyperlinkButton> webLink;
    std::unique_ptr<juce::ComboBox> soundSelector;
    std::unique_ptr<SVGButton> fullWetButton;
    std::unique_ptr<juce::Drawable> artwork;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvelEditor)
};
