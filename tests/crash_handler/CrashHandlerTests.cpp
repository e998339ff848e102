/*
 * Starts a child program that crashes in a chosen way and checks what it leaves behind: its wait
 * status, its minidumps and its callback lines. runCrashChild() gathers these into a CrashRun,
 * which the fixtures hold during a test and whose folder they delete afterwards. The dumps are
 * read back with lldb and minidump_stackwalk, while nm supplies the function ranges that the stack
 * frames are compared with. The later tests work in the test process itself, where a fixture saves
 * the signal actions first and puts them back at the end.
 */
#include "UniqueFolder.h"

#include <gtest/gtest.h>

#include <sentry_juce/sentry_juce.h>

#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
const char* const markerName = "VANTOR_CRASH_TEST_MARKER";

/** What a crashed child left behind. */
struct CrashRun
{
    juce::File folder;
    // The raw value from waitpid, to be read with the WIF macros. It stays 0 when the child could
    // not be started, which reads as a normal exit and not as an end by a signal.
    int status = 0;
    juce::Array<juce::File> dumps;
    juce::StringArray callbacks; // folder|id|succeeded|allocations|errno
    juce::String marker;

    // Gives an empty File unless there is exactly one dump, so a test that goes on to open it
    // fails instead of reading an arbitrary one.
    juce::File onlyDump() const { return dumps.size() == 1 ? dumps.getFirst() : juce::File(); }
    // An index without a callback yields no fields, because StringArray returns an empty string
    // for an index out of range.
    juce::StringArray callbackFields (int index) const { return juce::StringArray::fromTokens (callbacks[index], "|", ""); }
};

/** Runs the crash child in a fresh dump folder, with a unique marker in its
    environment, and waits for it to end.
*/
CrashRun runCrashChild (const juce::String& mode)
{
    CrashRun run;
    run.folder = vx::test::createUniqueFolder (juce::File (VANTOR_TEST_BINARY_DIR).getChildFile ("runs"), mode);
    run.marker = "vx-env-" + juce::Uuid().toString();

    juce::StringArray environment;
    // An inherited marker is dropped, so that the child gets a single entry with the value the
    // test later searches for. The "=" in the comparison keeps variables whose names merely begin
    // with the marker's name.
    for (auto** e = environ; *e != nullptr; ++e)
        if (! juce::String (*e).startsWith (juce::String (markerName) + "="))
            environment.add (*e);
    environment.add (juce::String (markerName) + "=" + run.marker);

    // These pointers refer to the text held by the strings in environment, so that array must stay
    // alive and unchanged until the spawn. The list has to end with a null pointer.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (const_cast<char*> (e.toRawUTF8()));
    envp.push_back (nullptr);

    const juce::String child (VANTOR_CRASH_CHILD);
    const auto folderPath = run.folder.getFullPathName();
    char* argv[] = { const_cast<char*> (child.toRawUTF8()),
                     const_cast<char*> (mode.toRawUTF8()),
                     const_cast<char*> (folderPath.toRawUTF8()),
                     nullptr };

    pid_t pid = 0;
    // posix_spawn does not search PATH, so the child must be given as a path. On failure the
    // folder is already set for the later clean-up, and the empty lists make the tests that expect
    // a dump or a callback fail.
    if (posix_spawn (&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0)
        return run;
    waitpid (pid, &run.status, 0);

    run.dumps = run.folder.findChildFiles (juce::File::findFiles, false, "*.dmp");
    const auto callbacks = run.folder.getChildFile ("callbacks.txt");
    if (callbacks.existsAsFile())
        callbacks.readLines (run.callbacks);
    // With the empty lines gone, the size of the list is the number of callbacks, which the tests
    // rely on.
    run.callbacks.removeEmptyStrings();
    return run;
}

struct ToolOutput
{
    juce::String text;
    // Stays -1 when the tool could not be started, so that this is not taken for success.
    int exitCode = -1;
};

/** Runs a reader on a dump and collects what it prints on the streams asked for. */
ToolOutput runTool (const juce::StringArray& command, int streams = juce::ChildProcess::wantStdOut)
{
    ToolOutput result;
    juce::ChildProcess process;
    if (! process.start (command, streams))
        return result;
    // The output is read before the wait: a tool that fills the pipe would block in its write and
    // not exit while nobody reads. The timeout covers only the wait after the output has ended.
    result.text = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = static_cast<int> (process.getExitCode());
    return result;
}

bool endedBySignal (int status, int sig)
{
    // WTERMSIG has a meaning only when WIFSIGNALED holds, hence the order. A child that exits by
    // itself, with whatever code, does not count.
    return WIFSIGNALED (status) && WTERMSIG (status) == sig;
}

/** Where a function of the crash child lies, as offsets into its image. */
struct CodeRange
{
    // The end is the start plus the size: a function of 0x40 bytes at 0x1000 ends at 0x1040, and a
    // return address of 0x1040 still counts as inside. Both stay 0 when the function is not found.
    uint64_t begin = 0, end = 0;
    /** Frame 0's offset is the instruction's, a caller's is its return
        address: just past the call, which may be the function's last
        instruction (a call of abort, say).
    */
    bool holdsFrame (uint64_t offset) const { return offset >= begin && offset <= end; }
};

// Takes the first matching symbol. nm prints link-time addresses, which equal offsets into the
// image when it is linked at base 0, as a position-independent executable is.
CodeRange childFunction (const juce::String& name)
{
    const auto symbols = runTool ({ "nm", "--demangle", "--print-size", "--defined-only", VANTOR_CRASH_CHILD });
    for (auto& line : juce::StringArray::fromLines (symbols.text))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        // The fields are address, size, type and name. The name is cut at its first space, as in
        // "crashByNullDereference(int", so only its start is compared; the added parenthesis rules
        // out longer names with the same beginning. A symbol printed without a size has fewer
        // fields and is passed over.
        if (fields.size() >= 4 && fields[3].startsWith (name + "("))
        {
            const auto begin = static_cast<uint64_t> (fields[0].getHexValue64());
            return { begin, begin + static_cast<uint64_t> (fields[1].getHexValue64()) };
        }
    }
    return {};
}

