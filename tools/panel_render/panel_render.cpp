/*
 * Renders a drawing file to a PNG of the requested pixel size through an off-screen JUCE component
 * tree. The input is loaded, parsed, painted into an image and encoded in turn, and a failing step
 * ends the run with exit code 1; a wrong argument count gives 2.
 */
#include <UI/Misc/LookAndFeel.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: panel_render <in.svg> <out.png> <width> <height>\n";
        return 2;
    }

    // Declared first so that it is destroyed last, after the GUI objects below.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::SharedResourcePointer<AnalogLookAndFeel> lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);

    const juce::File input (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const auto width = juce::String (argv[3]).getIntValue();
    const auto height = juce::String (argv[4]).getIntValue();

    juce::MemoryBlock data;
    if (! input.loadFileAsData (data))
    {
        std::cerr << "cannot read " << input.getFullPathName() << "\n";
        return 1;
    }

    auto drawable = juce::Drawable::createFromImageData (data.getData(), data.getSize());
    if (drawable == nullptr)
    {
        std::cerr << "not a drawable: " << input.getFullPathName() << "\n";
        return 1;
    }

    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // Drawn as the panel draws it: a component tree scaled by the drawable's transform.
        juce::Component holder;
        holder.setSize (width, height);
        holder.addAndMakeVisible (*drawable);
        // Keeps the aspect ratio: a 100x50 drawing in a 200x200 image doubles to 200x100, leaving
        // 50 black rows above and below.
        drawable->setTransformToFit (holder.getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
        holder.paintEntireComponent (g, false);
        holder.removeChildComponent (drawable.get());
    }

    // FileOutputStream appends to an existing file, so old contents must go first.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    // Detached before lookAndFeel releases its object on return.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
