#include "LoopbackReceiver.h"
#include "UniqueFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using vx::test::LoopbackReceiver;

/** A crash child started with a home folder of its own; waited for by finish(). */
struct ChildCrash
{
    ChildCrash (const juce::String& mode, const juce::String& dsn)
        : home (vx::test::createUniqueTemporaryFolder ("crash-home"))
    {
        const auto homeSetting = "HOME=" + home.getFullPathName();
        const juce::String child (VANTOR_CRASH_REPORT_CHILD);
        char* argv[] = { const_cast<char*> ("/usr/bin/env"),
                         const_cast<char*> (homeSetting.toRawUTF8()),
                         const_cast<char*> (child.toRawUTF8()),
                         const_cast<char*> (mode.toRawUTF8()),
                         const_cast<char*> (dsn.toRawUTF8()),
                         nullptr };

        started = juce::Time::getMillisecondCounterHiRes();

        if (posix_spawn (&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
            pid = 0;
    }

    ~ChildCrash()
    {
        if (pid > 0 && ! finished)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        home.deleteRecursively();
    }

    /** Waits for the child to end, at most the given time (then it is killed). */
    void finish (double timeoutSeconds)
    {
        while (pid > 0 && ! finished)
        {
            const auto ended = ::waitpid (pid, &status, WNOHANG);
            seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
            finished = ended == pid;

            if (! finished && seconds > timeoutSeconds)
                return;

            juce::Thread::sleep (20);
        }
    }

    bool endedBy (int sig) const { return finished && WIFSIGNALED (status) && WTERMSIG (status) == sig; }

    juce::File crashFolder() const { return home.getChildFile (".config/Vantor/Crashes"); }

    juce::Array<juce::File> files (const juce::String& pattern) const
    {
        return crashFolder().findChildFiles (juce::File::findFiles, false, pattern);
    }

    juce::String runLog() const
    {
        const auto logs = home.findChildFiles (juce::File::findFiles, true, "Vantor*.log");
        return logs.size() == 1 ? logs[0].loadFileAsString() : juce::String();
    }

    juce::File home;
    pid_t pid = 0;
    double started = 0;
    double seconds = 0;
    int status = 0;
    bool finished = false;
};

/** What lldb shows of the dump's crashing thread. */
juce::String backtraceOf (const juce::File& dump)
{
    juce::ChildProcess lldb;

    if (! lldb.start ({ "lldb", "--no-lldbinit", "--batch", "--core", dump.getFullPathName(), "-o", "bt" }))
        return {};

    auto text = lldb.readAllProcessOutput();
    lldb.waitForProcessToFinish (60000);
    return text;
}

struct UndeliveredCase
{
    const char* name;
    const char* pageName; // nullptr: no page at all
};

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
    const vx::test::ClosedPort closed;

    const juce::String name (GetParam().name);
    const auto dsn = name == "no_address" ? juce::String() : name == "unreachable" ? closed.getDsn()
                                                                                   : service.getDsn();

    ChildCrash crash ("null", dsn);
    crash.finish (60);
    ASSERT_TRUE (crash.endedBy (SIGSEGV)) << "status " << crash.status;

    const auto dumps = crash.files ("*.dmp");
    ASSERT_EQ (dumps.size(), 1);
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

    EXPECT_EQ (service.getRequests().size(), name == "refusing" ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P (Services,
                          AnUndeliveredCrash,
                          ::testing::Values (UndeliveredCase{ "no_address", nullptr },
                                             UndeliveredCase{ "unreachable", "UserFeedBackDialog_.html" },
                                             UndeliveredCase{ "refusing", "UserFeedBackDialog_.html" }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

TEST (ACrashReport, EndsTheProcessWithItsSignalAtTheDeadlineWhenTheServiceTricklesOrTheCallbackIsStuck)
{
    // Both at once: each waits the whole deadline.
    LoopbackReceiver::Options trickling;
    trickling.trickle = true;
    LoopbackReceiver slowService (trickling);
    LoopbackReceiver service;

    ChildCrash slow ("null", slowService.getDsn());
    ChildCrash stuck ("stuck", service.getDsn());

    const auto deadline = static_cast<double> (vx::crash::ExceptionHandler::callbackDeadlineSeconds);

    for (auto* crash : { &slow, &stuck })
    {
        crash->finish (deadline + 30);
        EXPECT_TRUE (crash->endedBy (SIGSEGV)) << "status " << crash->status << " after " << crash->seconds << " s";
        EXPECT_GT (crash->seconds, deadline - 1);
        EXPECT_LT (crash->seconds, deadline + 10);
        EXPECT_EQ (crash->files ("*.dmp").size(), 1) << "the dump of a report cut short stays";
    }

    EXPECT_EQ (slowService.getRequests().size(), 1);
    EXPECT_TRUE (stuck.crashFolder().getChildFile ("opened.txt").existsAsFile()) << "stuck in opening the page";
}
} // namespace