/** The module offsets of the crashing thread's frames in the child's own
    image, from minidump_stackwalk's machine-readable output.
*/
juce::Array<uint64_t> crashingThreadOffsetsInChild (const juce::String& machineOutput)
{
    const auto lines = juce::StringArray::fromLines (machineOutput);
    juce::String crashingThread;
    for (auto& line : lines)
        if (line.startsWith ("Crash|"))
            crashingThread = juce::StringArray::fromTokens (line, "|", "")[3];

    juce::Array<uint64_t> offsets;
    for (auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "|", "");
        // A frame line holds thread, frame, module, function, source file, line and offset. The
        // tool is run without a symbol path, so the offset counts from the start of the module and
        // not from a function or source line.
        if (fields.size() == 7 && fields[0] == crashingThread && fields[2] == "crash_handler_child")
            offsets.add (static_cast<uint64_t> (fields[6].fromFirstOccurrenceOf ("0x", false, false).getHexValue64()));
    }
    return offsets;
}

//==============================================================================
struct CrashCase
{
    // Goes to the child as its first argument and also names the test case.
    const char* mode;
    int signal;
    const char* crashingFunction;
};

std::ostream& operator<< (std::ostream& s, const CrashCase& c)
{
    return s << c.mode;
}

class ACrashingChild : public ::testing::TestWithParam<CrashCase>
{
protected:
    // The child runs anew for each test of each case, so no test depends on files from another
    // one's run.
    void SetUp() override { run = runCrashChild (GetParam().mode); }
    void TearDown() override { run.folder.deleteRecursively(); }

    CrashRun run;
};

// GoogleTest accepts only letters, digits and underscores in these names, so "null-dereference"
// becomes "null_dereference". The two overflow cases need an alternate signal stack: a handler
// cannot run on the stack that has just run out, and the child would end without a dump.
INSTANTIATE_TEST_SUITE_P (CrashKinds,
                          ACrashingChild,
                          ::testing::Values (CrashCase{ "null-dereference", SIGSEGV, "crashByNullDereference" },
                                             CrashCase{ "abort-on-worker", SIGABRT, "crashByAbort" },
                                             CrashCase{ "failed-check", SIGABRT, "crashByFailedCheck" },
                                             CrashCase{ "stack-overflow", SIGSEGV, "overflowStack" },
                                             CrashCase{ "stack-overflow-in-reload-job", SIGSEGV, "overflowStack" }),
                          [] (const auto& info)
                          { return juce::String (info.param.mode).replace ("-", "_").toStdString(); });

