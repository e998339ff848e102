/*
 * Draws a soft shadow for another component from a sibling placed directly behind it. As a
 * listener on the target, it follows the target's position, stacking, visibility and parent.
 * Painting takes a blurred silhouette of the target from a cache, rendering it on a miss, and
 * tints it with the shadow colour. A new shadow is faded in by a timer that rewrites the current
 * shadow step by step, and both the bounds and the cache key derive from that value.
 */
#include "PaperShadow.h"

#include <sentry_juce/sentry_juce.h>

#include <cmath>

namespace
{
constexpr size_t maxCachedImages = 120;
constexpr double fadeSeconds = 0.1;
constexpr int fadeTimerIntervalMs = 33;
// Rounding the fade to eighths limits it to nine different shadows, and so limits how many images
// it renders and caches.
constexpr double fadeSteps = 8.0;

/** One 3-tap box-filter pass over n values spaced by stride; a neighbour
    outside the line counts as 0. */
void boxFilterPass (juce::uint8* line, int n, int stride)
{
    // The filter works in place, so left keeps the unfiltered value of the pixel just overwritten.
    // The values 0, 255, 0 become 85, 85, 85; adding 1 before dividing by 3 rounds to nearest, and
    // the largest sum still gives 255.
    int left = 0;

    for (int i = 0; i < n; ++i)
    {
        auto* pixel = line + i * stride;
        const int centre = *pixel;
        const int right = i + 1 < n ? pixel[stride] : 0;
        *pixel = (juce::uint8) ((left + centre + right + 1) / 3);
        left = centre;
    }
}
} // namespace

// The separators keep sizes such as 12 by 3 and 1 by 23 apart. A 200 by 100 target with colour
// 80000000, offset 0, 2 and radius 8 gives "200|100|80000000|0|2|8".
std::string shadowCacheKey (int width, int height, const juce::DropShadow& s)
{
    const auto key = juce::String (width) + "|" + juce::String (height) + "|"
                     + juce::String::toHexString (s.colour.getARGB()) + "|" + juce::String (s.offset.x) + "|"
                     + juce::String (s.offset.y) + "|" + juce::String (s.radius);
    return key.toStdString();
}

juce::Image renderShadowImage (juce::Component& target, const juce::DropShadow& s)
{
    const auto r = s.radius;
    // The margin of one radius per side matches the bounds set in updateBounds, so paint can draw
    // the image at 0, 0 unscaled.
    juce::Image image (juce::Image::SingleChannel, target.getWidth() + 2 * r, target.getHeight() + 2 * r, true, juce::SoftwareImageType());

    const auto silhouette = target.createComponentSnapshot (target.getLocalBounds(), true, 1.0f)
                                .convertedToFormat (juce::Image::SingleChannel);
    {
        juce::Graphics g (image);
        g.drawImageAt (silhouette, r, r);
    }

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    PaperShadow::blurSingleChannelImage (pixels, r);
    return image;
}

//==============================================================================
PaperShadow::PaperShadow (juce::Component* targetComponent, const juce::DropShadow& initialShadow)
    : target (targetComponent)
    , shadow (initialShadow)
{
    target->addComponentListener (this);
    setVisible (true);

    // A target without a parent is picked up later, in componentParentHierarchyChanged. Joining
    // the parent comes before updateBounds, which does nothing without one.
    if (auto* parent = target->getParentComponent())
        parent->addChildComponent (this);

    setInterceptsMouseClicks (false, false);
    updateBounds();
    setOpaque (false);
}

PaperShadow::~PaperShadow()
{
    if (auto* t = target.get())
        t->removeComponentListener (this);
}

void PaperShadow::setShadow (const juce::DropShadow& newShadow)
{
    // Starts from the shadow as it is now, even halfway through an earlier fade, so a change of
    // mind causes no jump.
    fromShadow = shadow;
    toShadow = newShadow;
    animationStartMs = juce::Time::getMillisecondCounterHiRes();
    animationDurationSeconds = fadeSeconds;
    startTimer (fadeTimerIntervalMs);
}

void PaperShadow::updateBounds()
{
    auto* t = target.get();

    if (t == nullptr || t->getParentComponent() == nullptr || getParentComponent() == nullptr)
        return;

    // The shadow shares the target's parent, so following the target's own
    // visibility makes it show exactly when the target shows, however the
    // window around them comes and goes. Copying isShowing() instead would
    // freeze the state of the moment: a shadow made before its window is on
    // screen would stay hidden until the target happened to report a change.
    setVisible (t->isVisible());
    setAlwaysOnTop (t->isAlwaysOnTop());
    toBehind (t);
    // A target at 100, 50 sized 200 by 100, with offset 0, 2 and radius 8, gives a shadow at 92,
    // 44 sized 216 by 116.
    setBounds (t->getX() + shadow.offset.x - shadow.radius, t->getY() + shadow.offset.y - shadow.radius, t->getWidth() + 2 * shadow.radius, t->getHeight() + 2 * shadow.radius);
}

