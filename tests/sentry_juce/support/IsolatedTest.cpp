#include "UniqueFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
const char* const ownHomeVariable = "VANTOR_TEST_OWN_HOME";

/** Every test runs with a home folder of its own, made before the test starts
    and removed after it ends, and without a display.

    CTest runs this suite's tests in parallel processes that share one home:
    run logs named after the second they start in, crash databases and the
    browsers' profiles would otherwise be one another's. A death test's child
    runs the test again in a new process; it keeps its parent's home, where
    the parent looks for what the child wrote.

    Crash reporting asks the framework for the screens, and without DISPLAY
    the framework connects to display :0, which may be another test's
    short-lived X server (the app's end-to-end test starts one): when that
    server ends, the connection's fatal error ends this test's process. A
    display name that cannot be parsed names no server at all.
*/
class IsolatedTest : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo&) override
    {
        setenv ("DISPLAY", ":none", 1);

        const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});

        if (home.isNotEmpty() && home == juce::SystemStats::getEnvironmentVariable (ownHomeVariable, {}))
            return;

        const auto parent = home.isNotEmpty() ? juce::File (home) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        ownHome = vx::test::createUniqueFolder (parent, "test");

        if (! ownHome.isDirectory())
        {
            ADD_FAILURE() << "no home folder of its own for the test in " << parent.getFullPathName();
            return;
        }

        previousHome = home;
        setenv ("HOME", ownHome.getFullPathName().toRawUTF8(), 1);
        setenv (ownHomeVariable, ownHome.getFullPathName().toRawUTF8(), 1);

        // These would move settings, caches and data out of the home folder.
        for (const auto* name : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME" })
            unsetenv (name);
    }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        if (ownHome == juce::File())
            return;

        setenv ("HOME", previousHome.toRawUTF8(), 1);
        unsetenv (ownHomeVariable);
        ownHome.deleteRecursively();
        ownHome = juce::File();
    }

private:
    juce::String previousHome;
    juce::File ownHome;
};

[[maybe_unused]] const bool isolationInstalled = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new IsolatedTest());
    return true;
}();
} // namespace
