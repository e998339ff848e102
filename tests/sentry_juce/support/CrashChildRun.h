#pragma once

#include "UniqueFolder.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vx::test
{
/** One run of the crash-report child with a home folder of its own; its
    standard error goes to a file there. It starts at construction and is
    waited for by finish(), so several runs can go on side by side; one not
    finished is killed when the run goes.
*/
class CrashChildRun
{
public:
    /** The child starts with the blocked signals as its mask, which every
        thread it makes inherits (as from a launcher that blocks them), and
        with the extra environment variables ("NAME=value") besides HOME.
    */
    CrashChildRun (const juce::String& mode,
                   const juce::String& dsn,
                   std::initializer_list<int> blockedSignals = {},
                   const juce::StringArray& environment = {})
        : home (createUniqueTemporaryFolder ("crash-home"))
    {
        juce::StringArray command{ "/usr/bin/env", "HOME=" + home.getFullPathName() };
        command.addArray (environment);
        command.addArray ({ VANTOR_CRASH_REPORT_CHILD, mode, dsn });
        std::vector<char*> argv;
        for (auto& argument : command)
            argv.push_back (const_cast<char*> (argument.toRawUTF8()));
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 2, errorFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        sigset_t mask;
        sigemptyset (&mask);
        for (const auto sig : blockedSignals)
            sigaddset (&mask, sig);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setsigmask (&attributes, &mask);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK);

        started = juce::Time::getMillisecondCounterHiRes();
        if (posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            pid = 0;
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
    }

    ~CrashChildRun()
    {
        if (pid > 0 && ! finished)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        home.deleteRecursively();
    }

    /** Waits for the child to end, at most timeoutSeconds from its start. */
    void finish (double timeoutSeconds)
    {
        while (pid > 0 && ! finished)
        {
            finished = ::waitpid (pid, &status, WNOHANG) == pid;
            seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

            if (! finished && seconds > timeoutSeconds)
                break;
            if (! finished)
                juce::Thread::sleep (10);
        }

        output = errorFile().loadFileAsString();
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
    juce::String output; // the child's standard error, once finished
    bool finished = false;
    int status = 0;
    double seconds = 0; // from the start to the end (or the last look)

private:
    juce::File errorFile() const { return home.getChildFile ("stderr.txt"); }

    pid_t pid = 0;
    double started = 0;
};
} // namespace vx::test
