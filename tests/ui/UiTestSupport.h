#pragma once

#include <UI/Misc/LookAndFeel.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor::test
{
/** The framework's GUI side for a test: message manager, and the shared look
    and feel installed as the default, as the editor window does, so that text
    in the artwork uses the embedded face. */
class GuiTest : public ::testing::Test
{
protected:
    GuiTest();
    ~GuiTest() override;

    /** Runs the message loop until done() or the time-out; returns done(). */
    static bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 2000);

    /** Runs the message loop for a while (for posted calls and 0 ms timers). */
    static void runMessageLoopFor (int milliseconds);

    /** A software image of the component, at the given scale. */
    static juce::Image snapshot (juce::Component& component, float scale = 1.0f);

    /** Writes the image as a PNG into the suite's artefact folder. */
    static juce::File saveArtefact (const juce::Image& image, const juce::String& fileName);

private:
    juce::ScopedJuceInitialiser_GUI gui;

protected:
    juce::SharedResourcePointer<AnalogLookAndFeel> lookAndFeel;
};

/** Parses an SVG document given as text. */
std::unique_ptr<juce::Drawable> parseSvg (const juce::String& svgText);
} // namespace vantor::test
