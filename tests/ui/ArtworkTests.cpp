// The embedded front-panel artwork as a user sees it at the design size of
// 1040 x 360: legends large enough and with enough contrast to read, a lit
// clip lamp that leaves the Input thumb alone, screws clear of the window's
// corner grip. Drawn headless with the software renderer and the embedded face.

#include "UiTestSupport.h"

#include <NullProcessor.h>
#include <PanelData.h>
#include <UI/Misc/SVGComponents.h>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace
{
constexpr int designWidth = 1040;
constexpr int designHeight = 360;
constexpr float minimumCapHeightPixels = 7.0f;
// WCAG 2 contrast ratio for normal text.
constexpr double minimumContrast = 4.5;
// Long enough for the lamps' fades on a loaded machine.
constexpr int fadeTimeoutMs = 5000;

double linearChannel (juce::uint8 value)
{
    const auto v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}

double relativeLuminance (juce::Colour c)
{
    return 0.2126 * linearChannel (c.getRed()) + 0.7152 * linearChannel (c.getGreen()) + 0.0722 * linearChannel (c.getBlue());
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a);
    const auto lb = relativeLuminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

void collectTexts (juce::Component& parent, std::vector<juce::DrawableText*>& texts)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible())
            continue; // hidden in the artwork ("INFO") or by the panel

        if (auto* text = dynamic_cast<juce::DrawableText*> (child))
            texts.push_back (text);

        collectTexts (*child, texts);
    }
}

/** The embedded artwork, parsed as the panel parses it and fitted to a holder
    of the design size. */
class EmbeddedArtwork : public vantor::test::GuiTest
{
protected:
    EmbeddedArtwork()
    {
        juce::MemoryInputStream compressed (PanelData::main_svg, (size_t)PanelData::main_svgSize, false);
        juce::GZIPDecompressorInputStream inflater (&compressed, false, juce::GZIPDecompressorInputStream::gzipFormat);
        juce::MemoryBlock svg;
        juce::MemoryOutputStream (svg, false).writeFromInputStream (inflater, -1);
        artwork = juce::Drawable::createFromImageData (svg.getData(), svg.getSize());

        holder.setSize (designWidth, designHeight);
        holder.addAndMakeVisible (*artwork);
        fitArtwork();
    }

    ~EmbeddedArtwork() override { holder.removeChildComponent (artwork.get()); }

    void fitArtwork() { artwork->setTransformToFit (holder.getLocalBounds().toFloat(), juce::RectanglePlacement::centred); }

    juce::Image render (juce::Rectangle<int> clip = {})
    {
        juce::Image image (juce::Image::ARGB, holder.getWidth(), holder.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);

        if (! clip.isEmpty())
            g.reduceClipRegion (clip);

        holder.paintEntireComponent (g, false);
        return image;
    }

    /** The area of a component of the artwork in the holder's pixels. */
    juce::Rectangle<float> areaInHolder (juce::Component& c, juce::Rectangle<float> local) const
    {
        return holder.getLocalArea (&c, local);
    }

    juce::Component& element (const juce::String& name)
    {
        auto* found = findChildByName (artwork.get(), name);
        if (found == nullptr)
            throw std::runtime_error ("the artwork has no element " + name.toStdString());
        return *found;
    }

    juce::Component holder;
    std::unique_ptr<juce::Drawable> artwork;
};

/** Cap height of a legend's face as it is drawn, in the holder's pixels: the
    ink height of "H" set like the legend. */
float capHeightInPixels (juce::DrawableText& text, juce::Component& holder)
{
    juce::DrawableText probe;
    probe.setFont (text.getFont(), true);
    probe.setText ("H");
    probe.setJustification (text.getJustification());
    probe.setBoundingBox (text.getBoundingBox());
    const auto ink = probe.getOutlineAsPath().getBounds(); // in the legend's own coordinates
    return holder.getLocalArea (&text, juce::Rectangle<float> (0.0f, 0.0f, 1.0f, ink.getHeight())).getHeight();
}

struct LegendFigures
{
    juce::String text;
    float capHeight = 0.0f;
    double contrast = 0.0;
    int inkPixels = 0;
};

