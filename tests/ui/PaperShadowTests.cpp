/*
 * Tests a drop shadow that is a component of its own, placed behind a target and following it. The
 * first tests call its free-standing parts directly: the blur, which is compared with a slow and
 * simple version, the cache key text, and the arithmetic of the fade. The later ones put targets
 * in a small component tree that is not on the desktop and check bounds, stacking order,
 * visibility, painted pixels and the number of cached images. One test runs the message loop,
 * because the fade advances by timer; it checks its steps against measured time instead of
 * assuming exact intervals.
 */
#include "UiTestSupport.h"

#include <UI/Misc/PaperShadow.h>

#include <random>
#include <set>

using vantor::test::GuiTest;

namespace
{
/** The blur written the plain way: every pass reads a copy of the line. */
std::vector<int> referenceBlur (std::vector<int> pixels, int w, int h, int radius)
{
    // One pass replaces each value by the mean of itself and its two neighbours, with zero beyond
    // the ends. Adding 1 before dividing by 3 rounds to the nearest integer: a sum of 2 gives 1, a
    // sum of 1 gives 0. Three values of 255 give 766 / 3 = 255, so results stay within a byte.
    auto pass = [] (std::vector<int>& line)
    {
        // Without the copy, pixel i would read the new value of pixel i - 1 and the blur would
        // drift along the line.
        const auto before = line;
        const auto n = (int)line.size();
        for (int i = 0; i < n; ++i)
            line[(size_t)i] = ((i > 0 ? before[(size_t)i - 1] : 0) + before[(size_t)i]
                               + (i + 1 < n ? before[(size_t)i + 1] : 0) + 1)
                              / 3;
    };

    // Rows are finished before columns start. Every pass rounds to integers, so the order is part
    // of the result that the real blur has to match.
    for (int y = 0; y < h; ++y)
    {
        std::vector<int> line (pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
        for (int p = 0; p < 2 * radius; ++p)
            pass (line);
        std::copy (line.begin(), line.end(), pixels.begin() + y * w);
    }

    // Works on the output of the row passes, copying a column out, blurring it and writing it
    // back.
    for (int x = 0; x < w; ++x)
    {
        std::vector<int> column;
        for (int y = 0; y < h; ++y)
            column.push_back (pixels[(size_t)(y * w + x)]);
        for (int p = 0; p < 2 * radius; ++p)
            pass (column);
        for (int y = 0; y < h; ++y)
            pixels[(size_t)(y * w + x)] = column[(size_t)y];
    }

    return pixels;
}

// Takes values in row order, each between 0 and 255 because they are narrowed to a byte.
juce::Image singleChannel (int w, int h, const std::vector<int>& values)
{
    juce::Image image (juce::Image::SingleChannel, w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer (x, y) = (juce::uint8)values[(size_t)(y * w + x)];
    return image;
}

// The inverse of singleChannel: it drops any row padding, so the result compares directly with a
// plain vector.
std::vector<int> valuesOf (const juce::Image& image)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::vector<int> values;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            values.push_back (*data.getPixelPointer (x, y));
    return values;
}

std::vector<int> blurred (int w, int h, const std::vector<int>& values, int radius)
{
    auto image = singleChannel (w, h, values);
    {
        // The blur works in place. The inner scope closes this access to the pixels before
        // valuesOf opens its own.
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        PaperShadow::blurSingleChannelImage (data, radius);
    }
    return valuesOf (image);
}

juce::DropShadow dropShadow (juce::uint32 argb, int radius, juce::Point<int> offset)
{
    return juce::DropShadow (juce::Colour (argb), radius, offset);
}
} // namespace

TEST (PaperShadowBlur, OnePassAveragesThreeNeighboursRoundingAndTreatsTheOutsideAsZero)
{
    // Radius 1 is two passes per direction; a single bright row shows the first step.
    const std::vector<int> row{ 0, 0, 255, 0, 0 };
    // Three equal rows: the row passes treat them alike, and differences between rows come from
    // the column passes alone.
    std::vector<int> image;
    for (int y = 0; y < 3; ++y)
        image.insert (image.end(), row.begin(), row.end());

    const auto result = blurred (5, 3, image, 1);
    // Rows: 0 0 255 0 0 -> 0 85 85 85 0 -> 28 57 85 57 28. Middle column 85 85 85
    // -> 57 85 57 -> 47 66 47.
    EXPECT_EQ (result[2], 47);
    // Index y * 5 + x, here the middle row and the middle column.
    EXPECT_EQ (result[5 + 2], 66);
    EXPECT_EQ (result[10 + 2], 47);
    EXPECT_EQ (result, referenceBlur (image, 5, 3, 1));
}

TEST (PaperShadowBlur, MatchesThePlainBlurOnRandomImagesForSeveralRadii)
{
    // The fixed seed repeats the same images on every run, so a failure can be reproduced.
    std::mt19937 random (42);
    std::uniform_int_distribution<int> value (0, 255);

    // 3 x 3 is the smallest size the blur accepts. At radius 10 there are 20 passes per direction,
    // carrying a value up to 20 pixels, so in the 40 x 23 image the zeros outside the edges reach
    // far into the picture.
    for (auto [w, h, radius] : { std::tuple{ 3, 3, 1 }, std::tuple{ 17, 9, 2 }, std::tuple{ 40, 23, 10 } })
    {
        std::vector<int> image ((size_t)(w * h));
        for (auto& v : image)
            v = value (random);

        EXPECT_EQ (blurred (w, h, image, radius), referenceBlur (image, w, h, radius))
            << w << " x " << h << ", radius " << radius;
    }
}

TEST (PaperShadowBlur, RadiusZeroLeavesTheImageAlone)
{
    const std::vector<int> image{ 1, 2, 3, 4, 5, 6, 7, 8, 255 };
    EXPECT_EQ (blurred (3, 3, image, 0), image);
}

// EXPECT_DEATH runs the statement in a child process and matches the text it prints while dying.
// The second case has radius 0, where there is nothing to blur, so the size check must not depend
// on the radius.
TEST (PaperShadowBlurDeathTest, ImagesOfTwoPixelsOrLessAcrossFailTheCheck)
{
    EXPECT_DEATH (blurred (2, 5, std::vector<int> (10), 1), "width > 2 && height > 2");
    EXPECT_DEATH (blurred (5, 2, std::vector<int> (10), 0), "width > 2 && height > 2");
}

// The fields are width, height, colour in hex, x offset, y offset and radius. The colour has no
// leading zeros, so fully transparent black is "0". The separators keep neighbouring numbers
// apart: without them, sizes 1 x 11 and 11 x 1 would both start with "111".
TEST (PaperShadowCacheKey, IsSizeColourOffsetAndRadiusAsText)
{
    EXPECT_EQ (shadowCacheKey (37, 10, dropShadow (0x33000000, 2, { 0, 2 })), "37|10|33000000|0|2|2");
    EXPECT_EQ (shadowCacheKey (37, 10, dropShadow (0x33000000, 2, { 0, -2 })), "37|10|33000000|0|-2|2");
    EXPECT_EQ (shadowCacheKey (5, 6, dropShadow (0x00000000, 1, { -3, 0 })), "5|6|0|-3|0|1");
    EXPECT_EQ (shadowCacheKey (5, 6, dropShadow (0xffdf143b, 10, { 0, 0 })), "5|6|ffdf143b|0|0|10");
}

// The arguments are elapsed milliseconds and the length in seconds. After 33 ms of 100, 0.33 * 8 =
// 2.64 rounds to 3 eighths, and 66 ms gives 5.28, so 5. Times past the end stay at 1, and a length
// of zero counts as finished at once.
TEST (PaperShadowFade, MovesInEighthsAndShowsThreeStepsAtThirtyThreeMilliseconds)
{
    EXPECT_DOUBLE_EQ (PaperShadow::fadeProgress (0.0, 0.1), 0.0);
    EXPECT_DOUBLE_EQ (PaperShadow::fadeProgress (33.0, 0.1), 3.0 / 8.0);
    EXPECT_DOUBLE_EQ (PaperShadow::fadeProgress (66.0, 0.1), 5.0 / 8.0);
    EXPECT_DOUBLE_EQ (PaperShadow::fadeProgress (100.0, 0.1), 1.0);
    EXPECT_DOUBLE_EQ (PaperShadow::fadeProgress (250.0, 0.1), 1.0);
    EXPECT_DOUBLE_EQ (PaperShadow::fadeProgress (0.0, 0.0), 1.0);
}

TEST (PaperShadowFade, AGlowFadingOutLosesItsAlphaAndKeepsItsShape)
{
    const auto lit = dropShadow (0xffdf143b, 10, {});
    const auto dark = dropShadow (0x00df143b, 10, {});
    // Alpha is rounded to the nearest integer: 255 * 5/8 = 159.4 gives 159, and 255 * 3/8 = 95.6
    // gives 96.
    const int expectedAlpha[] = { 159, 96, 0 };
    const double steps[] = { 3.0 / 8.0, 5.0 / 8.0, 1.0 };

    for (int i = 0; i < 3; ++i)
    {
        const auto s = PaperShadow::blendShadows (lit, dark, steps[i]);
        EXPECT_EQ (s.colour.getAlpha(), expectedAlpha[i]);
        EXPECT_EQ (s.radius, 10);
        EXPECT_EQ (s.offset, juce::Point<int>());
    }
}

TEST (PaperShadowFade, RadiusAndOffsetAreTruncatedBlends)
{
    // The step is the weight of the second shadow. Unlike alpha, these values drop their fraction,
    // so 2.75 becomes 2 where rounding would give 3.
    const auto s = PaperShadow::blendShadows (dropShadow (0x33000000, 2, { 0, 2 }), dropShadow (0x5e000000, 4, { 0, 1 }), 3.0 / 8.0);
    EXPECT_EQ (s.radius, 2);   // 4 * 3/8 + 2 * 5/8 = 2.75
    EXPECT_EQ (s.offset.y, 1); // 1 * 3/8 + 2 * 5/8 = 1.625
}

//==============================================================================
namespace
{
// A plain component paints nothing and so has no silhouette; filling this one makes its shadow
// visible to the pixel tests.
struct WhiteBlock : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
};

class PaperShadowFollowing : public GuiTest
{
protected:
    // Stacks target, sibling and block in that order from back to front, all inside one 200 x 100
    // parent.
    PaperShadowFollowing()
    {
        parent.setBounds (0, 0, 200, 100);
        parent.addAndMakeVisible (target);
        parent.addAndMakeVisible (sibling);
        target.setBounds (20, 30, 37, 10);
        sibling.setBounds (0, 0, 5, 5);
        parent.addAndMakeVisible (block);
        block.setBounds (50, 40, 20, 10);
    }