TEST_P (ACrashingChild, WritesExactlyOneMinidumpAndCallsTheCallbackOnceWithItsFolderAndId)
{
    EXPECT_TRUE (endedBySignal (run.status, GetParam().signal)) << "status " << run.status;
    // These two stop the test on failure, because the lines below read the one dump and the one
    // callback.
    ASSERT_EQ (run.dumps.size(), 1);
    ASSERT_EQ (run.callbacks.size(), 1);

    const auto fields = run.callbackFields (0);
    ASSERT_EQ (fields.size(), 5);
    EXPECT_EQ (juce::File (fields[0]), run.folder);
    EXPECT_EQ (fields[1] + ".dmp", run.onlyDump().getFileName());
    EXPECT_EQ (fields[2], "1") << "the writer reported a failure";

    // A fresh random UUID in canonical lower-case form.
    EXPECT_EQ (fields[1].length(), 36);
    EXPECT_TRUE (fields[1].containsOnly ("0123456789abcdef-"));
    // Eight digits, a hyphen, four digits and another hyphen take the indices 0 to 13, so index 14
    // is the version digit, which is 4 for a random UUID.
    EXPECT_EQ (fields[1][14], '4');
}

// A crash can hit while the heap's lock is held, and an allocation in the handler could then wait
// forever. The child counts on the crashing thread from just before the crash, or, for the failed
// check, from the filter on, and stops when the callback is entered.
TEST_P (ACrashingChild, AllocatesNothingBetweenTheCrashAndTheCallback)
{
    ASSERT_EQ (run.callbacks.size(), 1);
    EXPECT_EQ (run.callbackFields (0)[3], "0");
}

// Linux places the environment strings at the top of the main thread's stack, and a minidump
// carries copies of stack memory, so they could end up in the dump unless they are kept out.
TEST_P (ACrashingChild, LeavesNoEnvironmentValueInTheDump)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (run.onlyDump().loadFileAsData (bytes));
    // Without a minimum size, an empty or cut-off dump would pass the searches below simply by
    // holding nothing.
    ASSERT_GT (bytes.getSize(), 1000u);

    const auto marker = run.marker.toStdString();
    const std::string_view dump (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_EQ (dump.find (marker), std::string_view::npos);
    EXPECT_EQ (dump.find (markerName), std::string_view::npos);
}

TEST_P (ACrashingChild, LetsLldbShowTheCrashingFunctionAndTheOtherThreads)
{
    const auto dump = run.onlyDump();
    ASSERT_TRUE (dump.existsAsFile());

    // Leaving out the init file keeps a user's own lldb settings from changing the output that is
    // searched here.
    const auto out = runTool ({ "lldb", "--no-lldbinit", "--batch", "--core", dump.getFullPathName(), "-o", "thread backtrace all" });
    EXPECT_TRUE (out.text.contains (GetParam().crashingFunction)) << out.text;

    // The two idle threads' frames come from registers read while they were
    // stopped, not from the crashing thread's context.
    int idleThreads = 0;
    // Counts lines and not threads, so it relies on the name standing on one line of each idle
    // thread's backtrace.
    for (auto& line : juce::StringArray::fromLines (out.text))
        idleThreads += line.contains ("idleWorker") ? 1 : 0;
    EXPECT_EQ (idleThreads, 2) << out.text;
}

