#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>

/** A soft drop shadow (or a coloured glow) behind another component, its target.

    Sits in the target's parent, directly behind it, and paints a blurred copy of
    the target's silhouette, tinted with the shadow's colour, grown by its radius
    and moved by its offset. It follows the target's bounds, visibility, z-order
    and parent by itself, caches the blurred images it has made, and fades to a
    new shadow in eighth steps over 0.1 s.

    Message thread only.
*/
class PaperShadow : private juce::ComponentListener, private juce::Component, private juce::Timer
{
public:
    PaperShadow (juce::Component* target, const juce::DropShadow& shadow);
    ~PaperShadow() override;

    /** Fades from the shadow painted now to the new one over 0.1 s, in 33 ms steps. */
    void setShadow (const juce::DropShadow& newShadow);

    /** Places the shadow behind its target: visible while the target is (so,
        sharing its parent, showing exactly when it shows), the target's
        bounds moved by the offset and grown by the radius. */
    void updateBounds();

    /** Blurs a one-channel image in place: 2 * radius passes of a 3-tap box
        filter along the rows, then as many along the columns. */
    static void blurSingleChannelImage (juce::Image::BitmapData& pixels, int radius);

    /** Progress of a fade after elapsedMs, in steps of one eighth, 0 … 1. A
        fade of no length is complete at once. */
    static double fadeProgress (double elapsedMs, double durationSeconds);

    /** The shadow a fade shows at progress p: radius and offset blended and
        truncated, colour interpolated with its alpha blended linearly. */
    static juce::DropShadow blendShadows (const juce::DropShadow& from, const juce::DropShadow& to, double p);

    /** The shadow painted now. */
    const juce::DropShadow& getShadow() const noexcept { return shadow; }

    /** The shadow as a component, for placing and inspecting it. */
    juce::Component& asComponent() noexcept { return *this; }

    /** How many blurred images the cache holds. */
    size_t getNumCachedImages() const noexcept { return imageCache.size(); }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBroughtToFront (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentChildrenChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    std::map<std::string, juce::Image> imageCache;
    juce::WeakReference<juce::Component> target;
    double animationStartMs = 0.0;
    double animationDurationSeconds = 0.0;
    juce::DropShadow fromShadow;
    juce::DropShadow toShadow;
    juce::DropShadow shadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaperShadow)
};

/** The target's silhouette, blurred: a one-channel image of the target's size
    grown by the radius on every side. */
juce::Image renderShadowImage (juce::Component& target, const juce::DropShadow& shadow);

/** The cache key of a shadow image: width|height|colour|offset x|offset y|radius. */
std::string shadowCacheKey (int width, int height, const juce::DropShadow& shadow);