    juce::Component parent, target, sibling, otherParent;
    WhiteBlock block; // a target with a silhouette
};

// Child indices run from back to front, so an index one below the target's means directly behind
// it, with nothing in between.
int indexIn (juce::Component& parent, juce::Component& child)
{
    return parent.getIndexOfChildComponent (&child);
}
} // namespace

TEST_F (PaperShadowFollowing, SitsDirectlyBehindItsTargetGrownByTheRadiusAndMovedByTheOffset)
{
    PaperShadow shadow (&target, dropShadow (0x33000000, 2, { 0, 2 }));
    auto& c = shadow.asComponent();

    EXPECT_EQ (c.getParentComponent(), &parent);
    // With radius 2 and offset (0, 2), x is 20 - 2 = 18, y is 30 - 2 + 2 = 30, and the size grows
    // by 2 on every side to 41 x 14.
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (18, 30, 41, 14));
    EXPECT_EQ (indexIn (parent, c) + 1, indexIn (parent, target));
    // Both start as true, so the checks below fail unless the call really reports false.
    bool clicks = true, childClicks = true;
    c.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    // No call is made on the shadow here: it has to notice the move by itself.
    target.setBounds (50, 10, 20, 20);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (48, 10, 24, 24));
}

TEST_F (PaperShadowFollowing, FollowsZOrderAndParent)
{
    PaperShadow shadow (&target, dropShadow (0x4c000000, 10, { 0, 6 }));
    auto& c = shadow.asComponent();

    // With the sibling in front first, raising the target must bring the shadow past the sibling
    // as well.
    sibling.toFront (false);
    target.toFront (true);
    EXPECT_EQ (indexIn (parent, target), parent.getNumChildComponents() - 1);
    EXPECT_EQ (indexIn (parent, c) + 1, indexIn (parent, target));

    // Adding the target to another parent takes it out of the first one, and the shadow has to
    // move along.
    otherParent.addAndMakeVisible (target);
    EXPECT_EQ (c.getParentComponent(), &otherParent);
    EXPECT_EQ (indexIn (otherParent, c) + 1, indexIn (otherParent, target));
}

TEST_F (PaperShadowFollowing, IsShownFromTheStartAndHidesAndShowsWithItsTarget)
{
    // Off screen, before any window exists: nothing reports a change, yet the
    // shadow must be there once the window shows.
    PaperShadow shadow (&block, dropShadow (0x80000000, 2, { 0, 2 }));
    auto& c = shadow.asComponent();
    EXPECT_TRUE (c.isVisible());

    // Just below the block only its shadow can be seen.
    auto alphaBelowTheBlock = [this]
    {
        juce::Image image (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        parent.paintEntireComponent (g, false);
        return image.getPixelAt (60, 51).getAlpha();
    };
    EXPECT_GT (alphaBelowTheBlock(), 0x40);

    block.setVisible (false);
    EXPECT_FALSE (c.isVisible());
    EXPECT_EQ (alphaBelowTheBlock(), 0);

    block.setVisible (true);
    EXPECT_TRUE (c.isVisible());
    EXPECT_GT (alphaBelowTheBlock(), 0x40);
}

TEST_F (PaperShadowFollowing, PaintsTheTintedBlurredSilhouetteAndCachesIt)
{
    PaperShadow shadow (&block, dropShadow (0x80000000, 2, { 0, 2 }));
    auto& c = shadow.asComponent();
    // The 20 x 10 block gives a 24 x 14 shadow with the silhouette 2 pixels in from its edges.
    // Radius 2 means four passes, reaching 4 pixels: from (12, 7) that covers columns 8 to 16 and
    // rows 3 to 11, all inside the silhouette.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    }

    // Inside the silhouette the blur leaves full coverage: alpha 0x80 of black.
    EXPECT_EQ (image.getPixelAt (12, 7).getAlpha(), 0x80);
    EXPECT_EQ (image.getPixelAt (12, 7).getBrightness(), 0.0f);
    // At the corner, outside the silhouette, only a trace.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x10);
    EXPECT_EQ (shadow.getNumCachedImages(), 1u);
}

TEST_F (PaperShadowFollowing, TheCacheIsEmptiedWhenAPaintFindsMoreThan120Images)
{
    PaperShadow shadow (&target, dropShadow (0x33000000, 1, { 0, 1 }));
    juce::Image image (juce::Image::ARGB, 400, 100, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    for (int i = 0; i < 121; ++i)
    {
        // Widths 10 to 130 give 121 different keys, so every paint adds an image. The last of them
        // finds exactly 120, which is not yet more than the limit, and raises the count to 121.
        target.setSize (10 + i, 10);
        shadow.asComponent().paintEntireComponent (g, false);
    }
    EXPECT_EQ (shadow.getNumCachedImages(), 121u);

    // Width 5 is not among the earlier sizes. This paint finds 121 images, empties the cache and
    // then stores its own, which leaves one.
    target.setSize (5, 10);
    shadow.asComponent().paintEntireComponent (g, false);
    EXPECT_EQ (shadow.getNumCachedImages(), 1u);
}

TEST_F (PaperShadowFollowing, SetShadowFadesThroughTheMessageLoopInEighthsOfItsLength)
{
    auto now = []
    { return juce::Time::getMillisecondCounterHiRes(); };
    PaperShadow shadow (&target, dropShadow (0xffdf143b, 10, {}));
    // The fade starts somewhere between these two clock readings. Measuring from the later one
    // gives a lower bound for a step's time, and from the earlier one an upper bound.
    const auto beforeStart = now();
    shadow.setShadow (dropShadow (0x00df143b, 10, {}));
    const auto afterStart = now();
    EXPECT_EQ (shadow.getShadow().colour.getAlpha(), 0xff); // nothing changes before the first step

    // Each step the loop shows, with the times that bracket the timer step
    // that made it: after the last look that still saw the one before, and
    // before the look that saw it.
    struct Step
    {
        int alpha;
        double notBeforeMs, notAfterMs;
    };
    std::vector<Step> steps;
    auto lastLook = afterStart;
    int shown = 0xff;
    ASSERT_TRUE (runMessageLoopUntil (
        [&]
        {
            // The clock is read before the shadow, and lastLook advances on every look, changed or
            // not, which keeps the bracket around a step narrow.
            const auto lookedAt = now();
            const auto a = shadow.getShadow().colour.getAlpha();
            if (a != shown)
                steps.push_back ({ a, lastLook - afterStart, lookedAt - beforeStart });
            shown = a;
            lastLook = lookedAt;
            return a == 0;
        }));

    // A step at t ms shows the fade at t / 100 ms rounded to eighths: alpha
    // 255 * (1 - k/8). With the timer's 33 ms that is 159, 96 and 0; a
    // loaded machine steps later, which only moves further along.
    auto alphaAfter = [] (double ms)
    {
        const auto eighths = juce::jlimit (0.0, 8.0, std::round (ms / 100.0 * 8.0));
        return juce::roundToInt (255.0 * (1.0 - eighths / 8.0));
    };
    const std::set<int> eighths{ 223, 191, 159, 128, 96, 64, 32, 0 };
    for (const auto& step : steps)
    {
        SCOPED_TRACE ("alpha " + juce::String (step.alpha) + " seen between " + juce::String (step.notBeforeMs) + " and "
                      + juce::String (step.notAfterMs) + " ms");
        // Alpha falls as time passes, so the earliest possible time gives the highest alpha
        // allowed and the latest gives the lowest. A step seen between 20 and 40 ms may show 191
        // down to 159.
        EXPECT_LE (step.alpha, alphaAfter (step.notBeforeMs));
        EXPECT_GE (step.alpha, alphaAfter (step.notAfterMs));
        EXPECT_EQ (eighths.count (step.alpha), 1u);
    }
    EXPECT_EQ (shadow.getShadow().radius, 10);
    // The fade ends with alpha 0; putting full alpha back shows that red, green and blue came
    // through unchanged.
    EXPECT_EQ (shadow.getShadow().colour.withAlpha ((juce::uint8)0xff).getARGB(), 0xffdf143bu);
}

TEST_F (PaperShadowFollowing, ADeletedTargetLeavesTheShadowInPlaceDrawingNothing)
{
    auto doomed = std::make_unique<juce::Component>();
    parent.addAndMakeVisible (*doomed);
    doomed->setBounds (10, 10, 10, 10);
    PaperShadow shadow (doomed.get(), dropShadow (0x33000000, 2, { 0, 2 }));
    const auto bounds = shadow.asComponent().getBounds();
    // Deletes the target while the shadow still refers to it. The parent does not own its
    // children, so the unique_ptr is what ends its life.
    doomed.reset();

    shadow.updateBounds();
    // The last bounds, (8, 10, 14, 14), must survive an explicit update, since there is no target
    // left to measure.
    EXPECT_EQ (shadow.asComponent().getBounds(), bounds);
    juce::Image image (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    shadow.asComponent().paintEntireComponent (g, false);
    // A paint without a target must stop before it makes a silhouette, so nothing enters the
    // cache.
    EXPECT_EQ (shadow.getNumCachedImages(), 0u);
}
