/*
 * Checks that sliders, buttons, lamps and labels find their elements in a parsed SVG drawing by
 * id, take over their place and show their state there. Each fixture test gets a new panel and a
 * newly parsed drawing. Controls are named after element ids and added to the panel, and
 * attachControls() then moves them into the drawing's tree. The assertions read bounds,
 * visibility, alpha, shadows and child order; the images that snapshot() returns are dropped.
 * Fades, shadows and the first thumb placement finish on the message loop, so the tests turn it
 * before they look at those.
 */
#include "UiTestSupport.h"

#include <UI/Misc/SVGComponents.h>

using vantor::test::GuiTest;
using vantor::test::parseSvg;

namespace
{
// Ids such as "track", "thumb", "hole" and "normal" are repeated in several groups, so a part has
// to be looked up inside its own group. "NoThumb" and "NoDown" each lack one part, which the death
// tests rely on.
const char* const testArtwork = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100">
  <rect id="bg" x="0" y="0" width="200" height="100" fill="#202020"/>
  <g id="Sliders">
    <g id="Input">
      <rect id="track" x="10" y="10" width="100" height="20" fill="#000000" fill-opacity="0"/>
      <rect id="slot" x="12" y="19" width="96" height="2" fill="#000000"/>
      <g id="thumb"><rect x="50" y="12" width="11" height="16" fill="#808080"/></g>
    </g>
    <g id="Vertical">
      <rect id="track" x="150" y="10" width="20" height="80" fill="#000000" fill-opacity="0"/>
      <g id="thumb"><rect x="152" y="40" width="16" height="11" fill="#808080"/></g>
    </g>
    <g id="NoThumb">
      <rect id="track" x="10" y="40" width="100" height="20" fill="#000000" fill-opacity="0"/>
    </g>
  </g>
  <g id="Buttons">
    <g id="irBtn3">
      <rect id="hole" x="20" y="60" width="30" height="20" fill="#000000"/>
      <rect id="down" x="21" y="61" width="28" height="18" fill="#404040"/>
      <rect id="normal" x="21" y="60" width="28" height="18" fill="#c0c0c0"/>
    </g>
    <g id="NoDown">
      <rect id="hole" x="60" y="60" width="30" height="20" fill="#000000"/>
      <rect id="normal" x="61" y="60" width="28" height="18" fill="#c0c0c0"/>
    </g>
  </g>
  <g id="LEDs">
    <g id="lamp">
      <circle id="hole" cx="120" cy="70" r="4" fill="#000000"/>
      <circle id="off" cx="120" cy="70" r="3" fill="#400000"/>
      <circle id="on" cx="120" cy="70" r="3" fill="#ff0000"/>
    </g>
  </g>
  <text id="Caption" x="120" y="95" font-family="Helvetica" font-size="8" fill="#ffffff">INPUT</text>
</svg>)";

class ArtworkTest : public GuiTest
{
protected:
    ArtworkTest()
        : artwork (parseSvg (testArtwork))
    {
        // The same size as the viewBox, so SVG units can be read as panel pixels in the hit tests.
        panel.setSize (200, 100);
        panel.setVisible (true);
    }

    // The controls are destroyed while the drawing that holds them is still whole, whatever order
    // the members are declared in.
    ~ArtworkTest() override
    {
        // Attached controls live in the artwork's tree; they go first.
        sliders.clear();
        buttons.clear();
        artwork.reset();
    }

    // The name is the key: attachControls() pairs the slider with the element of that id. With a
    // range of 0 to 1 the value is also the fraction of the thumb's travel, and without a text box
    // the slider's whole area serves the track. The array owns the slider; the panel only shows
    // it.
    SVGSlider& addSlider (const juce::String& name, juce::Slider::SliderStyle style = juce::Slider::LinearHorizontal)
    {
        auto* slider = sliders.add (new SVGSlider (name));
        slider->setSliderStyle (style);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        slider->setRange (0.0, 1.0);
        panel.addAndMakeVisible (slider);
        return *slider;
    }

    // A name may carry a leading "@", as "@irBtn3" does: it still finds the element "irBtn3", but
    // marks the control as one that prefixControlNames() leaves alone.
    SVGButton& addButton (const juce::String& name)
    {
        auto* button = buttons.add (new SVGButton (name));
        panel.addAndMakeVisible (button);
        return *button;
    }

    // The name must exist, since the result is dereferenced unchecked. Of repeated ids the first
    // in depth-first order is returned, so "normal" means the one in "irBtn3", not the one in
    // "NoDown".
    juce::Component& element (const juce::String& name) { return *findChildByName (artwork.get(), name); }

    juce::Component panel;
    std::unique_ptr<juce::Drawable> artwork;
    juce::OwnedArray<SVGSlider> sliders;
    juce::OwnedArray<SVGButton> buttons;
};

// The synchronous notification moves the thumb before this returns, so its bounds can be read on
// the next line.
void setValueNow (juce::Slider& s, double value)
{
    s.setValue (value, juce::sendNotificationSync);
}

// The thumb and the slider share a parent, so subtracting the slider's x gives the centre in the
// slider's own coordinates.
int thumbCentreX (SVGSlider& s)
{
    return s.getThumb()->getBounds().getCentreX() - s.getX();
}
int thumbCentreY (SVGSlider& s)
{
    return s.getThumb()->getBounds().getCentreY() - s.getY();
}
} // namespace

TEST (FindChildByName, SearchesDepthFirstInChildOrderAndSkipsTheParent)
{
    // The tree is root with first and second below it, and deep inside first. Going depth-first
    // reaches deep before second; a breadth-first search would return second.
    juce::Component root ("target"), first, deep ("target"), second ("target"), drawableless ("bg");
    root.addChildComponent (first);
    first.addChildComponent (deep);
    root.addChildComponent (second);

    EXPECT_EQ (findChildByName (&root, "target"), &deep);
    EXPECT_EQ (findChildByName (&root, "TARGET"), nullptr);
    EXPECT_EQ (findChildByName (&root, "missing"), nullptr);
    // The name matches, but none of these components is a Drawable.
    EXPECT_EQ (findDrawableByName (&root, "target"), nullptr);
}

TEST_F (ArtworkTest, FindDrawableByNamePassesOverComponentsOfOtherKinds)
{
    juce::Component impostor ("bg");
    // Index 0 puts the impostor ahead of the real "bg" rectangle, so a search by name alone meets
    // it first.
    artwork->addChildComponent (impostor, 0);

    EXPECT_EQ (findChildByName (artwork.get(), "bg"), &impostor);
    EXPECT_NE (findDrawableByName (artwork.get(), "bg"), nullptr);
    EXPECT_NE (findDrawableByName (artwork.get(), "bg"), (juce::Component*)&impostor);
    artwork->removeChildComponent (&impostor);
}

TEST_F (ArtworkTest, AHorizontalThumbRunsFromHalfAThumbInsideOneEndToHalfAThumbInsideTheOther)
{
    auto& slider = addSlider ("Input");
    attachControls (&panel, *artwork);
    runMessageLoopFor (10); // the first placement of the thumb is posted

    EXPECT_EQ (slider.getParentComponent(), &element ("Input"));
    EXPECT_EQ (slider.getWidth(), 100);
    EXPECT_EQ (slider.getHeight(), 20);

    // Kept to show that moving along the track leaves the other axis alone.
    const auto y = thumbCentreY (slider);
    setValueNow (slider, 0.0);
    EXPECT_EQ (thumbCentreX (slider), 5); // an 11-pixel thumb has halves of 5
    setValueNow (slider, 1.0);
    EXPECT_EQ (thumbCentreX (slider), 95);
    setValueNow (slider, 0.5);
    // The track is 100 wide and the centre travels from 5 to 95, so half way is 5 + 0.5 * 90 = 50.
    EXPECT_EQ (thumbCentreX (slider), 50);
    EXPECT_EQ (thumbCentreY (slider), y);

    // The sensitive span is the thumb centre's travel: 10 pixels shorter than the slider.
    auto& methods = dynamic_cast<juce::Slider::LookAndFeelMethods&> (slider.getLookAndFeel());
    const auto layout = methods.getSliderLayout (slider);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (5, 0, 90, 20));
    EXPECT_TRUE (layout.textBoxBounds.isEmpty());
}

TEST_F (ArtworkTest, AVerticalThumbHasItsMinimumAtTheBottom)
{
    auto& slider = addSlider ("Vertical", juce::Slider::LinearVertical);
    attachControls (&panel, *artwork);
    runMessageLoopFor (10);

    const auto x = thumbCentreX (slider);
    setValueNow (slider, 0.0);
    // The track is 80 high and y grows downwards, so the minimum lies half a thumb above the lower
    // edge, at 75.
    EXPECT_EQ (thumbCentreY (slider), 80 - 5);
    setValueNow (slider, 1.0);
    EXPECT_EQ (thumbCentreY (slider), 5);
    EXPECT_EQ (thumbCentreX (slider), x);
}

TEST_F (ArtworkTest, AttachingLetsClicksThroughTheDrawableGroups)
{
    auto& slider = addSlider ("Input");
    auto& button = addButton ("@irBtn3");
    attachControls (&panel, *artwork);
    panel.addAndMakeVisible (*artwork);

    // (35, 70) lies in the button's hole, which spans 20 to 50 by 60 to 80, and (30, 20) in the
    // "Input" track. Were the drawable groups to take clicks themselves, they would be returned
    // here instead of the controls.
    EXPECT_EQ (panel.getComponentAt (35, 70), &button);
    EXPECT_EQ (panel.getComponentAt (30, 20), &slider);
    panel.removeChildComponent (artwork.get());
}

TEST_F (ArtworkTest, NamesArePrefixedExceptForUnboundControls)
{
    auto& slider = addSlider ("Input");
    auto& program = addButton ("@irBtn3");
    auto& nameless = addButton (" @@ ");
    attachControls (&panel, *artwork);
    // Prefixing has to follow attaching, which needs the plain name to find the element.
    // Afterwards "VantorInput" has the form of the parameter IDs.
    prefixControlNames (*artwork, "Vantor");

    EXPECT_EQ (slider.getName(), "VantorInput");
    EXPECT_EQ (program.getName(), "@irBtn3");
    // An empty id is not attached, so it stays in the panel and keeps its name.
    EXPECT_EQ (nameless.getParentComponent(), &panel);
    EXPECT_EQ (nameless.getName(), " @@ ");
}

TEST_F (ArtworkTest, AButtonSitsOnItsElementAndShowsDownByHidingNormal)
{
    auto& button = addButton ("@irBtn3");
    attachControls (&panel, *artwork);

    auto& root = element ("irBtn3");
    auto& normal = element ("normal");
    // Unlike a slider, which becomes a child of its element, a button becomes its element's
    // sibling with the same bounds.
    EXPECT_EQ (button.getParentComponent(), root.getParentComponent());
    EXPECT_EQ (button.getBounds(), root.getBounds());

    button.setState (juce::Button::buttonDown);
    // The picture is checked after a paint, and the snapshot is taken to cause one.
    snapshot (*artwork);
    EXPECT_FALSE (normal.isVisible());
    // The shadows move to their pressed values over time; equality with the end value means that
    // the transition is over.
    ASSERT_TRUE (runMessageLoopUntil (
        [&]
        { return button.getNearShadow()->getShadow().colour == pressedNearDropShadow.colour; }));
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return button.getFarShadow()->getShadow().radius == pressedFarDropShadow.radius; }));

    button.setState (juce::Button::buttonNormal);
    snapshot (*artwork);
    EXPECT_TRUE (normal.isVisible());
    // The normal picture is visible at once, but its alpha may still be rising to 1.
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return normal.getAlpha() == 1.0f; }));
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return button.getFarShadow()->getShadow().radius == farDropShadow.radius; }));
}

