#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VantorAudioProcessorEditor;

/** Puts the editor's window back on its display whenever the window's size
    came from somewhere other than the user: when the keeper starts watching
    (the stand-alone wrapper places its window for the editor's size from
    before that size was fitted to the display), when the window gets a new
    editor (the wrapper's "Reset to default state"), and when the editor takes
    a size from the state (a state file loaded). The whole window, native
    frame included, then lies on the user area of its display wherever it
    fits there; a window that has to move moves as little as it can. The
    keeper only moves the window: its size is the editor's, fitted to the
    display by the editor's constrainer. What the user drags, size or
    position, on the screen or off it, is left alone.

    The system may tell the native frame only once the window is shown (X11
    does so when the window manager has framed it); until then the window is
    placed without one, and placed again as soon as the frame is known.

    Message thread only. The window must outlive the keeper.
*/
class WindowOnScreenKeeper : private juce::ComponentListener,
                             private juce::AsyncUpdater,
                             private juce::Timer
{
public:
    /** Starts watching a window on the desktop and places it at once. */
    explicit WindowOnScreenKeeper (juce::ResizableWindow& window);
    ~WindowOnScreenKeeper() override;

    /** Where a window with these bounds, frame included, goes to lie on the
        area: along each axis on its own, moved as little as it takes to lie
        on it, or, where it is larger than the area, with its top or left edge
        on the area's, so that its title bar stays in reach. */
    static juce::Rectangle<int> placedOn (juce::Rectangle<int> bounds, juce::Rectangle<int> area);

private:
    void placeOnDisplay();
    /** Hooks into the editor the window holds now; true when that is another
        one than before. */
    bool watchEditor();

    void componentChildrenChanged (juce::Component&) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    juce::ResizableWindow& window;
    juce::Component::SafePointer<VantorAudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowOnScreenKeeper)
};
