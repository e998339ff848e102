/*
 * Crashes a child program on purpose while its report is refused, stalls or gets stuck, and then
 * reads what the child left in its home folder. Each test sets up a service, starts a
 * CrashChildRun with an address and calls finish, which fills in the status and time that the
 * checks read. The service is declared before the run, so it is there when the child starts and
 * goes only after the run has ended or been killed.
 */
#include "CrashChildRun.h"
#include "LoopbackReceiver.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
using vx::test::CrashChildRun;
using vx::test::LoopbackReceiver;
using vx::test::StallingService;

/** What lldb shows of the dump's crashing thread. */
juce::String backtraceOf (const juce::File& dump)
{
    juce::ChildProcess lldb;

    // The dump is opened as a core file, without the user's own lldb settings. If lldb cannot
    // start, the empty text makes the caller's search for the function name fail.
    if (! lldb.start ({ "lldb", "--no-lldbinit", "--batch", "--core", dump.getFullPathName(), "-o", "bt" }))
        return {};

    // Read before waiting: a child with more output than the pipe holds would otherwise block, and
    // the wait would run to its limit.
    auto text = lldb.readAllProcessOutput();
    lldb.waitForProcessToFinish (60000);
    return text;
}

// One way for an upload to fail. The test body compares the name to choose the address and the
// expected request count, and the name also ends the test's name, so it may hold only letters,
// digits and underscores.
struct UndeliveredCase
{
    const char* name;
    const char* pageName; // nullptr: no page at all
};

// GoogleTest prints the parameter with this. It finds the operator through the type's namespace,
// so the two have to stay together.
std::ostream& operator<< (std::ostream& s, const UndeliveredCase& c)
{
    return s << c.name;
}

class AnUndeliveredCrash : public ::testing::TestWithParam<UndeliveredCase>
{
};

