/*
 * Checks that asking for the panel's typeface by name ends at the font embedded in the program,
 * and that the look and feel draws its bevels, buttons, title bar cells and combo box arrow as
 * expected. Faces are compared by glyph shapes rather than by name, against a reference read from
 * the font file in the source tree, so that file must be there when the tests run. Drawing checks
 * paint into a cleared software image and read back single pixels at points where one known colour
 * is expected. The title bar checks compare plain rectangles and need no window on the desktop.
 */
#include "UiTestSupport.h"

#include <UI/Misc/BinaryDataFonts.h>
#include <UI/Misc/LookAndFeel.h>

using vantor::test::GuiTest;

namespace
{
class EmbeddedFonts : public GuiTest
{
protected:
    BinaryDataFonts fonts;

    juce::Typeface::Ptr embeddedFace()
    {
        return fonts.getTypefaceForFont (juce::Font ("Helvetica", "Regular", 12.0f));
    }
};

/** A typeface made straight from the font file that the program embeds. */
juce::Typeface::Ptr faceFromTheFontFile()
{
    // The bytes come straight from disk, bypassing the registry under test; otherwise the
    // reference would be checked against itself.
    juce::MemoryBlock bytes;
    juce::File (VANTOR_SOURCE_DIR "/assets/panel/Helvetica.otf").loadFileAsData (bytes);
    return juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
}

/** The glyphs, advances and outlines a face gives a sample of the panel's
    text: two faces that agree on all of them are the same font file, whatever
    their names say. */
juce::String shapesOf (juce::Typeface& face)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // Fills both arrays in step, so one index pairs a glyph number with its horizontal position.
    face.getGlyphPositions ("HALL 1 PAN ECHO 100% WET -oo dB", glyphs, offsets);

    juce::String shapes;
    for (int i = 0; i < glyphs.size(); ++i)
    {
        juce::Path outline;
        face.getOutlineForGlyph (glyphs[i], outline);
        // Glyph numbers alone could agree between two different fonts; adding the position and the
        // outline makes a line of this text specific to the face.
        shapes << glyphs[i] << "@" << offsets[i] << ":" << outline.toString() << "\n";
    }
    return shapes;
}

// Returns void because GoogleTest's ASSERT macros leave the function with a bare return; a failed
// one ends this helper, not the test that called it.
void expectTheEmbeddedFace (juce::Typeface::Ptr face)
{
    ASSERT_NE (face, nullptr);
    // Built at the first call and kept, so the font file is read and traced once for all the tests
    // in the run.
    static const auto embedded = shapesOf (*faceFromTheFontFile());
    // An empty reference would equal the text of a face that yields no glyphs, and the comparison
    // below would then pass without proving anything.
    ASSERT_TRUE (embedded.isNotEmpty());
    EXPECT_EQ (shapesOf (*face), embedded) << "the face " << face->getName() << " / " << face->getStyle()
                                           << " is not the embedded font file";
}

// One request and its expected outcome: embedded is true when the lookup must return the very
// object that plain "Helvetica" returns, and false when it must return some other face.
struct FontCase
{
    const char* typefaceName;
    const char* style;
    bool embedded;
};
} // namespace

TEST_F (EmbeddedFonts, HelveticaRegularIsTheEmbeddedFontFile)
{
    auto face = embeddedFace();
    expectTheEmbeddedFace (face);
    EXPECT_EQ (face->getName(), "Helvetica");
    EXPECT_EQ (face->getStyle(), "Regular");
}

TEST_F (EmbeddedFonts, FontsNamingHelveticaExactlyGetTheEmbeddedFaceAndOthersThePlatforms)
{
    // The true rows cover a comma-separated list whose first name is not embedded, and spaces
    // around a name. The rows with blank names must still produce a usable face, since the loop
    // asserts that the result is not null.
    const FontCase cases[] = {
        { "Helvetica", "Regular", true },
        { "Arial, Helvetica", "Regular", true },
        { "  Helvetica  ", "Regular", true },
        { "Helvetica", "<Regular>", true }, // the framework's default-style placeholder
        { "helvetica", "Regular", false },  // names are case-sensitive
        { "Helvetica", "Bold", false },     // no embedded bold, and not a generic family
        { "<Sans-Serif>", "Regular", false },
        { ", , ", "Regular", false },
        { "", "Regular", false },
    };

    // This face is first proved to have the shapes of the font file. The loop can then compare
    // pointers, which also requires repeated lookups to share one typeface object instead of
    // creating a new one.
    const auto embedded = embeddedFace();
    expectTheEmbeddedFace (embedded);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("'") + c.typefaceName + "' / " + c.style);
        const auto face = fonts.getTypefaceForFont (juce::Font (c.typefaceName, c.style, 12.0f));
        ASSERT_NE (face, nullptr);
        // Comparing two booleans tests both directions: a false row fails if it does get the
        // embedded face.
        EXPECT_EQ (face.get() == embedded.get(), c.embedded);
    }
}

// The two flags ask for bold and italic. A plain request tries the bare family name before its
// "-regular" key, a styled one has no bare name to fall back on, and bold with italic accepts
// either word order. StringArray equality depends on order, so swapping two candidates fails here.
TEST (CandidateNames, GenericFamiliesTryTheirStyleKeysInOrder)
{
    EXPECT_EQ (candidateNames ("sans", false, false), juce::StringArray ({ "sans", "sans-regular" }));
    EXPECT_EQ (candidateNames ("sans", true, false), juce::StringArray ({ "sans-bold" }));
    EXPECT_EQ (candidateNames ("mono", false, true), juce::StringArray ({ "mono-italic" }));
    EXPECT_EQ (candidateNames ("serif", true, true), juce::StringArray ({ "serif-bold-italic", "serif-italic-bold" }));
}

TEST_F (EmbeddedFonts, TheLookAndFeelAnswersThroughItsRegistry)
{
    // A separate instance rather than the fixture's shared one, so the answer cannot depend on
    // which look and feel is the default.
    AnalogLookAndFeel ownLookAndFeel;
    expectTheEmbeddedFace (ownLookAndFeel.getTypefaceForFont (juce::Font ("Helvetica", "Regular", 10.0f)));
}

TEST_F (EmbeddedFonts, TextSetInHelveticaIsDrawnWithTheEmbeddedFace)
{
    // The framework asks the default look and feel, the shared one here as in the editor.
    expectTheEmbeddedFace (juce::Font ("Helvetica", "Regular", 14.0f).getTypefacePtr());
}

//==============================================================================
namespace
{
juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

juce::Image bevel (int w, int h, bool highlighted, bool pressed)
{
    // Cleared to transparent, so a pixel with zero alpha is one that the bevel did not paint.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    drawBevel (g, { 0, 0, w, h }, highlighted, pressed);
    return image;
}
} // namespace

TEST_F (GuiTest, BevelShowsTheLightEdgeAboveAtRestAndBelowWhenPressed)
{
    struct Case
    {
        bool highlighted, pressed;
        juce::uint32 top, face, bottom;
    };

    // Highlighting changes the face alone, from 1a to 20 in each channel, while pressing swaps the
    // top and bottom edge colours and leaves the face as it was. The four rows cover both flags in
    // every combination.
    const Case cases[] = {
        { false, false, 0xff333333, 0xff1a1a1a, 0xff141414 },
        { true, false, 0xff333333, 0xff202020, 0xff141414 },
        { true, true, 0xff141414, 0xff202020, 0xff333333 },
        { false, true, 0xff141414, 0xff1a1a1a, 0xff333333 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("highlighted ") + (c.highlighted ? "yes" : "no") + ", pressed "
                      + (c.pressed ? "yes" : "no"));
        // In a 20 x 10 image, rows 0, 5 and 9 are the top edge, the face and the bottom edge;
        // column 10 keeps clear of the unpainted sides.
        const auto image = bevel (20, 10, c.highlighted, c.pressed);
        EXPECT_EQ (pixel (image, 10, 0).getARGB(), c.top);
        EXPECT_EQ (pixel (image, 10, 5).getARGB(), c.face);
        EXPECT_EQ (pixel (image, 10, 9).getARGB(), c.bottom);
        // The face is inset one pixel at the sides.
        EXPECT_EQ (pixel (image, 0, 5).getAlpha(), 0);
    }
}

