#include "DisplayFittingConstrainer.h"

namespace
{
juce::BorderSize<int> nativeFrameOf (juce::Component& window)
{
    if (auto* peer = window.getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            return *frame;

    return {};
}

/** Width and height that a window on the desktop adds around a component in it.

    What lies above and left of the component counts as it is; below and
    right, only what lies outside its parent. While the window is being
    resized, the parent already has its new size and the component not yet, so
    the component's own gap to its parent's edges would count that change as
    overhead. The stand-alone wrapper lays its editor out to its parent's right
    and bottom edges, under the wrapper's banner when it shows one.
*/
juce::Point<int> overheadAround (juce::Component& component, juce::Component& window, juce::BorderSize<int> frame)
{
    const auto inWindow = window.getLocalArea (&component, component.getLocalBounds());
    const auto* parent = component.getParentComponent();
    const auto parentInWindow = parent != nullptr ? window.getLocalArea (parent, parent->getLocalBounds()) : inWindow;

    return { frame.getLeftAndRight() + inWindow.getX() + window.getWidth() - parentInWindow.getRight(),
             frame.getTopAndBottom() + inWindow.getY() + window.getHeight() - parentInWindow.getBottom() };
}
} // namespace

DisplayFittingConstrainer::DisplayFittingConstrainer (juce::Component& constrained)
    : component (constrained)
{
}

void DisplayFittingConstrainer::takeLimitsFrom (const juce::ComponentBoundsConstrainer& other)
{
    setSizeLimits (other.getMinimumWidth(), other.getMinimumHeight(), other.getMaximumWidth(), other.getMaximumHeight());
    setFixedAspectRatio (other.getFixedAspectRatio());
}

void DisplayFittingConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                             const juce::Rectangle<int>& previousBounds,
                                             const juce::Rectangle<int>& limits,
                                             bool isStretchingTop,
                                             bool isStretchingLeft,
                                             bool isStretchingBottom,
                                             bool isStretchingRight)
{
    // The display lowers the maximum for this check only: the getters keep
    // reporting the limits as set, and every check looks at the display anew
    // (the window may have gone to another one).
    const juce::Point<int> maximum (getMaximumWidth(), getMaximumHeight());
    const auto largest = getLargestSize();
    setMaximumSize (largest.x, largest.y);
    ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);
    setMaximumSize (maximum.x, maximum.y);
}

juce::Point<int> DisplayFittingConstrainer::getLargestSize() const
{
    const juce::Point<int> maximum (getMaximumWidth(), getMaximumHeight());
    auto* window = component.getTopLevelComponent();

    if (! window->isOnDesktop())
        return maximum;

    const auto frame = nativeFrameOf (*window);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (frame.addedTo (window->getScreenBounds()));

    if (display == nullptr)
        return maximum;

    // Only the ceiling comes down here; the check itself keeps the ratio.
    const auto overhead = overheadAround (component, *window, frame);
    return { juce::jmax (getMinimumWidth(), juce::jmin (maximum.x, display->userArea.getWidth() - overhead.x)),
             juce::jmax (getMinimumHeight(), juce::jmin (maximum.y, display->userArea.getHeight() - overhead.y)) };
}
