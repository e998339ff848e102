/*
 * Moves a window so that its outer bounds lie on a display, and repeats this when its editor
 * changes or applies a stored size. Child changes lead through an async update to watchEditor(),
 * which hands the size callback to the current editor. That callback, the constructor and the
 * timer all end in placeOnDisplay(), which itself starts or stops the timer.
 */
#include "WindowOnScreenKeeper.h"

#include "VantorPluginEditor.h"

namespace
{
/** How often the keeper looks for a native frame that the system has not
    told yet. */
constexpr int frameCheckIntervalMs = 100;

VantorAudioProcessorEditor* findEditorIn (juce::Component& component)
{
    if (auto* editor = dynamic_cast<VantorAudioProcessorEditor*> (&component))
        return editor;

    for (auto* child : component.getChildren())
        if (auto* editor = findEditorIn (*child))
            return editor;

    return nullptr;
}
} // namespace

WindowOnScreenKeeper::WindowOnScreenKeeper (juce::ResizableWindow& windowToKeep)
    : window (windowToKeep)
{
    window.addComponentListener (this);
    watchEditor();
    placeOnDisplay();
}

WindowOnScreenKeeper::~WindowOnScreenKeeper()
{
    if (editor != nullptr)
        editor->onStoredSizeApplied = nullptr;

    window.removeComponentListener (this);
}

juce::Rectangle<int> WindowOnScreenKeeper::placedOn (juce::Rectangle<int> bounds, juce::Rectangle<int> area)
{
    const auto along = [] (int start, int length, int areaStart, int areaLength)
    {
        // With an area from 0 to 1920, a window 300 long at 1800 goes to 1620, while one 2000 long
        // goes to 0. The length test also keeps jlimit's upper limit from falling below its lower
        // one.
        return length >= areaLength ? areaStart : juce::jlimit (areaStart, areaStart + areaLength - length, start);
    };

    return bounds.withPosition (along (bounds.getX(), bounds.getWidth(), area.getX(), area.getWidth()),
                                along (bounds.getY(), bounds.getHeight(), area.getY(), area.getHeight()));
}

void WindowOnScreenKeeper::placeOnDisplay()
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return;

    const auto frame = peer->getFrameSizeIfPresent();
    const auto outer = (frame ? *frame : juce::BorderSize<int>()).addedTo (window.getScreenBounds());

    // Only the difference between the two outer positions is added, so the frame's thickness does
    // not shift the content: an outer left edge that goes from -8 to 0 moves the window by 8.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer))
        window.setTopLeftPosition (window.getPosition() + placedOn (outer, display->userArea).getPosition() - outer.getPosition());

    if (frame)
        stopTimer();
    else
        startTimer (frameCheckIntervalMs);
}

bool WindowOnScreenKeeper::watchEditor()
{
    auto* current = findEditorIn (window);

    if (current == editor.getComponent())
        return false;

    // The callback captures this keeper, so an editor that is still alive must lose it before
    // another one is watched.
    if (editor != nullptr)
        editor->onStoredSizeApplied = nullptr;

    editor = current;

    if (editor != nullptr)
        editor->onStoredSizeApplied = [this]
        { placeOnDisplay(); };

    return true;
}

void WindowOnScreenKeeper::componentChildrenChanged (juce::Component&)
{
    // The wrapper swaps its content first and sizes the window to the new
    // editor afterwards, in the same call.
    triggerAsyncUpdate();
}

void WindowOnScreenKeeper::handleAsyncUpdate()
{
    if (watchEditor() && editor != nullptr)
        placeOnDisplay();
}

void WindowOnScreenKeeper::timerCallback()
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        stopTimer();
    else if (peer->getFrameSizeIfPresent())
        placeOnDisplay();
}