TEST_F (EmbeddedArtwork, EveryLegendIsAtLeastSevenPixelsHighWithFourAndAHalfToOneContrastAtTheDesignSize)
{
    std::vector<juce::DrawableText*> legends;
    collectTexts (*artwork, legends);
    ASSERT_GE (legends.size(), 40u) << "the panel's legends were not found";

    for (auto* legend : legends)
        legend->setVisible (false);
    const auto background = render();

    std::vector<LegendFigures> figures;

    for (auto* legend : legends)
    {
        LegendFigures f;
        f.text = legend->getText();
        f.capHeight = capHeightInPixels (*legend, holder);

        // Drawn alone over its background: a pixel is the legend's ink where
        // the legend covers at least half of it.
        const auto colour = legend->getColour();
        const auto area = areaInHolder (*legend, legend->getLocalBounds().toFloat()).getSmallestIntegerContainer().expanded (2).getIntersection (holder.getLocalBounds());
        legend->setVisible (true);
        const auto drawn = render (area);
        legend->setVisible (false);

        f.contrast = 1.0e9;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto under = background.getPixelAt (x, y);
                const auto over = drawn.getPixelAt (x, y);
                double coverage = 0.0;

                for (auto channel : { &juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue })
                {
                    const auto full = (int)(colour.*channel)() - (int)(under.*channel)();
                    if (std::abs (full) >= 24)
                        coverage = juce::jmax (coverage, ((int)(over.*channel)() - (int)(under.*channel)()) / (double)full);
                }

                if (coverage >= 0.5)
                {
                    ++f.inkPixels;
                    f.contrast = juce::jmin (f.contrast, contrastRatio (colour, under));
                }
            }
        }

        figures.push_back (f);
    }

    const auto smallest = std::min_element (figures.begin(), figures.end(), [] (auto& a, auto& b)
                                            { return a.capHeight < b.capHeight; });
    const auto faintest = std::min_element (figures.begin(), figures.end(), [] (auto& a, auto& b)
                                            { return a.contrast < b.contrast; });
    std::cout << "legends: " << figures.size() << ", smallest cap height " << smallest->capHeight << " px (\"" << smallest->text
              << "\"), lowest contrast " << faintest->contrast << " : 1 (\"" << faintest->text << "\")\n";

    for (const auto& f : figures)
    {
        EXPECT_GE (f.capHeight, minimumCapHeightPixels) << "\"" << f.text << "\"";
        EXPECT_GT (f.inkPixels, 0) << "\"" << f.text << "\" draws nothing that can be seen";
        EXPECT_GE (f.contrast, minimumContrast) << "\"" << f.text << "\"";
    }
}

TEST_F (EmbeddedArtwork, TheLitClipLampGlowsNowhereOnTheInputThumbResting0dB)
{
    SVGSlider input ("Input");
    input.setSliderStyle (juce::Slider::LinearHorizontal);
    input.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    input.attach (*artwork, "Input");
    input.setRange (0.0, 1.0);
    input.setValue (1.0, juce::sendNotificationSync); // the top of the Input range is 0 dB
    auto* thumb = input.getThumb();
    ASSERT_NE (thumb, nullptr);

    SVGLed clip (element ("inputClipLED"), juce::Colour (0xffdf143b));
    const auto glowAlphaIs = [&clip] (juce::uint8 alpha)
    { return [&clip, alpha]
      { return clip.getGlow().getShadow().colour.getAlpha() == alpha; }; };
    ASSERT_TRUE (runMessageLoopUntil (glowAlphaIs (0), fadeTimeoutMs)); // a new lamp fades its glow out
    // Shadows show only on screen; here the glow is shown by hand, as it is there.
    clip.getGlow().asComponent().setVisible (true);
    const auto dark = render();

    clip.setLit (true);
    ASSERT_TRUE (runMessageLoopUntil (glowAlphaIs (0xff), fadeTimeoutMs));
    ASSERT_TRUE (runMessageLoopUntil ([&clip]
                                      { return clip.getOn()->isVisible() && clip.getOn()->getAlpha() == 1.0f; },
                                      fadeTimeoutMs));
    clip.getGlow().asComponent().setVisible (true);
    const auto lit = render();

    // The lit lamp must show, else the comparison below proves nothing.
    const auto lamp = areaInHolder (element ("inputClipLED"), element ("inputClipLED").getLocalBounds().toFloat()).getCentre().roundToInt();
    EXPECT_NE (lit.getPixelAt (lamp.x, lamp.y), dark.getPixelAt (lamp.x, lamp.y));

    // The thumb's face, inside its rounded corners.
    const auto face = areaInHolder (*thumb, thumb->getLocalBounds().toFloat()).getSmallestIntegerContainer().reduced (4);
    int touched = 0;

    for (int y = face.getY(); y < face.getBottom(); ++y)
        for (int x = face.getX(); x < face.getRight(); ++x)
            if (lit.getPixelAt (x, y) != dark.getPixelAt (x, y))
                ++touched;

    EXPECT_EQ (touched, 0) << "of " << face.getWidth() * face.getHeight() << " pixels of the thumb";
}

/** The smallest window that shows the framework's corner grip. */
struct ResizableFrame : juce::AudioProcessorEditor
{
    explicit ResizableFrame (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        setResizable (true, true);
    }
};

TEST_F (EmbeddedArtwork, TheWindowsCornerGripCoversNoScrewAtAnySize)
{
    vx::test::NullProcessor processor;
    ResizableFrame frame (processor);
    auto* screws = findChildByName (artwork.get(), "Screws");
    ASSERT_NE (screws, nullptr);
    ASSERT_EQ (screws->getNumChildComponents(), 4);

    for (auto [w, h] : { std::pair{ 520, 180 }, std::pair{ 1040, 360 }, std::pair{ 2080, 720 } })
    {
        frame.setSize (w, h);
        holder.setSize (w, h);
        fitArtwork();

        juce::Component* grip = nullptr;
        for (auto* child : frame.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                grip = child;
        ASSERT_NE (grip, nullptr);

        for (auto* screw : screws->getChildren())
        {
            const auto area = areaInHolder (*screw, screw->getLocalBounds().toFloat());
            EXPECT_FALSE (area.intersects (grip->getBounds().toFloat()))
                << "at " << w << " x " << h << " the grip " << grip->getBounds().toString() << " covers a screw at " << area.toString();
        }
    }
}
} // namespace
