/*
 * Tests the crash reporting inside the test process, without a real crash: the stack filter, the
 * naming of a crash, the upload, the feedback page and the handling of dump files. The CrashReport
 * tests start Sentry against a LoopbackReceiver or a closed port, then call sendMinidump with a
 * made-up dump, or crashCallback with the folder and id of a dump file. They then compare the
 * received request, the log, the opened pages and the files left in the crash folder. Tests that
 * loop over several answers tear Sentry and its folder down at the start of each round.
 */
#include "LoopbackReceiver.h"
#include "SentryFixture.h"

#include <csignal>
#include <stdexcept>

namespace vx::test
{
// Lives in a named namespace because the test expects the full type name in the text; an anonymous
// namespace would show up in that name.
struct CustomFailure : std::logic_error
{
    using std::logic_error::logic_error;
};
} // namespace vx::test

namespace
{
using vx::test::LoopbackReceiver;
using vx::test::toBytes;

// One frame inside the image is enough, wherever it stands in the stack. The range is half open:
// begin counts as inside, while end and begin - 1 do not. An empty stack is rejected.
TEST (CrashFilter, AcceptsOnlyStacksWithAFrameInTheProgramsCode)
{
    constexpr uint64_t begin = 0x10000, end = 0x20000;
    constexpr uint64_t own = 0x12345, foreign = 0x7f0000001000;

    struct Case
    {
        std::vector<uint64_t> frames;
        bool accepted;
    };

    const Case cases[] = {
        { {}, false },
        { { own }, true },
        { { foreign, foreign, foreign }, false },
        { { foreign, foreign, foreign, own }, true },
        { { begin }, true },
        { { end, begin - 1 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vx::crash::isStackThroughImage (c.frames.data(), static_cast<int> (c.frames.size()), begin, end), c.accepted)
            << c.frames.size() << " frames";
}

class CrashReportJobPool : public vx::test::SentryFixture
{
};

// An alternate stack lets a signal handler run even when the thread's own stack has overflowed.
// The setting belongs to a single thread, so it has to be read from within a job.
TEST_F (CrashReportJobPool, RunsItsJobsOnAThreadWithAnAlternateSignalStack)
{
    // Starts as disabled, so the test passes only if the job has really stored its own flags.
    std::atomic<int> flags{ SS_DISABLE };
    juce::WaitableEvent done;
    Sentry::getInstance()->jobPool.addJob ([&]
                                           {
                                               stack_t stack{};
                                               sigaltstack (nullptr, &stack);
                                               flags = stack.ss_flags;
                                               // Signalled after the store, so the waiting test
                                               // reads the job's flags.
                                               done.signal(); });

    ASSERT_TRUE (done.wait (10000));
    EXPECT_EQ (flags & SS_DISABLE, 0);
}

// The description comes from the exception being handled at the time of the call, so it must be
// asked for inside the catch block. Outside one it is empty, which leaves room for another name
// for the crash.
TEST (CrashTransaction, NamesTheExceptionBeingHandled)
{
    EXPECT_EQ (vx::crash::describeCurrentException(), "");

    try
    {
        throw std::runtime_error ("device lost");
    }
    catch (...)
    {
        EXPECT_EQ (vx::crash::describeCurrentException(), "Unhandled Exception std::runtime_error: device lost");
    }

    try
    {
        throw vx::test::CustomFailure ("bad state");
    }
    catch (...)
    {
        EXPECT_EQ (vx::crash::describeCurrentException(), "Unhandled Exception vx::test::CustomFailure: bad state");
    }

    try
    {
        // An int has no what() to quote, so the fixed text stands in for type and message.
        throw 42;
    }
    catch (...)
    {
        EXPECT_EQ (vx::crash::describeCurrentException(), "Unhandled Unknown Exception");
    }
}

class CrashReport : public vx::test::SentryFixture
{
protected:
    // The length of 8 is given because the header holds zero bytes, at which a C string would end.
    static juce::MemoryBlock fakeDump()
    {
        juce::MemoryBlock dump;
        dump.append ("MDMP\x93\xa7\0\0", 8);

        // Appends the first byte of i, on a little-endian machine its lowest: 0 to 255, sixteen
        // times over, 4104 bytes with the header. The upload must therefore carry zeros, line ends
        // and all other byte values unchanged.
        for (int i = 0; i < 4096; ++i)
            dump.append (&i, 1);

        return dump;
    }

    static juce::var partNamed (const juce::var& request, const juce::String& name)
    {
        if (auto* parts = request["parts"].getArray())
            for (const auto& part : *parts)
                if (part["name"].toString() == name)
                    return part;

        return {};
    }

    /** A dump file as the crash handler leaves it in the crash folder. */
    static juce::File writeDump (const Sentry& sentry, const juce::String& id)
    {
        const auto file = sentry.crashDatabaseFolder.getChildFile (id + ".dmp");
        const auto dump = fakeDump();
        EXPECT_TRUE (file.replaceWithData (dump.getData(), dump.getSize()));
        return file;
    }

    // JSON that does not parse gives a void var, so the comparisons in the tests fail instead of
    // the helper.
    static juce::var sentEvent (const juce::var& request)
    {
        return juce::JSON::parse (toBytes (LoopbackReceiver::getPartPayload (partNamed (request, "sentry"))));
    }
};

// Follows one report from end to end, then sends a second to show that the failed check was used
// up by the first.
TEST_F (CrashReport, UploadsTheDumpTheEventAndTheRunLogAndWritesTheFeedbackPage)
{
    LoopbackReceiver receiver;
    auto& sentry = startSentry (receiver.getDsn());
    juce::Logger::writeToLog ("before the crash");
    sentry.lastFailedAssertion = "Failed Assertion 'spec.numChannels == 2' in Corvel.h:118";

    const auto dump = fakeDump();
    vx::crash::sendMinidump (sentry_value_new_event(), dump);

    // Read without waiting: sendMinidump has to return only after the request has arrived, since a
    // crashing process may not live any longer.
    const auto requests = receiver.getRequests();
    ASSERT_EQ (requests.size(), 1);
    const auto& request = requests.getReference (0);
    EXPECT_EQ (request["url"].toString(), request["expected"]["minidump_url"].toString());
    EXPECT_TRUE (LoopbackReceiver::getHeaders (request, "x-sentry-auth").isEmpty());

    const auto* parts = request["parts"].getArray();
    ASSERT_NE (parts, nullptr);
    // The order is checked as well: event, dump, run log.
    ASSERT_EQ (parts->size(), 3);
    EXPECT_EQ ((*parts)[0]["name"].toString(), "sentry");

    const auto minidump = (*parts)[1];
    EXPECT_EQ (minidump["name"].toString(), "upload_file_minidump");
    EXPECT_EQ (minidump["filename"].toString(), "upload_file_minidump");
    EXPECT_EQ (minidump["content_type"].toString(), "application/octet-stream");
    EXPECT_EQ (LoopbackReceiver::getPartPayload (minidump), dump);

    const auto logName = sentry.logger->getLogFile().getFileName();
    EXPECT_EQ ((*parts)[2]["name"].toString(), logName);
    EXPECT_EQ ((*parts)[2]["filename"].toString(), logName);
    EXPECT_TRUE (toBytes (LoopbackReceiver::getPartPayload ((*parts)[2])).find ("before the crash") != std::string::npos);

    const auto event = sentEvent (request);
    EXPECT_EQ (event["level"].toString(), "fatal");
    EXPECT_EQ (event["transaction"].toString(), "Failed Assertion 'spec.numChannels == 2' in Corvel.h:118");
    EXPECT_TRUE (event["extra"]["Log"].toString().contains ("before the crash"));
    EXPECT_EQ (event["tags"]["Plugin Host"].toString(), "Unknown");
    EXPECT_EQ (event["release"].toString(), "1.1.1672");
    // 32 hex digits and 4 hyphens.
    EXPECT_EQ (event["event_id"].toString().length(), 36);
    // Cleared once used, or a later crash would be blamed on this check.
    EXPECT_TRUE (sentry.lastFailedAssertion.isEmpty());

    EXPECT_TRUE (logText().contains ("Attaching: " + sentry.logger->getLogFile().getFullPathName()));
    // This id is the one from the receiver's answer; it also names the page and fills its form.
    EXPECT_TRUE (logText().contains ("event id:e2b6c1d0-5b4c-4a7e-9f00-3c1d2e4f5a6b"));

    const auto page = sentry.crashDatabaseFolder.getChildFile ("UserFeedBackDialog_e2b6c1d0-5b4c-4a7e-9f00-3c1d2e4f5a6b.html");
    ASSERT_TRUE (page.existsAsFile());
    EXPECT_EQ (openedPages(), std::vector<juce::File>{ page });

    const auto text = page.loadFileAsString();
    EXPECT_TRUE (text.contains ("value=\"e2b6c1d0-5b4c-4a7e-9f00-3c1d2e4f5a6b\""));
    // The form posts to the host and port of the configured address, here the receiver's own.
    EXPECT_TRUE (text.contains ("url: \"http://127.0.0.1:" + juce::String (receiver.getPort()) + "/api/0/projects/vantor-org/vantor/user-feedback/\""));
    EXPECT_TRUE (text.contains ("Vantor or another plugin just crashed."));

    // A second crash report without a new failed check is a plain crash.
    vx::crash::sendMinidump (sentry_value_new_event(), dump);
    const auto second = receiver.waitForRequests (2);
    ASSERT_EQ (second.size(), 2);
    EXPECT_EQ (sentEvent (second.getReference (1))["transaction"].toString(), "CRASH!");
}

// Fixes the order of the names: the exception being handled comes first, then the last failed
// check, then plain CRASH!.
TEST_F (CrashReport, AnExceptionBeingHandledNamesTheCrashEvenAfterAFailedCheck)
{
    LoopbackReceiver receiver;
    auto& sentry = startSentry (receiver.getDsn());
    sentry.lastFailedAssertion = "Failed Assertion 'x' in a.cpp:1";

    try
    {
        throw std::runtime_error ("while handling");
    }
    catch (const std::exception&)
    {
        // Sent from inside the catch block, while the exception is still the current one.
        vx::crash::sendMinidump (sentry_value_new_event(), fakeDump());
    }

    const auto requests = receiver.waitForRequests (1);
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (sentEvent (requests.getReference (0))["transaction"].toString(), "Unhandled Exception std::runtime_error: while handling");
}

// Nothing answers, so there is no event id: the page's name and its form field keep an empty place
// for it, and the dump stays as the only copy of the report.
TEST_F (CrashReport, AnUnreachableServiceStillGivesThePageWithoutAnIdAndTheDumpIsKept)
{
    const vx::test::ClosedPort closed;
    auto& sentry = startSentry (closed.getDsn());
    const auto dumpFile = writeDump (sentry, "0a1b2c3d-dump");

    // Folder and id are passed apart; the callback puts them together as id.dmp, the name
    // writeDump uses.
    EXPECT_TRUE (vx::crash::crashCallback (sentry.crashDatabaseFolder.getFullPathName().toRawUTF8(), "0a1b2c3d-dump", nullptr, true));

    EXPECT_TRUE (dumpFile.existsAsFile());
    EXPECT_TRUE (logText().contains ("Crash dump kept: " + dumpFile.getFullPathName() + "\r\n"));
    const auto page = sentry.crashDatabaseFolder.getChildFile ("UserFeedBackDialog_.html");
    ASSERT_TRUE (page.existsAsFile());
    EXPECT_TRUE (page.loadFileAsString().contains ("name=\"event_id\" value=\"\""));
    EXPECT_EQ (openedPages(), std::vector<juce::File>{ page });
    // The line end directly after the colon shows that the id is empty; a bare prefix would match
    // any id.
    EXPECT_TRUE (logText().contains ("event id:\r\n"));
}

TEST_F (CrashReport, WithoutAnAddressNoPageIsWrittenOrOpenedAndTheDumpIsKept)
{
    auto& sentry = startSentry ("");
    const auto dumpFile = writeDump (sentry, "no-address");

    EXPECT_TRUE (vx::crash::crashCallback (sentry.crashDatabaseFolder.getFullPathName().toRawUTF8(), "no-address", nullptr, true));

    EXPECT_TRUE (dumpFile.existsAsFile());
    EXPECT_TRUE (logText().contains ("Crash dump kept: " + dumpFile.getFullPathName() + "\r\n"));
    // Searches subfolders too, so a page written in the wrong place is found as well.
    EXPECT_TRUE (sentry.crashDatabaseFolder.findChildFiles (juce::File::findFiles, true, "*.html").isEmpty());
    EXPECT_TRUE (openedPages().empty());
}

TEST_F (CrashReport, OnlyTheNewestTenDumpsAreKept)
{
    auto& sentry = startSentry ("");
    const auto now = juce::Time::getCurrentTime();

    // old-0 is 12 hours old and old-11 one hour, so a higher number means a newer dump.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE (writeDump (sentry, "old-" + juce::String (i)).setLastModificationTime (now - juce::RelativeTime::hours (12 - i)));

    writeDump (sentry, "new");
    vx::crash::crashCallback (sentry.crashDatabaseFolder.getFullPathName().toRawUTF8(), "new", nullptr, true);

    juce::StringArray kept;
    for (const auto& dump : sentry.crashDatabaseFolder.findChildFiles (juce::File::findFiles, false, "*.dmp"))
        kept.add (dump.getFileNameWithoutExtension());
    // A folder listing has no fixed order. The sort goes by text, which puts old-10 and old-11
    // before old-3.
    kept.sort (true);

    // Of 13 dumps the new one and the nine newest old ones stay; old-0, old-1 and old-2 go.
    EXPECT_EQ (kept, juce::StringArray ({ "new", "old-10", "old-11", "old-3", "old-4", "old-5", "old-6", "old-7", "old-8", "old-9" }));
}

// Success status and event id are both needed. The 500 case carries a good id and the 200 page
// from a proxy has none; in each the dump must stay, as nothing proves that the report was stored.
TEST_F (CrashReport, TheDumpIsDeletedOnlyWhenTheServiceAnswersSuccessWithAnEventId)
{
    struct Case
    {
        int status;
        const char* answer;
        bool kept;
    };

    const Case cases[] = {
        { 200, "e2b6c1d0-5b4c-4a7e-9f00-3c1d2e4f5a6b", false },
        { 403, R"({"detail": "event rejected"})", true },
        { 500, "e2b6c1d0-5b4c-4a7e-9f00-3c1d2e4f5a6b", true },
        { 200, "<html><body>proxy error</body></html>", true },
    };

    for (const auto& c : cases)
    {
        // Destroys the objects registered for shutdown and then the crash folder, so that
        // startSentry below begins anew with this round's address and no old dump or page is
        // counted.
        juce::DeletedAtShutdown::deleteAll();
        Sentry::getCrashDatabaseLocation().deleteRecursively();
        LoopbackReceiver::Options options;
        options.status = c.status;
        options.answer = c.answer;
        LoopbackReceiver receiver (options);
        auto& sentry = startSentry (receiver.getDsn());
        const auto dumpFile = writeDump (sentry, "answered");

        vx::crash::crashCallback (sentry.crashDatabaseFolder.getFullPathName().toRawUTF8(), "answered", nullptr, true);

        // Exactly one: a refused report is not sent again before the callback returns.
        EXPECT_EQ (receiver.getRequests().size(), 1) << c.status << " " << c.answer;
        EXPECT_EQ (dumpFile.existsAsFile(), c.kept) << c.status << " " << c.answer;
        EXPECT_EQ (logText().contains ("Crash dump kept: "), c.kept) << c.status << " " << c.answer;
    }
}

// The answer comes from outside and could otherwise write log lines of its own. Line ends and
// control characters are escaped and the rest is cut at maxAnswerBytes.
TEST_F (CrashReport, TheAnswerIsLoggedAsOneLineOfAtMost64KiloBytes)
{
    struct Case
    {
        juce::String answer;
        juce::String logged;
    };

    const Case cases[] = {
        { "refused\r\nCrash dump kept: /forged\x1b[2J\\n", "refused\\r\\nCrash dump kept: /forged\\u001b[2J\\\\n" },
        { juce::String::repeatedString ("a", 70000), juce::String::repeatedString ("a", vx::crash::maxAnswerBytes) },
    };

    for (const auto& c : cases)
    {
        juce::DeletedAtShutdown::deleteAll();
        Sentry::getCrashDatabaseLocation().deleteRecursively();
        LoopbackReceiver::Options options;
        options.status = 400;
        options.answer = c.answer;
        LoopbackReceiver receiver (options);
        startSentry (receiver.getDsn());

        vx::crash::sendMinidump (sentry_value_new_event(), fakeDump());

        const auto lines = juce::StringArray::fromLines (logText());
        // Compares whole lines, so an answer cut too late or too early fails as well.
        EXPECT_TRUE (lines.contains ("event id:" + c.logged)) << c.answer.substring (0, 80);

        // Whatever follows the forged line end on that line, it must not start one.
        for (const auto& line : lines)
            EXPECT_FALSE (line.startsWith ("Crash dump kept: /forged")) << line;
    }
}

// No file named missing.dmp exists, so there is nothing to report and no page to show.
TEST_F (CrashReport, AnUnreadableDumpSendsNothingAndLeavesNoPage)
{
    LoopbackReceiver receiver;
    auto& sentry = startSentry (receiver.getDsn());

    EXPECT_TRUE (vx::crash::crashCallback (sentry.crashDatabaseFolder.getFullPathName().toRawUTF8(), "missing", nullptr, false));

    // Gives a request sent late the time to arrive before its absence is checked.
    juce::Thread::sleep (200);
    EXPECT_TRUE (receiver.getRequests().isEmpty());
    EXPECT_TRUE (sentry.crashDatabaseFolder.findChildFiles (juce::File::findFiles, false, "*.html").isEmpty());
    EXPECT_TRUE (openedPages().empty());
}

// The id becomes part of a file name, so an answer with path separators or markup must not get
// into it. Such an answer counts as no id, and the page is still written, under the name with the
// empty place.
TEST_F (CrashReport, OnlyAPlainEventIdFromTheAnswerNamesThePage)
{
    struct Case
    {
        const char* answer;
        const char* pageName;
    };

    // The first id has no hyphens and ends in a line break, which must be dropped from the name;
    // the other tests use the hyphenated form.
    const Case cases[] = {
        { "0123abcdef0123abcdef0123abcdef01\n", "UserFeedBackDialog_0123abcdef0123abcdef0123abcdef01.html" },
        { "../../../../tmp/evil", "UserFeedBackDialog_.html" },
        { "<html><body>502 Bad Gateway</body></html>", "UserFeedBackDialog_.html" },
        { "id/../../x", "UserFeedBackDialog_.html" },
    };

    for (const auto& c : cases)
    {
        juce::DeletedAtShutdown::deleteAll();
        Sentry::getCrashDatabaseLocation().deleteRecursively();
        LoopbackReceiver::Options options;
        options.answer = c.answer;
        LoopbackReceiver receiver (options);
        auto& sentry = startSentry (receiver.getDsn());

        vx::crash::sendMinidump (sentry_value_new_event(), fakeDump());

        const auto pages = sentry.crashDatabaseFolder.findChildFiles (juce::File::findFiles, true, "*.html");
        ASSERT_EQ (pages.size(), 1) << c.answer;
        EXPECT_EQ (pages[0].getFileName(), c.pageName) << c.answer;
        // Together with the name this shows that no part of the answer was taken as a path.
        EXPECT_EQ (pages[0].getParentDirectory(), sentry.crashDatabaseFolder);
        EXPECT_FALSE (pages[0].loadFileAsString().contains ("evil"));
        // Not "502": the page names the receiver's port, which may hold those digits.
        EXPECT_FALSE (pages[0].loadFileAsString().contains ("Bad Gateway"));
    }
}
} // namespace