TEST_F (ArtworkTest, AToggleButtonStaysDownWhileOn)
{
    auto& button = addButton ("@irBtn3");
    button.setClickingTogglesState (true);
    attachControls (&panel, *artwork);
    auto& normal = element ("normal");

    // No listener is told, so the look has to follow from the toggle state itself at the next
    // paint.
    button.setToggleState (true, juce::dontSendNotification);
    snapshot (*artwork);
    EXPECT_FALSE (normal.isVisible());

    button.setToggleState (false, juce::dontSendNotification);
    snapshot (*artwork);
    EXPECT_TRUE (normal.isVisible());
}

TEST_F (ArtworkTest, HidingAButtonHidesItsElementAndDisablingItDropsThePointingHand)
{
    auto& button = addButton ("@irBtn3");
    attachControls (&panel, *artwork);

    button.setVisible (false);
    EXPECT_FALSE (element ("irBtn3").isVisible());
    button.setVisible (true);
    EXPECT_TRUE (element ("irBtn3").isVisible());

    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    button.setEnabled (false);
    // A default-constructed cursor is the normal arrow.
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor());
    button.setEnabled (true);
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_F (ArtworkTest, ANewLampShowsOffAndLightingItTwiceFadesOnce)
{
    SVGLed lamp (element ("lamp"), juce::Colour (0xffdf143b));
    EXPECT_FALSE (lamp.getOn()->isVisible());
    EXPECT_TRUE (lamp.getOff()->isVisible());
    auto& parent = *lamp.getOn()->getParentComponent();
    // The "on" picture sits directly above the "off" picture in the child order.
    EXPECT_EQ (parent.getIndexOfChildComponent (lamp.getOff()) + 1, parent.getIndexOfChildComponent (lamp.getOn()));

    // Visibility switches within the call; the alpha and the glow catch up on the message loop.
    lamp.setLit (true);
    EXPECT_TRUE (lamp.getOn()->isVisible());
    EXPECT_FALSE (lamp.getOff()->isVisible());
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return lamp.getOn()->getAlpha() == 1.0f; }));
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return lamp.getGlow().getShadow().colour.getAlpha() == 0xff; }));

    // Setting the state it already has must not start the fade again: no animation is running and
    // the alpha is still full.
    lamp.setLit (true);
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating (lamp.getOn()));
    EXPECT_EQ (lamp.getOn()->getAlpha(), 1.0f);

    lamp.setLit (false);
    // Going out has no fade of the picture: it is hidden at once, and the glow alone dies away.
    EXPECT_FALSE (lamp.getOn()->isVisible());
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return lamp.getGlow().getShadow().colour.getAlpha() == 0; }));
}

TEST_F (ArtworkTest, ALabelTakesThePlaceAndTextOfItsElement)
{
    auto& caption = element ("Caption");
    SVGLabel label ("Caption");
    label.attach (*artwork, "Caption");
    EXPECT_EQ (label.getText(), "INPUT");
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_FALSE (caption.isVisible());
    auto& parent = *label.getParentComponent();
    // The label takes the child index just below the hidden text, so it keeps the text's place in
    // the drawing order.
    EXPECT_EQ (parent.getIndexOfChildComponent (&label) + 1, parent.getIndexOfChildComponent (&caption));
    parent.removeChildComponent (&label);
}

using ArtworkDeathTest = ArtworkTest;

TEST_F (ArtworkDeathTest, MissingElementsStopThePanelBeingBuilt)
{
    // Each statement runs in a child process, so the slider added here is not in the panel for the
    // next two cases. The expected text names the condition that failed, which tells a missing
    // part from a missing element.
    EXPECT_DEATH (
        {
            addSlider ("NoThumb");
            attachControls (&panel, *artwork);
        },
        "Failed Assertion 'thumb'");
    EXPECT_DEATH (
        {
            addButton ("NoDown");
            attachControls (&panel, *artwork);
        },
        "Failed Assertion 'down'");
    // No element has this id at all, as opposed to an element that lacks a part.
    EXPECT_DEATH (
        {
            addButton ("Nowhere");
            attachControls (&panel, *artwork);
        },
        "Failed Assertion 'false'");
}
