/*
 * Checks WindowOnScreenKeeper::placedOn against a table of window and area rectangles, each with
 * the exact result expected.
 */
#include <UI/Misc/WindowOnScreenKeeper.h>

#include <gtest/gtest.h>

TEST (WindowOnScreenKeeper, AWindowIsMovedAsLittleAsItTakesToLieOnTheAreaOrWithItsTopLeftOnItWhereItIsLarger)
{
    struct Case
    {
        const char* what;
        // Given as x, y, width, height. No row expects a changed size, only a changed position.
        juce::Rectangle<int> window, area, expected;
    };
    const juce::Rectangle<int> screen (0, 0, 1280, 800);
    // A panel along the top, and a second display left of the first.
    const juce::Rectangle<int> belowPanel (0, 30, 1280, 770), leftDisplay (-1920, 0, 1920, 1080);
    // A window that fits stops at the edge it crossed: 1000 + 528 = 1528 is 248 past 1280, so x
    // becomes 752. One that is larger takes the area's left or top, and its far side stays
    // outside. The left display ends at -1920 + 1920 = 0, so there x is 0 - 1048 = -1048 and y is
    // 1080 - 394 = 686.
    const Case cases[] = {
        { "on the area", { 119, 191, 1048, 394 }, screen, { 119, 191, 1048, 394 } },
        { "filling the area", { 0, 0, 1280, 800 }, screen, { 0, 0, 1280, 800 } },
        { "past the right edge", { 119, 191, 1280, 474 }, screen, { 0, 191, 1280, 474 } },
        { "past the right edge by less than its width", { 1000, 100, 528, 214 }, screen, { 752, 100, 528, 214 } },
        { "past the left edge", { -401, 26, 1280, 474 }, screen, { 0, 26, 1280, 474 } },
        { "past the top", { 100, -50, 800, 300 }, screen, { 100, 0, 800, 300 } },
        { "past the bottom", { 100, 700, 800, 300 }, screen, { 100, 500, 800, 300 } },
        { "past two edges", { -121, 400, 800, 338 }, { 0, 0, 800, 480 }, { 0, 142, 800, 338 } },
        { "wider than the area, on it", { 50, 10, 1300, 300 }, screen, { 0, 10, 1300, 300 } },
        { "wider than the area, left of it", { -641, -149, 2088, 754 }, { 0, 0, 800, 480 }, { 0, 0, 2088, 754 } },
        { "higher than the area", { 10, 100, 528, 900 }, screen, { 10, 0, 528, 900 } },
        { "under a panel", { 100, 0, 800, 300 }, belowPanel, { 100, 30, 800, 300 } },
        { "higher than the area under a panel", { 100, 100, 800, 900 }, belowPanel, { 100, 30, 800, 900 } },
        { "on a display left of the first", { -1000, 900, 1048, 394 }, leftDisplay, { -1048, 686, 1048, 394 } },
    };

    for (const auto& c : cases)
    {
        // Names the row in a failure message, as the loop goes on after a mismatch.
        SCOPED_TRACE (c.what);
        EXPECT_EQ (WindowOnScreenKeeper::placedOn (c.window, c.area), c.expected);
    }
}
