#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sentry_juce/sentry_juce.h>

#include <csignal>
#include <regex>

namespace
{
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

juce::String escapeForRegex (const juce::String& text)
{
    juce::String escaped;
    for (auto c : text)
    {
        if (juce::String ("\\^$.|?*+()[]{}").containsChar (c))
            escaped << '\\';
        escaped << c;
    }
    return escaped;
}

juce::String thisFileName()
{
    return juce::File (__FILE__).getFileName();
}

juce::File runLogFolder()
{
    return juce::FileLogger::getSystemLogFileFolder().getChildFile ("Logs");
}

/** The run log of this process, if it holds the given text. */
juce::File findLogContaining (const juce::String& text)
{
    for (const auto& entry : juce::RangedDirectoryIterator (runLogFolder(), false, "Vantor*.log"))
        if (entry.getFile().loadFileAsString().contains (text))
            return entry.getFile();
    return {};
}

struct CapturingLogger : juce::Logger
{
    void logMessage (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** Each test starts and ends without a Sentry object or a current logger. */
class FailedCheckReport : public ::testing::Test
{
protected:
    void TearDown() override
    {
        juce::Logger::setCurrentLogger (nullptr);
        juce::DeletedAtShutdown::deleteAll();
    }
};
} // namespace

TEST_F (FailedCheckReport, RecordsTheExpressionWithTheFileNameAndLineOnly)
{
    struct Case
    {
        const char* expression;
        const char* file;
        int line;
        const char* recorded;
    };

    const Case cases[] = {
        { "spec.numChannels == 2", "/src/modules/vx_dsp/./src/Corvel.h", 118, "Failed Assertion 'spec.numChannels == 2' in Corvel.h:118" },
        { "getFreeSpace() >= addSamples", "AudioBufferFIFO.h", 86, "Failed Assertion 'getFreeSpace() >= addSamples' in AudioBufferFIFO.h:86" },
        { "x", "example", 7, "Failed Assertion 'x' in example:7" },
        { "y", "a/b.cpp", -3, "Failed Assertion 'y' in b.cpp:-3" },
        { "s == \"%(expression)s\"", "t.cpp", 1, "Failed Assertion 's == \"%(expression)s\"' in t.cpp:1" },
        { "", "dir/", 0, "Failed Assertion '' in :0" },
    };

    CapturingLogger log;
    juce::Logger::setCurrentLogger (&log);

    for (const auto& c : cases)
    {
        reportFailedAssertion (c.expression, c.file, c.line);
        EXPECT_EQ (Sentry::getInstance()->lastFailedAssertion, juce::String (c.recorded)) << c.expression;
        EXPECT_EQ (log.messages.strings.getLast(), juce::String (c.recorded)) << c.expression;
    }

    EXPECT_EQ (log.messages.size(), (int) std::size (cases)) << "one log line per failed check";
}

TEST_F (FailedCheckReport, ACheckThatHoldsRecordsAndLogsNothing)
{
    CapturingLogger log;
    juce::Logger::setCurrentLogger (&log);
    int evaluations = 0;

    VX_ASSERT (++evaluations == 1);

    EXPECT_EQ (evaluations, 1) << "the condition is evaluated exactly once";
    EXPECT_TRUE (Sentry::getInstance()->lastFailedAssertion.isEmpty());
    EXPECT_TRUE (log.messages.isEmpty());
}

TEST_F (FailedCheckReport, AFailedCheckWithoutALoggerWritesItsLineToStandardErrorAndAborts)
{
    const int valueThatFails = 2;
    const auto expectedLine = __LINE__ + 3;
    const auto expected = "Failed Assertion 'valueThatFails == 3' in " + thisFileName() + ":" + juce::String (expectedLine) + "\n";

    EXPECT_EXIT (VX_ASSERT (valueThatFails == 3), ::testing::KilledBySignal (SIGABRT), EndsWith (expected.toStdString()));
}

TEST_F (FailedCheckReport, AFailedCheckWithTheRunLogInstalledAppendsItThereAndNotToStandardError)
{
    const int uniqueMarkerForTheRunLogTest = 5;
    const auto expectedLine = __LINE__ + 6;

    EXPECT_EXIT (
        {
            auto* sentry = Sentry::getInstance();
            juce::Logger::setCurrentLogger (sentry->logger.get());
            VX_ASSERT (uniqueMarkerForTheRunLogTest == 4);
        },
        ::testing::KilledBySignal (SIGABRT),
        Not (HasSubstr ("Failed Assertion")));

    const auto expected = "Failed Assertion 'uniqueMarkerForTheRunLogTest == 4' in " + thisFileName() + ":" + juce::String (expectedLine) + "\r\n";
    const auto log = findLogContaining ("uniqueMarkerForTheRunLogTest");
    ASSERT_TRUE (log.existsAsFile()) << "the child's run log holds the failed check";
    EXPECT_THAT (log.loadFileAsString().toStdString(), EndsWith (expected.toStdString()));
    log.deleteFile();
}

namespace
{
/** Run-log tests get a home folder of their own: other test processes start
    runs in the same second, and two processes taking the same free name at once
    is a race of the framework's, not of the run log.
*/
class RunLog : public FailedCheckReport
{
protected:
    void SetUp() override
    {
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ownHome = juce::File::createTempFile ("home");
        ASSERT_TRUE (ownHome.createDirectory());
        setenv ("HOME", ownHome.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        FailedCheckReport::TearDown();
        setenv ("HOME", previousHome.toRawUTF8(), 1);
        ownHome.deleteRecursively();
    }

    juce::String previousHome;
    juce::File ownHome;
};

const std::regex runLogHeader (
    "\r\n"
    "\\*{58}\r\n"
    "Starting Log for Vantor 1\\.1\\.1672\r\n"
    "Log started: [0-9]{1,2} [A-Z][a-z]{2} [0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2}(am|pm)\r\n"
    "\r\n");
} // namespace

TEST_F (RunLog, EveryRunStartsItsOwnDateStampedLogWithTheWelcomeBlock)
{
    const auto file = Sentry::getInstance()->logger->getLogFile();

    EXPECT_EQ (file.getParentDirectory(), runLogFolder());
    EXPECT_TRUE (file.getFileName().startsWith ("Vantor"));
    EXPECT_EQ (file.getFileExtension(), ".log");

    const auto stamp = file.getFileNameWithoutExtension().fromFirstOccurrenceOf ("Vantor", false, false).upToFirstOccurrenceOf ("(", false, false);
    EXPECT_TRUE (std::regex_match (stamp.toStdString(), std::regex ("[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}"))) << stamp;

    const auto bytes = file.loadFileAsString().toStdString();
    EXPECT_TRUE (std::regex_match (bytes, runLogHeader)) << bytes;
}

TEST_F (RunLog, TwoRunsInTheSameSecondGetDistinctFilesTheSecondNumbered)
{
    // Creating, deleting and re-creating the singleton is what two short runs do.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto second = juce::Time::getCurrentTime().formatted ("%H%M%S");
        const auto first = Sentry::getInstance()->logger->getLogFile();
        juce::DeletedAtShutdown::deleteAll();
        const auto next = Sentry::getInstance()->logger->getLogFile();

        if (second != juce::Time::getCurrentTime().formatted ("%H%M%S"))
            continue; // straddled a second boundary: the names differ anyway

        EXPECT_EQ (first.getParentDirectory(), next.getParentDirectory());
        EXPECT_EQ (next.getFileNameWithoutExtension(), first.getFileNameWithoutExtension() + "(2)");
        EXPECT_TRUE (std::regex_match (next.loadFileAsString().toStdString(), runLogHeader));
        return;
    }
    FAIL() << "could not create two runs within one second";
}

TEST_F (RunLog, ALineWrittenAfterShutdownGoesToStandardError)
{
    auto* sentry = Sentry::getInstance();
    juce::Logger::setCurrentLogger (sentry->logger.get());
    ASSERT_EQ (juce::Logger::getCurrentLogger(), sentry->logger.get());
    const auto file = sentry->logger->getLogFile();

    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);

    ::testing::internal::CaptureStderr();
    juce::Logger::writeToLog ("written after shutdown");
    const auto err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ (err, "written after shutdown\n");
    EXPECT_FALSE (file.loadFileAsString().contains ("written after shutdown"));
}
