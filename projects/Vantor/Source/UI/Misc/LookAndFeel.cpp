/*
 * Gives the framework's widgets their dark embossed look. Buttons, combo boxes and title-bar
 * buttons share one bevel routine, whose edge colours swap while pressed. Title-bar glyphs are
 * built as paths of arbitrary size when a window asks for its buttons, then handed to the button
 * object, which scales them to its current height on each paint. Placing those buttons uses up the
 * title bar cell by cell from one end, so the order of the calls decides the order on screen.
 */
#include "LookAndFeel.h"

#include <sentry_juce/sentry_juce.h>

namespace
{
constexpr juce::uint32 upperEdgeColour = 0xff333333;
constexpr juce::uint32 lowerEdgeColour = 0xff141414;
constexpr juce::uint32 faceColour = 0xff1a1a1a;
constexpr juce::uint32 highlightedFaceColour = 0xff202020;
constexpr juce::uint32 titleBarGlyphColour = 0xff4d4d4d;

// The unit square is only a convenient scale, since paintButton fits the path to the button. What
// survives is the proportion: strokes a quarter as thick as a full-length line.
juce::Path unitLines (std::initializer_list<juce::Line<float>> lines)
{
    juce::Path p;
    for (const auto& line : lines)
        p.addLineSegment (line, 0.25f);
    return p;
}

juce::Path restoreGlyph()
{
    juce::Path p;
    p.startNewSubPath (45.0f, 100.0f);
    p.lineTo (0.0f, 100.0f);
    p.lineTo (0.0f, 0.0f);
    p.lineTo (100.0f, 0.0f);
    p.lineTo (100.0f, 45.0f);
    // The last two arguments are width and height, so this square spans 45 to 145. The open
    // outline before it stops at 45 on both ends, leaving the corner behind this square undrawn.
    p.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);

    juce::PathStrokeType (30.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (p, p, {}, 1.0f);
    return p;
}

// Cuts a cell off one end of remaining and shrinks remaining to match, so successive calls lay
// cells side by side. With remaining at x 0 to 200 and a cell size of 24, a call from the right
// returns x 176 to 200 and leaves 0 to 176. When less width is left, the cell gets just that, down
// to zero.
juce::Rectangle<int> takeCell (juce::Rectangle<int>& remaining, bool fromLeft, int cellSize, int titleBarY, int titleBarH)
{
    const auto amount = juce::jmin (cellSize, remaining.getWidth());

    if (fromLeft)
    {
        juce::Rectangle<int> cell (remaining.getX(), titleBarY, amount, titleBarH);
        remaining.removeFromLeft (amount);
        return cell;
    }

    juce::Rectangle<int> cell (remaining.getRight() - amount, titleBarY, amount, titleBarH);
    remaining.removeFromRight (amount);
    return cell;
}
} // namespace

// Paints the same rectangle three times: one pixel up, one pixel down, then the face in place. The
// face must come last, as it covers all but a one-pixel strip above and below. For bounds 20 high
// the face fills rows 1 to 18, leaving row 0 to the upper edge and row 19 to the lower. Shrinking
// the bounds by one makes room for the shifted copies.
void drawBevel (juce::Graphics& g, juce::Rectangle<int> bounds, bool highlighted, bool pressed)
{
    const auto face = bounds.reduced (1).toFloat();
    juce::Path p;
    p.addRoundedRectangle (face.getX(), face.getY(), face.getWidth(), face.getHeight(), 0.0f);

    g.setColour (juce::Colour (pressed ? lowerEdgeColour : upperEdgeColour));
    g.fillPath (p, juce::AffineTransform::translation (0.0f, -1.0f));
    g.setColour (juce::Colour (pressed ? upperEdgeColour : lowerEdgeColour));
    g.fillPath (p, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (juce::Colour (highlighted ? highlightedFaceColour : faceColour));
    g.fillPath (p);
}

//==============================================================================
AnalogLookAndFeel::AnalogLookAndFeel()
{
    setColourScheme ({ 0xff242424,    // windowBackground
                       0xff242424,    // widgetBackground
                       0xff242424,    // menuBackground
                       0xff666666,    // outline
                       0xffffffff,    // defaultText
                       0xff242424,    // defaultFill
                       0xffffffff,    // highlightedText
                       0xff404040,    // highlightedFill
                       0xffffffff }); // menuText

    // These must follow setColourScheme, which resets the widget colours from the scheme and would
    // overwrite them.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xcc808080));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xff000000));
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xcc808080));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0x00000000));

    // The tooltip background is translucent.
    tooltipWindow->setOpaque (false);
}

AnalogLookAndFeel::~AnalogLookAndFeel() = default;

juce::Typeface::Ptr AnalogLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return fonts.getTypefaceForFont (font);
}

void AnalogLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    ::drawBevel (g, button.getLocalBounds(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

// The hover test includes child components, because the box's text label is a child lying over it
// and takes the mouse there.
void AnalogLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int, juce::ComboBox& box)
{
    ::drawBevel (g, { 0, 0, width, height }, box.isMouseOver (true), isButtonDown);

    // The arrow sits in a zone 30 pixels wide at the right edge: a box 100 wide gives x0 = 70 and
    // an arrow from 73 to 87. Below a width of 30 the zone stays at the left edge instead of going
    // negative.
    const auto x0 = (float)(juce::jmax (width, 30) - 30);
    const auto cy = (float)(height / 2);

    juce::Path arrow;
    arrow.startNewSubPath (x0 + 3.0f, cy - 2.0f);
    arrow.lineTo (x0 + 10.0f, cy + 3.0f);
    arrow.lineTo (x0 + 17.0f, cy - 2.0f);

    const auto alpha = (juce::uint8) (box.isEnabled() ? 0xe6 : 0x33);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId, false).withAlpha (alpha));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void AnalogLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    juce::Path triangle;
    triangle.addTriangle ((float)w, 0.0f, 0.0f, (float)h, (float)w, (float)h);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isMouseOver ? 0x66 : 0x33)));
    g.fillPath (triangle);
}