TEST_P (AnUndeliveredCrash, KeepsExactlyOneReadableDumpAndNamesItInTheRunLog)
{
    // A refusing service answers with an error and no event id.
    LoopbackReceiver::Options refusing;
    refusing.status = 403;
    refusing.answer = R"({"detail": "event rejected"})";
    LoopbackReceiver service (refusing);
    // Both services exist in every case, though at most one is addressed, so the count at the end
    // also shows that the other cases sent the refusing service nothing.
    const vx::test::ClosedPort closed;

    const juce::String name (GetParam().name);
    const auto dsn = name == "no_address" ? juce::String() : name == "unreachable" ? closed.getDsn()
                                                                                   : service.getDsn();

    CrashChildRun crash ("null", dsn);
    crash.finish (60);
    // The process must die of the crash's own signal. A child that did not crash would return 3,
    // which does not count as ended by a signal.
    ASSERT_TRUE (crash.endedBy (SIGSEGV)) << "status " << crash.status;

    const auto dumps = crash.files ("*.dmp");
    ASSERT_EQ (dumps.size(), 1);
    // The child keeps this function out of line, so it has a frame of its own to be found by name.
    EXPECT_TRUE (backtraceOf (dumps[0]).contains ("crashByNullDereference"));
    EXPECT_TRUE (crash.runLog().contains ("Crash dump kept: " + dumps[0].getFullPathName() + "\r\n"));

    const auto pages = crash.files ("*.html");

    if (GetParam().pageName == nullptr)
    {
        EXPECT_TRUE (pages.isEmpty()) << "a page whose form has nowhere to send";
        EXPECT_FALSE (crash.crashFolder().getChildFile ("opened.txt").exists());
    }
    else
    {
        ASSERT_EQ (pages.size(), 1);
        EXPECT_EQ (pages[0].getFileName(), GetParam().pageName);
    }

    // One request, not more: a refused dump is not sent again.
    EXPECT_EQ (service.getRequests().size(), name == "refusing" ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P (Services,
                          AnUndeliveredCrash,
                          ::testing::Values (UndeliveredCase{ "no_address", nullptr },
                                             UndeliveredCase{ "unreachable", "UserFeedBackDialog_.html" },
                                             UndeliveredCase{ "refusing", "UserFeedBackDialog_.html" }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

class ACrashReportToAStallingService : public ::testing::TestWithParam<StallingService::Kind>
{
};

TEST_P (ACrashReportToAStallingService, GivesUpInTimeForTheRunLogLineAndThePageBeforeTheDeadline)
{
    const StallingService service (GetParam());
    // The environment is empty except for the stalled lookup, where it preloads the library that
    // hangs on the name in the DSN.
    CrashChildRun crash ("null", service.getDsn(), {}, service.childEnvironment());
    crash.finish (40);
    ASSERT_TRUE (crash.endedBy (SIGSEGV)) << "status " << crash.status << " after " << crash.seconds << " s";
    // The lower bound matters as well: if the connection failed at once, the child would end early
    // and the checks below could pass without any stall.
    EXPECT_GT (crash.seconds, vx::crash::crashUploadBudgetMs / 1000.0 - 1) << "the service did not hold the upload";

    const auto dumps = crash.files ("*.dmp");
    ASSERT_EQ (dumps.size(), 1);
    EXPECT_TRUE (crash.runLog().contains ("Crash dump kept: " + dumps[0].getFullPathName() + "\r\n"));

    const auto pages = crash.files ("*.html");
    ASSERT_EQ (pages.size(), 1);
    EXPECT_EQ (pages[0].getFileName(), "UserFeedBackDialog_.html");
    // The child appends one line for each page opened, so equality after trimming means that
    // exactly one was opened.
    EXPECT_EQ (crash.crashFolder().getChildFile ("opened.txt").loadFileAsString().trim(), pages[0].getFullPathName());

    // Other kinds are left out because countRequests is 0 for those without a receiver, whatever
    // the client did.
    if (GetParam() == StallingService::trickling)
        EXPECT_EQ (service.countRequests(), 1);
}

// The name's lookup, connecting and the TLS handshake stall as well as the answer.
INSTANTIATE_TEST_SUITE_P (Services,
                          ACrashReportToAStallingService,
                          ::testing::Values (StallingService::trickling,
                                             StallingService::silent,
                                             StallingService::unanswering,
                                             StallingService::silentHttps,
                                             StallingService::tricklingHttps,
                                             StallingService::stalledLookup),
                          [] (const auto& info)
                          { return std::string (StallingService::nameOf (info.param)); });

struct StuckCase
{
    const char* name;
    bool alarmBlocked; // SIGALRM blocked in every thread of the child
    int status;        // the service's answer to the upload
};

std::ostream& operator<< (std::ostream& s, const StuckCase& c)
{
    return s << c.name;
}

class ACrashReportStuckOnALock : public ::testing::TestWithParam<StuckCase>
{
};

TEST_P (ACrashReportStuckOnALock, EndsTheProcessWithItsSignalAtTheDeadline)
{
    LoopbackReceiver::Options answering;
    answering.status = GetParam().status;
    LoopbackReceiver service (answering);
    // Both arms name the list type, as a bare braced list cannot stand in a conditional
    // expression. With SIGALRM blocked, the process must still end on time.
    CrashChildRun crash ("stuck", service.getDsn(), GetParam().alarmBlocked ? std::initializer_list<int>{ SIGALRM } : std::initializer_list<int>{});

    const auto deadline = static_cast<double> (vx::crash::ExceptionHandler::callbackDeadlineSeconds);
    // Ten seconds of grace: a child still running then stays unfinished, so endedBy is false and
    // the run's destructor kills it.
    crash.finish (deadline + 10);
    EXPECT_TRUE (crash.endedBy (SIGSEGV)) << "status " << crash.status << " after " << crash.seconds << " s";
    // An earlier end would mean that the report never got stuck, and the deadline would not have
    // been tested.
    EXPECT_GT (crash.seconds, deadline - 1);
    const auto dumps = crash.files ("*.dmp");
    ASSERT_EQ (dumps.size(), 1) << "the dump of a report cut short stays";
    EXPECT_TRUE (crash.crashFolder().getChildFile ("opened.txt").existsAsFile()) << "stuck in opening the page";

    // A dump the service refused is known to stay before the page is opened.
    if (GetParam().status != 200)
        EXPECT_TRUE (crash.runLog().contains ("Crash dump kept: " + dumps[0].getFullPathName() + "\r\n"));
}

INSTANTIATE_TEST_SUITE_P (SignalMasks,
                          ACrashReportStuckOnALock,
                          ::testing::Values (StuckCase{ "nothing_blocked", false, 200 },
                                             StuckCase{ "alarm_blocked", true, 200 },
                                             StuckCase{ "refused_dump", false, 403 }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace
