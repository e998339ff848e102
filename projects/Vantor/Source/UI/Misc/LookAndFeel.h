#pragma once

#include "BinaryDataFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The dark, slightly embossed look of the unit for the framework's widgets:
    bevelled buttons and combo boxes, translucent grey tooltips and value
    bubbles, small title-bar glyphs and inset group panels.

    The editor windows share one instance through a SharedResourcePointer, and
    they install that instance as the framework's default look and feel while it
    lives, so the host window, its dialogs and the tooltip window use it too.
    Every slider carries an instance of its own.

    Message thread only.
*/
class AnalogLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AnalogLookAndFeel();
    ~AnalogLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    juce::Button* createDocumentWindowButton (int buttonType) override;

    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton, juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text, const juce::Justification& position, juce::GroupComponent&) override;

private:
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;
    BinaryDataFonts fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogLookAndFeel)
};

/** The title-bar button made by AnalogLookAndFeel::createDocumentWindowButton:
    a dark glyph on the bevel. */
class AnalogLookAndFeel_DocumentWindowButton : public juce::Button
{
public:
    AnalogLookAndFeel_DocumentWindowButton (const juce::String& name, juce::Colour colour, const juce::Path& normalShape, const juce::Path& toggledShape);
    ~AnalogLookAndFeel_DocumentWindowButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Colour colour;
    juce::Path normalShape;
    juce::Path toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogLookAndFeel_DocumentWindowButton)
};

/** The bevel of buttons, combo boxes and title-bar buttons: lighter edge above,
    darker below, reversed while pressed. */
void drawBevel (juce::Graphics&, juce::Rectangle<int> bounds, bool highlighted, bool pressed);
