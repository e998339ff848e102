/*
 * Crashes a real child process in several ways and checks what reaches a local receiver and what
 * stays on disk. CrashChildRun runs the child with the receiver's address, and the test looks at
 * requests and files only once the child has ended. A crash in the program's own code must give
 * one upload and one feedback page; a foreign one must give neither.
 */
#include "CrashChildRun.h"
#include "LoopbackReceiver.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
using vx::test::CrashChildRun;
using vx::test::LoopbackReceiver;
using vx::test::toBytes;

// Returns the first match, or a void var when the request has no such part.
juce::var partNamed (const juce::var& request, const juce::String& name)
{
    if (auto* parts = request["parts"].getArray())
        for (const auto& part : *parts)
            if (part["name"].toString() == name)
                return part;

    return {};
}

// The mode is handed to the child and also ends the test's name, so it must be unique and hold
// only letters, digits or underscores. The transaction is compared by its start, since the failed
// check's text goes on after the colon.
struct CrashCase
{
    const char* mode;
    const char* transactionStart;
    int signal;
};

// GoogleTest prints the parameter with this; without it a failure would show raw bytes.
std::ostream& operator<< (std::ostream& s, const CrashCase& c)
{
    return s << c.mode;
}

class CrashEndToEnd : public ::testing::TestWithParam<CrashCase>
{
};

TEST_P (CrashEndToEnd, ACrashInTheProgramIsUploadedOnceWithItsDumpAndLeavesThePage)
{
    LoopbackReceiver receiver;
    CrashChildRun run (GetParam().mode, receiver.getDsn());
    run.finish (60);
    ASSERT_TRUE (run.finished);
    EXPECT_TRUE (run.endedBy (GetParam().signal)) << "status " << run.status << "\n"
                                                  << run.output;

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
    // The file holds exactly one path, so the page was opened once.
    EXPECT_EQ (run.crashFolder().getChildFile ("opened.txt").loadFileAsString().trim(), pages[0].getFullPathName());
    // The receiver accepted the upload, so the dump is gone.
    EXPECT_TRUE (run.files ("*.dmp").isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Crashes,
                          CrashEndToEnd,
                          ::testing::Values (CrashCase{ "null", "CRASH!", SIGSEGV },
                                             CrashCase{ "check", "Failed Assertion 'channels == 2' in CrashReportChild.cpp:", SIGABRT },
                                             CrashCase{ "exception", "Unhandled Exception std::runtime_error: device lost", SIGSEGV }),
                          [] (const auto& info)
                          { return std::string (info.param.mode); });

TEST (CrashEndToEndFailures, ACrashOutsideTheProgramsCodeIsLeftAlone)
{
    LoopbackReceiver receiver;
    CrashChildRun run ("foreign", receiver.getDsn());
    run.finish (60);
    ASSERT_TRUE (run.finished);
    EXPECT_TRUE (run.endedBy (SIGABRT)) << "status " << run.status << "\n"
                                        << run.output;

    // An absent request cannot be waited for; the pause gives a late one time to arrive.
    juce::Thread::sleep (300);
    EXPECT_TRUE (receiver.getRequests().isEmpty());
    EXPECT_TRUE (run.files ("*.html").isEmpty());
    EXPECT_TRUE (run.files ("*.dmp").isEmpty());
}
} // namespace
