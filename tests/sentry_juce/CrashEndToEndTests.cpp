#include "LoopbackReceiver.h"
#include "UniqueFolder.h"

#include <gtest/gtest.h>

namespace
{
using vx::test::LoopbackReceiver;
using vx::test::toBytes;

/** One run of the crash child with a home folder of its own. */
struct CrashRun
{
    CrashRun (const juce::String& mode, const juce::String& dsn)
        : home (vx::test::createUniqueTemporaryFolder ("crash-home"))
    {
        juce::ChildProcess child;
        const juce::StringArray command{ "/usr/bin/env", "HOME=" + home.getFullPathName(), VANTOR_CRASH_REPORT_CHILD, mode, dsn };

        if (! child.start (command, juce::ChildProcess::wantStdErr))
        {
            ADD_FAILURE() << "the crash child did not start";
            return;
        }

        output = child.readAllProcessOutput();
        finished = child.waitForProcessToFinish (60000);
    }

    ~CrashRun() { home.deleteRecursively(); }

    juce::File crashFolder() const { return home.getChildFile (".config/Vantor/Crashes"); }

    juce::Array<juce::File> files (const juce::String& pattern) const
    {
        return crashFolder().findChildFiles (juce::File::findFiles, false, pattern);
    }

    juce::File home;
    juce::String output;
    bool finished = false;
};

juce::var partNamed (const juce::var& request, const juce::String& name)
{
    if (auto* parts = request["parts"].getArray())
        for (const auto& part : *parts)
            if (part["name"].toString() == name)
                return part;

    return {};
}

struct CrashCase
{
    const char* mode;
    const char* transactionStart;
};

class CrashEndToEnd : public ::testing::TestWithParam<CrashCase>
{
};

TEST_P (CrashEndToEnd, ACrashInTheProgramIsUploadedOnceWithItsDumpAndLeavesThePage)
{
    LoopbackReceiver receiver;
    const CrashRun run (GetParam().mode, receiver.getDsn());
    ASSERT_TRUE (run.finished);

    const auto requests = receiver.waitForRequests (1);
    ASSERT_EQ (requests.size(), 1) << run.output;
    const auto& request = requests.getReference (0);
    EXPECT_EQ (request["url"].toString(), request["expected"]["minidump_url"].toString());

    const auto event = juce::JSON::parse (toBytes (LoopbackReceiver::getPartPayload (partNamed (request, "sentry"))));
    EXPECT_TRUE (event["transaction"].toString().startsWith (GetParam().transactionStart)) << event["transaction"].toString();
    EXPECT_EQ (event["level"].toString(), "fatal");
    EXPECT_TRUE (event["extra"]["Log"].toString().contains ("about to crash: " + juce::String (GetParam().mode)));
    EXPECT_EQ (event["tags"]["Plugin Host"].toString(), "Unknown");
    EXPECT_TRUE (event["extra"]["systemInfo"].isObject());

    const auto dump = toBytes (LoopbackReceiver::getPartPayload (partNamed (request, "upload_file_minidump")));
    EXPECT_EQ (dump.substr (0, 4), "MDMP");

    const auto pages = run.files ("UserFeedBackDialog_*.html");
    ASSERT_EQ (pages.size(), 1);
    EXPECT_EQ (pages[0].getFileName(), "UserFeedBackDialog_e2b6c1d0-5b4c-4a7e-9f00-3c1d2e4f5a6b.html");
    EXPECT_EQ (run.crashFolder().getChildFile ("opened.txt").loadFileAsString().trim(), pages[0].getFullPathName());
    EXPECT_TRUE (run.files ("*.dmp").isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Crashes,
                          CrashEndToEnd,
                          ::testing::Values (CrashCase{ "null", "CRASH!" },
                                             CrashCase{ "check", "Failed Assertion 'channels == 2' in CrashReportChild.cpp:" },
                                             CrashCase{ "exception", "Unhandled Exception std::runtime_error: device lost" }),
                          [] (const auto& info)
                          { return std::string (info.param.mode); });

TEST (CrashEndToEndFailures, ACrashOutsideTheProgramsCodeIsLeftAlone)
{
    LoopbackReceiver receiver;
    const CrashRun run ("foreign", receiver.getDsn());
    ASSERT_TRUE (run.finished);

    juce::Thread::sleep (300);
    EXPECT_TRUE (receiver.getRequests().isEmpty());
    EXPECT_TRUE (run.files ("*.html").isEmpty());
    EXPECT_TRUE (run.files ("*.dmp").isEmpty());
}
} // namespace
