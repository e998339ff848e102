#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a component's size within its limits and its ratio, as the
    framework's constrainer does, and, while the component sits in a window on
    the desktop, also small enough that the whole window fits the user area of
    the display it is on. The window's own parts around the component (native
    frame, title bar, anything above or left of the component) count; the
    minimum size stays as set, even on a display smaller than that.

    Every size goes through checkBounds: the corner grip's drags, a host window
    that asks before it resizes, and sizes the component applies itself.

    Message thread only.
*/
class DisplayFittingConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    explicit DisplayFittingConstrainer (juce::Component& constrained);

    /** Takes over another constrainer's size limits and fixed ratio. */
    void takeLimitsFrom (const juce::ComponentBoundsConstrainer& other);

    void checkBounds (juce::Rectangle<int>& bounds,
                      const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits,
                      bool isStretchingTop,
                      bool isStretchingLeft,
                      bool isStretchingBottom,
                      bool isStretchingRight) override;

private:
    /** The largest size the component may have now: the maximum size, made
        smaller where its window would not fit its display. */
    juce::Point<int> getLargestSize() const;

    juce::Component& component;
};
