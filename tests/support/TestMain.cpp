#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Death tests re-run the binary for the one test, so the child starts from
    // a clean process instead of a fork of a multi-threaded one.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