// Returns a new button that the calling window takes over and deletes. Only the maximise button
// gets a different second shape; its toggle state, set by the window when full screen, selects it.
// The type must be exactly one of the three flags, as a combination matches no branch and yields
// null.
juce::Button* AnalogLookAndFeel::createDocumentWindowButton (int buttonType)
{
    const juce::Colour colour (titleBarGlyphColour);

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        const auto shape = unitLines ({ { 0.0f, 0.5f, 1.0f, 0.5f } });
        return new AnalogLookAndFeel_DocumentWindowButton ("minimise", colour, shape, shape);
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        const auto shape = unitLines ({ { 0.5f, 0.0f, 0.5f, 1.0f }, { 0.0f, 0.5f, 1.0f, 0.5f } });
        return new AnalogLookAndFeel_DocumentWindowButton ("maximise", colour, shape, restoreGlyph());
    }

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        const auto shape = unitLines ({ { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 1.0f } });
        return new AnalogLookAndFeel_DocumentWindowButton ("close", colour, shape, shape);
    }

    VX_ASSERT (false);
    return nullptr;
}

// Handles null for a button the window doesn't have: it takes no cell, so the next one moves up.
// In a bar 200 wide and 24 high at the origin, with buttons on the right, close gets x 176 to 200,
// maximise 152 to 176 and minimise 128 to 152, each then reduced by 3 pixels per side.
void AnalogLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton, juce::Button* closeButton, bool positionTitleBarButtonsOnLeft)
{
    juce::Rectangle<int> remaining (titleBarX, titleBarY, titleBarW, titleBarH);
    const auto cellSize = titleBarH - juce::jmax (0, titleBarY);

    auto place = [&] (juce::Button* button)
    {
        if (button == nullptr)
            return;

        const auto cell = takeCell (remaining, positionTitleBarButtonsOnLeft, cellSize, titleBarY, titleBarH);
        button->setBounds (cell.reduced (3));
    };

    // Close goes first in both layouts and so ends up outermost.
    place (closeButton);

    if (positionTitleBarButtonsOnLeft)
    {
        place (minimiseButton);
        place (maximiseButton);
    }
    else
    {
        place (maximiseButton);
        place (minimiseButton);
    }
}

void AnalogLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text, const juce::Justification& position, juce::GroupComponent&)
{
    // Shrinks with every strip taken off, so the translucent fill doesn't darken the two edge
    // lines and the caption stays between them.
    juce::Rectangle<int> r (0, 0, width, height);

    g.setColour (juce::Colour (0xff222222));
    g.fillRect (r.removeFromTop (2));
    g.setColour (juce::Colour (0xff404040));
    g.fillRect (r.removeFromBottom (2));
    g.setColour (juce::Colour (0x3d000000));
    g.fillRect (r);

    g.setFont (juce::Font (25.0f, juce::Font::plain));
    g.setColour (juce::Colours::white);

    const auto horizontal = position.getOnlyHorizontalFlags();
    constexpr auto quarterTurn = juce::MathConstants<float>::halfPi;

    auto drawCaption = [&] (juce::Rectangle<int> area)
    { g.drawFittedText (text, area, juce::Justification::centred, 1, 1.0f); };

    if (horizontal == juce::Justification::horizontallyCentred)
    {
        drawCaption (r.removeFromTop (40));
    }
    else if (horizontal == juce::Justification::left)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::rotation (-quarterTurn));
        // The area is turned the opposite way to the context, so the two cancel and the text lands
        // on the strip. In a panel 200 high the strip x 0 to 40, y 2 to 198 becomes, up to
        // rounding, x -198 to -2, y 0 to 40: wide enough for a line of text, which then reads
        // upwards.
        drawCaption (r.removeFromLeft (40).transformedBy (juce::AffineTransform::rotation (quarterTurn)));
    }
    else if (horizontal == juce::Justification::right)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::rotation (quarterTurn));
        drawCaption (r.removeFromRight (40).transformedBy (juce::AffineTransform::rotation (-quarterTurn)));
    }
    else
    {
        VX_ASSERT (false);
    }
}

//==============================================================================
AnalogLookAndFeel_DocumentWindowButton::AnalogLookAndFeel_DocumentWindowButton (const juce::String& name,
                                                                                juce::Colour c,
                                                                                const juce::Path& normal,
                                                                                const juce::Path& toggled)
    : juce::Button (name)
    , colour (c)
    , normalShape (normal)
    , toggledShape (toggled)
{
}

AnalogLookAndFeel_DocumentWindowButton::~AnalogLookAndFeel_DocumentWindowButton() = default;

void AnalogLookAndFeel_DocumentWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    ::drawBevel (g, getLocalBounds(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    const auto h = getHeight();
    // A square of the button's height, centred across its width and reduced by 30 percent per
    // side. For a button of 18 by 18 that leaves 7.2 by 7.2; the minimise line, four times as long
    // as thick, becomes 7.2 by 1.8 because the scaling keeps proportions.
    const auto target = juce::Rectangle<float> ((float)((getWidth() - h) / 2), 0.0f, (float)h, (float)h)
                            .reduced (0.3f * (float)h);

    g.setColour (colour);
    g.fillPath (shape, shape.getTransformToScaleToFit (target, true, juce::Justification::centred));
}
