#include "LoopbackReceiver.h"
#include "UniqueFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using vx::test::LoopbackReceiver;
using vx::test::toBytes;

/** One run of the crash child with a home folder of its own; its standard
    error goes to a file there.
*/
struct CrashRun
{
    CrashRun (const juce::String& mode, const juce::String& dsn)
        : home (vx::test::createUniqueTemporaryFolder ("crash-home"))
    {
        const juce::StringArray command{ "/usr/bin/env", "HOME=" + home.getFullPathName(), VANTOR_CRASH_REPORT_CHILD, mode, dsn };
        std::vector<char*> argv;
        for (auto& argument : command)
            argv.push_back (const_cast<char*> (argument.toRawUTF8()));
        argv.push_back (nullptr);

        const auto errorFile = home.getChildFile ("stderr.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 2, errorFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        pid_t pid = 0;
        const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        if (spawned != 0)
        {
            ADD_FAILURE() << "the crash child did not start";
            return;
        }

        for (int waited = 0; waited < 60000 && ! finished; waited += 10)
        {
            finished = waitpid (pid, &status, WNOHANG) == pid;
            if (! finished)
                juce::Thread::sleep (10);
        }
        if (! finished)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
        output = errorFile.loadFileAsString();
    }

    ~CrashRun() { home.deleteRecursively(); }

    bool endedBySignal (int sig) const { return finished && WIFSIGNALED (status) && WTERMSIG (status) == sig; }

    juce::File crashFolder() const { return home.getChildFile (".config/Vantor/Crashes"); }

    juce::Array<juce::File> files (const juce::String& pattern) const
    {
        return crashFolder().findChildFiles (juce::File::findFiles, false, pattern);
    }

    juce::File home;
    juce::String output;
    bool finished = false;
    int status = 0;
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
    int signal;
};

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
    const CrashRun run (GetParam().mode, receiver.getDsn());
    ASSERT_TRUE (run.finished);
    EXPECT_TRUE (run.endedBySignal (GetParam().signal)) << "status " << run.status << "\n"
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
    EXPECT_EQ (run.crashFolder().getChildFile ("opened.txt").loadFileAsString().trim(), pages[0].getFullPathName());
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
    const CrashRun run ("foreign", receiver.getDsn());
    ASSERT_TRUE (run.finished);
    EXPECT_TRUE (run.endedBySignal (SIGABRT)) << "status " << run.status << "\n"
                                              << run.output;

    juce::Thread::sleep (300);
    EXPECT_TRUE (receiver.getRequests().isEmpty());
    EXPECT_TRUE (run.files ("*.html").isEmpty());
    EXPECT_TRUE (run.files ("*.dmp").isEmpty());
}
} // namespace
