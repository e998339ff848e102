/*
 * Turns the embedded font files into typefaces once, then answers font requests in three stages.
 * It first compares the requested families and style with the names inside the typefaces, then
 * maps a generic family to keys built from file names, and finally asks the platform.
 */
#include "BinaryDataFonts.h"

#include <PanelData.h>
#include <sentry_juce/sentry_juce.h>

BinaryDataFonts::BinaryDataFonts()
{
    for (int i = 0; i < PanelData::namedResourceListSize; ++i)
    {
        const auto* resourceName = PanelData::namedResourceList[i];
        const juce::File file (PanelData::getNamedResourceOriginalFilename (resourceName));

        // The same resource pack holds the panel's artwork, which is no font.
        if (! file.hasFileExtension ("otf;ttf"))
            continue;

        int size = 0;
        const auto* data = PanelData::getNamedResource (resourceName, size);
        auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
        // clang-format off
        VX_ASSERT (!typeface->getName().isEmpty());
        // clang-format on

        // The first file of a name wins; a later one of the same key is released here.
        typefaces.emplace (file.getFileNameWithoutExtension().toLowerCase(), typeface);
    }
}

juce::Typeface::Ptr BinaryDataFonts::getTypefaceForFont (const juce::Font& font)
{
    // Splits a list such as "First, Second"; trimming matters because the names are compared
    // whole.
    auto families = juce::StringArray::fromTokens (font.getTypefaceName(), ",", "");
    families.trim();
    families.removeEmptyStrings (true);

    // The framework's default style is a placeholder in angle brackets; without them it can equal
    // a real style name.
    const auto wantedStyle = font.getTypefaceStyle().removeCharacters ("<>");

    // Candidates are visited in key order, so with several matches the file name decides, not the
    // position in the family list.
    for (const auto& [key, typeface] : typefaces)
    {
        if (! families.contains (typeface->getName()))
            continue;

        if (typeface->getStyle() == wantedStyle)
            return typeface;

        // A typeface that reports no style name serves a request for the default style.
        if (font.getTypefaceStyle() == juce::Font::getDefaultStyle() && typeface->getStyle().isEmpty())
            return typeface;
    }

    // The whole name is compared, so a generic family inside a comma-separated list is not
    // recognised here.
    const auto& name = font.getTypefaceName();
    juce::String familyWord;

    if (name == juce::Font::getDefaultMonospacedFontName())
        familyWord = "mono";
    else if (name == juce::Font::getDefaultSansSerifFontName())
        familyWord = "sans";
    else if (name == juce::Font::getDefaultSerifFontName())
        familyWord = "serif";

    if (familyWord.isNotEmpty())
    {
        const auto& style = font.getTypefaceStyle();
        // Whole words only: "Bold Italic" sets both flags, while "SemiBold" does not count as
        // bold.
        const bool bold = style.containsWholeWordIgnoreCase ("Bold");
        const bool italic = style.containsWholeWordIgnoreCase ("Italic") || style.containsWholeWordIgnoreCase ("Oblique");

        // A missing bold or italic file does not fall back to the regular one; the platform's
        // typeface is used.
        for (const auto& key : candidateNames (familyWord, bold, italic))
            if (auto found = typefaces.find (key); found != typefaces.end())
                return found->second;
    }

    return juce::Font::getDefaultTypefaceForFont (font);
}

// The word must be lower case, as the stored keys are. Plain "sans" gives "sans", then
// "sans-regular".
juce::StringArray candidateNames (const juce::String& familyWord, bool bold, bool italic)
{
    if (bold && italic)
        return { familyWord + "-bold-italic", familyWord + "-italic-bold" };
    if (bold)
        return { familyWord + "-bold" };
    if (italic)
        return { familyWord + "-italic" };
    return { familyWord, familyWord + "-regular" };
}
