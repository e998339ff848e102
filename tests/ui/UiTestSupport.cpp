/*
 * Gives GUI tests a look and feel, a message loop they can turn for a bounded time, component
 * snapshots and SVG parsing.
 */
#include "UiTestSupport.h"

namespace vantor::test
{
GuiTest::GuiTest()
{
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);
}

GuiTest::~GuiTest()
{
    // Runs before the members are destroyed, so the default never points at a look and feel that
    // has been released.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

bool GuiTest::runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

    // The condition is asked before the clock, so one that already holds returns true without
    // turning the loop.
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void GuiTest::runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::Image GuiTest::snapshot (juce::Component& component, float scale)
{
    // Linux's native image type is the software renderer's.
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale)
        .convertedToFormat (juce::Image::ARGB);
}

juce::File GuiTest::saveArtefact (const juce::Image& image, const juce::String& fileName)
{
    const juce::File folder (VANTOR_UI_ARTEFACTS_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (fileName);
    // An output stream opened on an existing file appends to it, so the old image has to go first.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return file;
}

std::unique_ptr<juce::Drawable> parseSvg (const juce::String& svgText)
{
    auto xml = juce::parseXML (svgText);
    // Text that is not well-formed XML gives a null pointer.
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}
} // namespace vantor::test