TEST_P (ACrashingChild, LetsMinidumpStackwalkReadTheDumpWithoutErrors)
{
    const auto dump = run.onlyDump();
    ASSERT_TRUE (dump.existsAsFile());

    const auto machine = runTool ({ VANTOR_MINIDUMP_STACKWALK, "-m", dump.getFullPathName() });
    EXPECT_EQ (machine.exitCode, 0);

    const auto signalName = GetParam().signal == SIGSEGV ? "SIGSEGV" : "SIGABRT";
    const auto lines = juce::StringArray::fromLines (machine.text);
    EXPECT_TRUE (lines.joinIntoString ("\n").contains (juce::String ("Crash|") + signalName)) << machine.text;
    EXPECT_TRUE (machine.text.contains ("OS|Linux")) << machine.text;

    const auto crashingFunction = childFunction (GetParam().crashingFunction);
    // An empty range means that nm failed or does not list the function. Stopping here keeps that
    // apart from a stack that was read wrongly.
    ASSERT_LT (crashingFunction.begin, crashingFunction.end);
    const auto offsets = crashingThreadOffsetsInChild (machine.text);
    // Any frame will do, not just the topmost: after an abort the top frames belong to the C
    // library, and the child's function is one of their callers.
    EXPECT_TRUE (std::any_of (offsets.begin(), offsets.end(), [&] (uint64_t offset)
                              { return crashingFunction.holdsFrame (offset); }))
        << GetParam().crashingFunction << " is on no frame of the crashing thread:\n"
        << machine.text;

    // A second run without -m, for the messages on stderr. The shortened "rror reading" matches
    // the phrase with a capital or a small first letter.
    const auto log = runTool ({ VANTOR_MINIDUMP_STACKWALK, dump.getFullPathName() }, juce::ChildProcess::wantStdErr);
    for (auto& line : juce::StringArray::fromLines (log.text))
        EXPECT_FALSE (line.contains ("ERROR") || line.contains ("rror reading")) << line;
}

//==============================================================================
class ACrashChildRun : public ::testing::Test
{
protected:
    void TearDown() override { run.folder.deleteRecursively(); }
    CrashRun run;
};

// The filter's refusal must stop only the dump: the process still has to die of its original
// signal.
TEST_F (ACrashChildRun, WritesNoDumpAndCallsNoCallbackWhenTheFilterRefuses)
{
    run = runCrashChild ("refuse");
    EXPECT_TRUE (endedBySignal (run.status, SIGSEGV)) << "status " << run.status;
    EXPECT_TRUE (run.dumps.isEmpty());
    EXPECT_TRUE (run.callbacks.isEmpty());
}

// The child crashes with SIGSEGV, and its callback writes its line before it aborts. Ending with
// SIGABRT, one dump and one line shows that the second crash did not start the handling over
// again.
TEST_F (ACrashChildRun, EndsAtOnceWhenTheCallbackItselfCrashes)
{
    run = runCrashChild ("crash-in-callback");
    EXPECT_TRUE (endedBySignal (run.status, SIGABRT)) << "status " << run.status;
    EXPECT_EQ (run.dumps.size(), 1);
    EXPECT_EQ (run.callbacks.size(), 1);
}

TEST_F (ACrashChildRun, KeepsTheCrashedThreadsErrnoUntilTheCallback)
{
    // The dump helper shares the crashed thread's thread-local storage.
    run = runCrashChild ("null-dereference");
    ASSERT_EQ (run.callbacks.size(), 1);
    EXPECT_EQ (run.callbackFields (0)[4], "4242");
}

// Both threads wait for one flag and then make the same null write. Whichever is handled first,
// the other must neither add a dump or callback nor spoil the one being written.
TEST_F (ACrashChildRun, WritesOneDumpWhenTwoThreadsCrashAtOnce)
{
    run = runCrashChild ("two-threads-at-once");
    EXPECT_TRUE (endedBySignal (run.status, SIGSEGV)) << "status " << run.status;
    EXPECT_EQ (run.dumps.size(), 1);
    ASSERT_EQ (run.callbacks.size(), 1);
    EXPECT_EQ (run.callbackFields (0)[2], "1");
}

// The child makes wait4 fail with ECHILD through a seccomp filter. waitid still works, and the
// callback uses it to look for a remaining child process, running or not yet reaped.
TEST_F (ACrashChildRun, EndsTheDumpHelperAndWritesTheDumpAloneWhenWaitingForTheHelperFails)
{
    run = runCrashChild ("waiting-fails");
    EXPECT_TRUE (endedBySignal (run.status, SIGSEGV)) << "status " << run.status;
    ASSERT_EQ (run.callbacks.size(), 1);
    EXPECT_EQ (run.callbackFields (0)[2], "1");

    // Written by the crashing thread alone: the helper was ended (and
    // reaped) before, so it cannot write the file any more.
    EXPECT_FALSE (run.folder.getChildFile ("helper-left.txt").exists());
    const auto dump = run.onlyDump();
    ASSERT_TRUE (dump.existsAsFile());
    const auto out = runTool ({ "lldb", "--no-lldbinit", "--batch", "--core", dump.getFullPathName(), "-o", "thread backtrace all" });
    EXPECT_TRUE (out.text.contains ("crashByNullDereference")) << out.text;
}

