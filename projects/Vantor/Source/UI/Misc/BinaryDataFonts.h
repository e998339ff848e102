#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

/** The typefaces made from the font files embedded in the program.

    Filled once from the embedded resources when constructed, read-only after.
    A font whose family list names an embedded typeface is drawn with it; a
    font asking for one of the framework's generic families goes to embedded
    files named after that family (e.g. "sans-regular.ttf"), if there are any;
    everything else goes to the platform's fonts.

    Message thread only.
*/
class BinaryDataFonts
{
public:
    BinaryDataFonts();

    /** The typeface to draw the font with; never null (the platform's typeface
        when no embedded one fits). */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font);

private:
    /** Key: the resource's file name without extension, in lower case. */
    std::map<juce::String, juce::Typeface::Ptr> typefaces;
};

/** The registry keys to try for a generic family word ("sans", "serif",
    "mono") in the given style, in the order they are tried. */
juce::StringArray candidateNames (const juce::String& familyWord, bool bold, bool italic);
