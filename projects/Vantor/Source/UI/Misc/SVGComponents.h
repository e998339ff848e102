#pragma once

#include "LookAndFeel.h"
#include "PaperShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The panel's drop shadows, one table: the pressed pair, then the pair for
    everything at rest. */
inline const std::array<juce::DropShadow, 4> dropShadows{
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8)0x00), 1, { 0, 0 }),
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8)0x5e), 4, { 0, 1 }),
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8)0x33), 2, { 0, 2 }),
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8)0x4c), 10, { 0, 6 }),
};
inline const juce::DropShadow& pressedNearDropShadow = dropShadows[0];
inline const juce::DropShadow& pressedFarDropShadow = dropShadows[1];
inline const juce::DropShadow& nearDropShadow = dropShadows[2];
inline const juce::DropShadow& farDropShadow = dropShadows[3];

/** The first component below parent (depth first, in child order; parent itself
    not tested) whose name is exactly name, or nullptr. */
juce::Component* findChildByName (juce::Component* parent, const juce::String& name);

/** As findChildByName, but only a juce::Drawable counts as a match. */
juce::Drawable* findDrawableByName (juce::Component* parent, const juce::String& name);

/** Moves every SVGSlider, then every SVGLabel, then every SVGButton of the tree
    onto the artwork element named like it (its name without "@", trimmed). */
void attachControls (juce::Component* tree, juce::Component& artwork);

/** Puts prefix in front of the name of every control inside the artwork whose
    name does not start with "@". */
void prefixControlNames (juce::Component& artwork, const juce::String& prefix);

//==============================================================================
/** A slider that moves the artwork's "thumb" along its "track". It draws
    nothing itself; its sensitive span is inset by half a thumb at each end so
    that the mouse and the thumb's centre agree.

    Message thread only. It must be attached before its value changes.
*/
class SVGSlider : public juce::Slider,
                  private juce::Slider::Listener,
                  private juce::AsyncUpdater,
                  private AnalogLookAndFeel
{
public:
    explicit SVGSlider (const juce::String& componentName);
    ~SVGSlider() override;

    /** Sits the slider on the artwork element of that name (see attachControls). */
    void attach (juce::Component& artwork, const juce::String& elementName);

    void paint (juce::Graphics&) override;

    using juce::Slider::findColour;
    using juce::Slider::isColourSpecified;
    using juce::Slider::removeColour;
    using juce::Slider::setColour;

    juce::Component* getThumb() const noexcept { return thumb.get(); }

private:
    void sliderValueChanged (juce::Slider*) override;
    void handleAsyncUpdate() override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    juce::WeakReference<juce::Component> thumb;
    std::unique_ptr<PaperShadow> nearShadow;
    std::unique_ptr<PaperShadow> farShadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SVGSlider)
};

//==============================================================================
/** A button that shows its pressed look by fading out the artwork's "normal"
    picture (which lies over "down") and lowering its two shadows. Draws
    nothing itself.

    Message thread only.
*/
class SVGButton : public juce::Button
{
public:
    explicit SVGButton (const juce::String& componentName);
    ~SVGButton() override;

    /** Sits the button in front of the artwork element of that name. */
    void attach (juce::Component& artwork, const juce::String& elementName);

    void visibilityChanged() override;
    void enablementChanged() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Component* getNormal() const noexcept { return normal.get(); }
    juce::Component* getButtonRoot() const noexcept { return btnRoot.get(); }
    PaperShadow* getNearShadow() const noexcept { return nearShadow.get(); }
    PaperShadow* getFarShadow() const noexcept { return farShadow.get(); }

private:
    juce::WeakReference<juce::Component> normal;
    juce::WeakReference<juce::Component> down;
    juce::WeakReference<juce::Component> btnRoot;
    std::unique_ptr<PaperShadow> nearShadow;
    std::unique_ptr<PaperShadow> farShadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SVGButton)
};

//==============================================================================
/** A label that takes the place of an artwork text element, with its text,
    colour, font and justification. */
class SVGLabel : public juce::Label
{
public:
    using juce::Label::Label;

    void attach (juce::Component& artwork, const juce::String& elementName);
};

//==============================================================================
/** A lamp of the artwork: switches the element's "on" and "off" pictures with
    100 ms fades and a coloured glow around it while lit.

    Message thread only; the element must outlive the lamp or be deleted with
    the artwork after it.
*/
class SVGLed
{
public:
    SVGLed (juce::Component& element, juce::Colour colour);

    void setLit (bool lit);

    juce::Component* getOn() const noexcept { return on.get(); }
    juce::Component* getOff() const noexcept { return off.get(); }
    PaperShadow& getGlow() const noexcept { return *glow; }

private:
    juce::WeakReference<juce::Component> on;
    juce::WeakReference<juce::Component> off;
    std::unique_ptr<PaperShadow> underShadow1;
    std::unique_ptr<PaperShadow> underShadow2;
    juce::DropShadow glowShadow;
    std::unique_ptr<PaperShadow> glow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SVGLed)
};