// The previous handler writes its file and exits with 42, so here the child ends by a normal exit
// and not by a signal.
TEST_F (ACrashChildRun, PassesTheSignalOnToThePreviousHandlerAfterTheDump)
{
    run = runCrashChild ("previous");
    ASSERT_TRUE (WIFEXITED (run.status)) << "status " << run.status;
    EXPECT_EQ (WEXITSTATUS (run.status), 42);
    EXPECT_TRUE (run.folder.getChildFile ("previous.txt").existsAsFile());
    EXPECT_EQ (run.dumps.size(), 1);
    EXPECT_EQ (run.callbacks.size(), 1);
}

//==============================================================================
const int handledSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT };

// Serves only as a recognisable address. As it is neither the default action nor the ignoring one,
// a handler that resets the signals to the default instead of restoring them is noticed.
void placeholderHandler (int) {}

/** Whether a byte of this process can be read, asked of the kernel. */
bool isReadable (const void* address)
{
    int ends[2];
    if (pipe (ends) != 0)
        return false;
    // For an address that cannot be read, write fails with EFAULT instead of raising SIGSEGV, so
    // the test process survives the question. A single byte fits into the empty pipe, so the call
    // does not block.
    const bool readable = write (ends[1], address, 1) == 1;
    close (ends[0]);
    close (ends[1]);
    return readable;
}

/** Whether the calling thread has an alternate stack with an inaccessible
    page right below it.
*/
::testing::AssertionResult hasGuardedAlternateStack()
{
    stack_t stack{};
    sigaltstack (nullptr, &stack);
    if ((stack.ss_flags & SS_DISABLE) != 0)
        return ::testing::AssertionFailure() << "no alternate stack";
    if (stack.ss_size < 64u * 1024u)
        return ::testing::AssertionFailure() << "an alternate stack of " << stack.ss_size << " bytes";
    const auto* bottom = static_cast<const char*> (stack.ss_sp);
    // ss_sp is the lowest address, so these are the first and the last byte of the stack. They
    // must be readable for the next check to say something about a border.
    if (! isReadable (bottom) || ! isReadable (bottom + stack.ss_size - 1))
        return ::testing::AssertionFailure() << "an alternate stack that cannot be read";
    // The stack grows downwards, so an overflow of the alternate stack reaches this byte first and
    // faults there instead of overwriting other memory.
    if (isReadable (bottom - 1))
        return ::testing::AssertionFailure() << "no guard page below the alternate stack";
    return ::testing::AssertionSuccess();
}

struct SignalActions
{
    struct sigaction actions[std::size (handledSignals)]{};

    static SignalActions current()
    {
        SignalActions s;
        for (size_t i = 0; i < std::size (handledSignals); ++i)
            sigaction (handledSignals[i], nullptr, &s.actions[i]);
        return s;
    }

    // The flag is tested first because sa_handler and sa_sigaction may share storage: with
    // SA_SIGINFO set, sa_handler is not the member to read.
    bool allAre (void (*handler) (int)) const
    {
        for (auto& a : actions)
            if ((a.sa_flags & SA_SIGINFO) != 0 || a.sa_handler != handler)
                return false;
        return true;
    }

    // Not the opposite of allAre(): when the handler is set for some of the signals and not for
    // others, both return false.
    bool noneAre (void (*handler) (int)) const
    {
        for (auto& a : actions)
            if ((a.sa_flags & SA_SIGINFO) == 0 && a.sa_handler == handler)
                return false;
        return true;
    }
};

class InstalledSignalActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the placeholders are set; otherwise TearDown() would put the
        // placeholders back and leave them to the tests that follow.
        original = SignalActions::current();
        for (auto sig : handledSignals)
            std::signal (sig, placeholderHandler);
        sigaltstack (nullptr, &stackBefore);
    }

    void TearDown() override
    {
        for (size_t i = 0; i < std::size (handledSignals); ++i)
            sigaction (handledSignals[i], &original.actions[i], nullptr);
        ownFolder.deleteRecursively();
    }

    SignalActions original;
    stack_t stackBefore{};
    juce::File ownFolder = vx::test::createUniqueFolder (juce::File (VANTOR_TEST_BINARY_DIR).getChildFile ("runs"), "actions");
    // Not there yet: the handler makes its dump folder itself.
    juce::File folder = ownFolder.getChildFile ("dumps");
};