void PaperShadow::componentMovedOrResized (juce::Component& c, bool, bool)
{
    if (&c == target.get())
        updateBounds();
}

void PaperShadow::componentBroughtToFront (juce::Component& c)
{
    if (&c == target.get())
        updateBounds();
}

void PaperShadow::componentVisibilityChanged (juce::Component& c)
{
    if (&c == target.get())
        updateBounds();
}

void PaperShadow::componentChildrenChanged (juce::Component&)
{
    updateBounds();
}

void PaperShadow::componentParentHierarchyChanged (juce::Component& c)
{
    if (&c != target.get())
        return;

    // Leaves the old parent even when the target has no new one. Joining again loses the place in
    // the stacking order, which updateBounds restores.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    if (auto* parent = target->getParentComponent())
        parent->addChildComponent (this);

    updateBounds();
}

void PaperShadow::paint (juce::Graphics& g)
{
    // Emptying comes before the lookup, so the entry about to be drawn cannot be dropped.
    if (imageCache.size() > maxCachedImages)
        imageCache.clear();

    auto* t = target.get();

    if (t == nullptr)
        return;

    const auto key = shadowCacheKey (t->getWidth(), t->getHeight(), shadow);
    auto pos = imageCache.find (key);

    if (pos == imageCache.end())
    {
        imageCache.emplace (key, renderShadowImage (*t, shadow));
        pos = imageCache.find (key);
    }

    VX_ASSERT (pos != imageCache.end());

    g.setColour (shadow.colour);
    // The last argument uses the image as a mask for the current colour.
    g.drawImageAt (pos->second, 0, 0, true);
}

double PaperShadow::fadeProgress (double elapsedMs, double durationSeconds)
{
    // With a duration of 0.1 s, 33 ms gives 2.64, rounded to 3 of 8 steps, or 0.375. A zero
    // duration counts as finished and avoids dividing by zero.
    const auto x = durationSeconds == 0.0 ? fadeSteps : elapsedMs / 1000.0 / durationSeconds * fadeSteps;
    return juce::jlimit (0.0, 1.0, std::round (x) / fadeSteps);
}

juce::DropShadow PaperShadow::blendShadows (const juce::DropShadow& from, const juce::DropShadow& to, double p)
{
    // The cast drops the fraction: from 4 to 10 at 0.375 is 6.25, so 6. At progress 1 the result
    // is exactly the target value.
    auto blend = [p] (int toValue, int fromValue)
    { return (int)(toValue * p + fromValue * (1.0 - p)); };

    juce::DropShadow result;
    result.radius = blend (to.radius, from.radius);
    result.offset = { blend (to.offset.x, from.offset.x), blend (to.offset.y, from.offset.y) };
    result.colour = from.colour.interpolatedWith (to.colour, (float)p)
                        .withAlpha ((float)(from.colour.getFloatAlpha() * (1.0 - p) + to.colour.getFloatAlpha() * p));
    return result;
}

void PaperShadow::timerCallback()
{
    const auto p = fadeProgress (juce::Time::getMillisecondCounterHiRes() - animationStartMs, animationDurationSeconds);

    // The final step is still applied below. The repaint there is needed because a change of
    // colour alone leaves the bounds as they were.
    if (p >= 1.0)
        stopTimer();

    shadow = blendShadows (fromShadow, toShadow, p);
    updateBounds();
    repaint();
}

// Blurs rows, then columns, in place, for images with one byte per pixel. Each pass spreads a
// value one pixel further, so radius 8 means 16 passes in each direction; repeated box filters
// approach a bell curve. The column run reuses the filter by stepping a whole line at a time.
void PaperShadow::blurSingleChannelImage (juce::Image::BitmapData& pixels, int radius)
{
    const auto width = pixels.width;
    const auto height = pixels.height;
    VX_ASSERT (width > 2 && height > 2);

    if (radius <= 0)
        return;

    const auto passes = 2 * radius;

    for (int y = 0; y < height; ++y)
        for (int pass = 0; pass < passes; ++pass)
            boxFilterPass (pixels.getLinePointer (y), width, pixels.pixelStride);

    for (int x = 0; x < width; ++x)
        for (int pass = 0; pass < passes; ++pass)
            boxFilterPass (pixels.getPixelPointer (x, 0), height, pixels.lineStride);
}