TEST_F (GuiTest, BevelOfTwoPixelsOrLessPaintsNothing)
{
    // The first two sizes are too small in one direction only, so either the width or the height
    // is enough to stop the painting.
    for (auto [w, h] : { std::pair{ 2, 10 }, std::pair{ 10, 2 }, std::pair{ 1, 1 } })
    {
        const auto image = bevel (w, h, true, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ (pixel (image, x, y).getAlpha(), 0) << w << " x " << h << " at " << x << ", " << y;
    }
}

TEST_F (GuiTest, TextButtonsAreDrawnOnTheBevel)
{
    juce::TextButton button ("b");
    button.setLookAndFeel (lookAndFeel);
    button.setBounds (0, 0, 40, 20);
    const auto image = snapshot (button);
    // The first and last rows at mid-width stay clear of the label and carry the edge colours of
    // an unpressed bevel.
    EXPECT_EQ (pixel (image, 20, 0).getARGB(), 0xff333333u);
    EXPECT_EQ (pixel (image, 20, 19).getARGB(), 0xff141414u);
    // The button refers to the look and feel without owning it, so the link is cut before the
    // button is destroyed.
    button.setLookAndFeel (nullptr);
}

namespace
{
// createDocumentWindowButton hands over a new button that the caller must delete; holding the
// three in unique_ptrs frees them at the end of the test.
struct TitleBarButtons
{
    std::unique_ptr<juce::Button> minimise, maximise, close;

    explicit TitleBarButtons (juce::LookAndFeel& lf)
        : minimise (lf.createDocumentWindowButton (juce::DocumentWindow::minimiseButton))
        , maximise (lf.createDocumentWindowButton (juce::DocumentWindow::maximiseButton))
        , close (lf.createDocumentWindowButton (juce::DocumentWindow::closeButton))
    {
    }
};
} // namespace

TEST_F (GuiTest, TitleBarButtonsSitInSquareCellsFromTheOuterEdge)
{
    TitleBarButtons buttons (*lookAndFeel);
    // The last argument keeps the window off the desktop; it serves here merely as an argument to
    // the positioning call.
    juce::DocumentWindow window ("w", juce::Colours::black, juce::DocumentWindow::allButtons, false);

    // The bar spans x 4 to 304. Buttons stand 22 pixels apart, with 3 pixels free at the bar's
    // edges: close ends at 301, so it starts at 301 - 16 = 285, and maximise at 285 - 22 = 263.
    // The height is 26 - 6 = 20.
    lookAndFeel->positionDocumentWindowButtons (window, 4, 4, 300, 26, buttons.minimise.get(), buttons.maximise.get(), buttons.close.get(), false);
    EXPECT_EQ (buttons.close->getBounds(), juce::Rectangle<int> (285, 7, 16, 20));
    EXPECT_EQ (buttons.maximise->getBounds(), juce::Rectangle<int> (263, 7, 16, 20));
    EXPECT_EQ (buttons.minimise->getBounds(), juce::Rectangle<int> (241, 7, 16, 20));

    // From the left the cells start at 7, 29 and 51. Close stays outermost, but minimise now comes
    // before maximise, so this is not a mirror image of the layout on the right.
    lookAndFeel->positionDocumentWindowButtons (window, 4, 4, 300, 26, buttons.minimise.get(), buttons.maximise.get(), buttons.close.get(), true);
    EXPECT_EQ (buttons.close->getBounds(), juce::Rectangle<int> (7, 7, 16, 20));
    EXPECT_EQ (buttons.minimise->getBounds(), juce::Rectangle<int> (29, 7, 16, 20));
    EXPECT_EQ (buttons.maximise->getBounds(), juce::Rectangle<int> (51, 7, 16, 20));

    // Narrower than one cell: the close button takes what is left, the others get nothing.
    lookAndFeel->positionDocumentWindowButtons (window, 0, 0, 15, 26, buttons.minimise.get(), buttons.maximise.get(), buttons.close.get(), false);
    // 15 pixels less the 3 on both sides leave a width of 9.
    EXPECT_EQ (buttons.close->getBounds(), juce::Rectangle<int> (3, 3, 9, 20));
    EXPECT_EQ (buttons.maximise->getWidth(), 0);
    EXPECT_EQ (buttons.minimise->getWidth(), 0);
}

TEST_F (GuiTest, TheMaximiseButtonShowsTheRestoreFrameWhileToggled)
{
    TitleBarButtons buttons (*lookAndFeel);
    auto& maximise = *buttons.maximise;
    maximise.setBounds (0, 0, 40, 40);

    const auto plus = snapshot (maximise);
    // Changes the state without notifying listeners, so the second snapshot differs through
    // drawing alone.
    maximise.setToggleState (true, juce::dontSendNotification);
    const auto frame = snapshot (maximise);

    // The plus crosses the centre; the frame's corner lies where the plus has nothing.
    const juce::Colour glyph (0xff4d4d4d);
    EXPECT_EQ (plus.getPixelAt (20, 20), glyph);
    EXPECT_NE (frame.getPixelAt (20, 20), glyph);
    EXPECT_EQ (buttons.close->getName(), "close");
    EXPECT_EQ (buttons.minimise->getName(), "minimise");
    EXPECT_EQ (maximise.getName(), "maximise");
}

TEST_F (GuiTest, ComboBoxArrowFadesWhenTheBoxOrItsParentIsDisabled)
{
    juce::Component parent;
    juce::ComboBox box;
    parent.addAndMakeVisible (box);
    parent.setBounds (0, 0, 100, 20);
    box.setBounds (0, 0, 100, 20);
    box.setLookAndFeel (lookAndFeel);
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::white);

    // Despite its name this returns a brightness: the arrow is white over a darker face, so fading
    // it lowers the value. In the 100 x 20 box, pixel (80, 12) covers the row that ends at the
    // arrow's point at y = 13.
    auto arrowAlpha = [&]
    {
        juce::Image image (juce::Image::ARGB, 100, 20, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        lookAndFeel->drawComboBox (g, 100, 20, false, 0, 0, 0, 0, box);
        // The arrow's middle point: (x0 + 10, cy + 3) with x0 = 70, cy = 10, drawn over the face.
        return image.getPixelAt (80, 12).getBrightness();
    };

    const auto enabled = arrowAlpha();
    // A component counts as enabled only while its parents are too, so this disables the box
    // without touching its own flag. The parent is enabled again before the box itself is
    // disabled, which keeps the two causes apart.
    parent.setEnabled (false);
    const auto disabledByParent = arrowAlpha();
    parent.setEnabled (true);
    box.setEnabled (false);
    const auto disabled = arrowAlpha();

    EXPECT_GT (enabled, 0.7f);
    EXPECT_LT (disabledByParent, 0.35f);
    EXPECT_FLOAT_EQ (disabled, disabledByParent);
    box.setLookAndFeel (nullptr);
}