TEST_F (InstalledSignalActions, AreReplacedOnAnAlternateStackAndPutBackWhenTheHandlerIsDestroyed)
{
    {
        // The inner block ends the handler's life, so that the checks after it see what its
        // destructor restored.
        vx::crash::ExceptionHandler handler (folder, nullptr, nullptr, true);
        ASSERT_TRUE (handler.isInstalled());

        const auto during = SignalActions::current();
        EXPECT_TRUE (during.noneAre (placeholderHandler));
        // Without SA_ONSTACK the kernel would run the handler on the crashed thread's normal
        // stack, even though an alternate one exists.
        for (auto& a : during.actions)
            EXPECT_NE (a.sa_flags & SA_ONSTACK, 0);

        EXPECT_TRUE (hasGuardedAlternateStack());

        EXPECT_TRUE (folder.isDirectory());
        EXPECT_TRUE (handler.getNextDumpFile().isAChildOf (folder));
        EXPECT_EQ (handler.getNextDumpFile().getFileExtension(), ".dmp");
    }

    EXPECT_TRUE (SignalActions::current().allAre (placeholderHandler));

    stack_t stackAfter{};
    sigaltstack (nullptr, &stackAfter);
    EXPECT_EQ (stackAfter.ss_flags, stackBefore.ss_flags);
    EXPECT_EQ (stackAfter.ss_sp, stackBefore.ss_sp);
}

TEST_F (InstalledSignalActions, StayInstalledWhenAHandlerIsReplacedByANewOneAndComeBackWhenThatOneGoes)
{
    // As a handler held by a unique_ptr is replaced: the new one is made
    // before the old one is destroyed.
    auto handler = std::make_unique<vx::crash::ExceptionHandler> (folder, nullptr, nullptr, true);
    handler = std::make_unique<vx::crash::ExceptionHandler> (folder, nullptr, nullptr, true);

    // The old handler's destructor has run by now, after the new one's constructor. Had it put the
    // placeholders back, the new handler would no longer get the signals.
    EXPECT_TRUE (SignalActions::current().noneAre (placeholderHandler));
    stack_t stack{};
    sigaltstack (nullptr, &stack);
    EXPECT_EQ (stack.ss_flags & SS_DISABLE, 0);

    // The second handler was made while the first was still installed. The placeholders return
    // only if the actions from before the first one were kept across the replacement.
    handler.reset();
    EXPECT_TRUE (SignalActions::current().allAre (placeholderHandler));
    sigaltstack (nullptr, &stack);
    EXPECT_EQ (stack.ss_flags, stackBefore.ss_flags);
}

TEST (ThreadAlternateStack, IsMadeOnceWithAGuardPageForAThreadThatAsks)
{
    // Uses a thread of its own because a new thread starts without an alternate stack, whatever
    // the test's thread has by now.
    std::thread ([]
                 {
                     stack_t before{};
                     sigaltstack (nullptr, &before);
                     EXPECT_NE (before.ss_flags & SS_DISABLE, 0);

                     vx::crash::installAlternateSignalStackForThisThread();
                     EXPECT_TRUE (hasGuardedAlternateStack());

                     stack_t first{}, second{};
                     sigaltstack (nullptr, &first);
                     // A repeated call must keep the existing stack, so the address read after it
                     // has to be the same as before.
                     vx::crash::installAlternateSignalStackForThisThread();
                     sigaltstack (nullptr, &second);
                     EXPECT_EQ (second.ss_sp, first.ss_sp); })
        .join();
}

// The last constructor argument is false here, so the placeholders must still be in place while
// the handler object is alive.
TEST_F (InstalledSignalActions, StayUntouchedWhenInstallingIsOff)
{
    vx::crash::ExceptionHandler handler (folder, nullptr, nullptr, false);
    EXPECT_FALSE (handler.isInstalled());
    EXPECT_TRUE (SignalActions::current().allAre (placeholderHandler));
}
} // namespace
