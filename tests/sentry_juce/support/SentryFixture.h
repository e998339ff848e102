#pragma once

#include <sentry_juce/sentry_juce.h>

#include <gtest/gtest.h>

namespace vx::test
{
/** A fresh crash-report singleton per test, an empty crash database folder,
    no SENTRY_* variables, and feedback pages recorded instead of opened.
*/
class SentryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::DeletedAtShutdown::deleteAll();

        // Tests run in parallel processes: each gets a home folder of its own,
        // so that one test's crash database is not another's.
        const auto* home = std::getenv ("HOME");
        savedHome = home != nullptr ? home : "";
        const auto ownHome = juce::File (savedHome).getChildFile ("process-" + juce::String (getpid()));
        ownHome.createDirectory();
        setenv ("HOME", ownHome.getFullPathName().toRawUTF8(), 1);

        Sentry::getCrashDatabaseLocation().deleteRecursively();
        openedPages().clear();
        vx::crash::setFeedbackPageOpener (recordOpenedPage);

        for (const auto* name : { "SENTRY_DSN", "SENTRY_RELEASE", "SENTRY_ENVIRONMENT" })
            unsetenv (name);
    }

    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::File (std::getenv ("HOME")).deleteRecursively();
        setenv ("HOME", savedHome.c_str(), 1);
    }

    static Sentry& startSentry (const juce::String& dsn, const char* release = nullptr)
    {
        auto* sentry = Sentry::getInstance();
        sentry->initialize (dsn.toRawUTF8(), "vantor-org", "vantor", release);
        return *sentry;
    }

    static juce::String logText()
    {
        return Sentry::getInstance()->logger->getLogFile().loadFileAsString();
    }

    static std::vector<juce::File>& openedPages()
    {
        static std::vector<juce::File> pages;
        return pages;
    }

private:
    std::string savedHome;

    static bool recordOpenedPage (const juce::File& page)
    {
        openedPages().push_back (page);
        return true;
    }
};
} // namespace vx::test
