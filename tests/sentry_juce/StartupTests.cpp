/*
 * Starts the crash-reporting client in the test's own process and checks what follows: its
 * options, the crash database folder, the logger and the events that arrive over loopback. A test
 * that reads an event creates a LoopbackReceiver first, passes its DSN to startSentry and then
 * captures through captureAndReceive. Tests that look only at local state pass a fixed loopback
 * address or an empty DSN.
 */
#include "LoopbackReceiver.h"
#include "SentryFixture.h"

namespace
{
using vx::test::LoopbackReceiver;

class Startup : public vx::test::SentryFixture
{
protected:
    /** Captures an event through the installed transport and returns the event
        request as the receiver recorded it.
    */
    static juce::var captureAndReceive (const LoopbackReceiver& receiver)
    {
        auto event = sentry_value_new_event();
        sentry_value_set_by_key (event, "message", sentry_value_new_string ("start-up check"));
        const auto id = sentry_capture_event (event);
        EXPECT_FALSE (id.empty());

        // A start followed by one capture is expected to make two requests. Their order does not
        // matter, since the first one whose "json" is an object is taken; after a timeout,
        // whatever has arrived is searched.
        for (const auto& request : receiver.waitForRequests (2))
            if (request["json"].isObject())
                return request["json"];

        // ADD_FAILURE does not leave the function, so a void var goes back. Looking up a name in
        // it gives void again, and the caller's checks fail in the ordinary way.
        ADD_FAILURE() << "no event request arrived";
        return {};
    }
};

TEST_F (Startup, TheCrashDatabaseLiesInTheUsersApplicationDataFolderAndIsCreated)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vantor").getChildFile ("Crashes");
    EXPECT_EQ (Sentry::getCrashDatabaseLocation(), expected);
    // Pins the path itself, as the comparison above would still hold if both sides moved together.
    // It needs XDG_CONFIG_HOME to be unset, which the listener for isolated tests sees to.
    EXPECT_TRUE (expected.getFullPathName().endsWith ("/.config/Vantor/Crashes"));

    auto& sentry = startSentry ("");
    EXPECT_EQ (sentry.crashDatabaseFolder, expected);
    EXPECT_TRUE (expected.isDirectory());
    EXPECT_TRUE (logText().contains ("Crash database is at " + expected.getFullPathName() + "\r\n"));
    EXPECT_EQ (juce::Logger::getCurrentLogger(), sentry.logger.get());
}

TEST_F (Startup, ASecondInitializeChangesNothing)
{
    auto& sentry = startSentry ("http://first@127.0.0.1:9/1");
    const auto* handler = sentry.exceptionHandler.get();

    sentry.initialize ("http://second@127.0.0.1:9/2", "other-org", "other", "9.9");

    EXPECT_EQ (sentry.dsn, "http://first@127.0.0.1:9/1");
    EXPECT_EQ (sentry.organisationSlug, "vantor-org");
    EXPECT_EQ (sentry.projectSlug, "vantor");
    EXPECT_EQ (sentry.exceptionHandler.get(), handler);
    EXPECT_EQ (sentry::getOptions()->dsn, "http://first@127.0.0.1:9/1");
    EXPECT_EQ (sentry::getOptions()->release, "1.1.1672");
    // The first and last positions differ as soon as the line is logged twice. That it is logged
    // at all is checked by the crash database test.
    EXPECT_EQ (logText().indexOf ("Crash database is at "), logText().lastIndexOf ("Crash database is at "));
}

TEST_F (Startup, SentryVariablesInTheEnvironmentChangeNothing)
{
    LoopbackReceiver receiver;
    // Set before the start, so that the client could pick them up. If SENTRY_DSN won, the event
    // would go to another port and captureAndReceive would find nothing at the receiver.
    setenv ("SENTRY_DSN", "http://intruder@127.0.0.1:1/666", 1);
    setenv ("SENTRY_RELEASE", "6.6.6", 1);
    setenv ("SENTRY_ENVIRONMENT", "intruded", 1);

    startSentry (receiver.getDsn());
    const auto event = captureAndReceive (receiver);

    EXPECT_EQ (sentry::getOptions()->dsn, receiver.getDsn().toStdString());
    EXPECT_EQ (event["release"].toString(), "1.1.1672");
    EXPECT_EQ (event["environment"].toString(), "Unknown");
    EXPECT_EQ (event["dist"].toString(), "Undefined");
    EXPECT_EQ (receiver.getRequests().size(), 2);
}

TEST_F (Startup, AGivenReleaseIsUsedUnchanged)
{
    startSentry ("http://key@127.0.0.1:9/1", "2.0.0-beta+7");
    EXPECT_EQ (sentry::getOptions()->release, "2.0.0-beta+7");
}

TEST_F (Startup, EveryStartRemovesEarlierRunsEntries)
{
    // Three kinds of leftovers are laid out before the start: a folder with a file in it, a loose
    // file and a hidden file. A clean-up that handles only one kind leaves more than one entry.
    const auto runs = Sentry::getCrashDatabaseLocation().getChildFile ("sentry-runs");
    runs.getChildFile ("an-earlier-run").getChildFile ("session.json").create();
    runs.getChildFile ("stray.lock").create();
    runs.getChildFile (".hidden").create();

    startSentry ("http://key@127.0.0.1:9/1");

    // Hidden files are listed too, because the flag to ignore them is not given, so ".hidden"
    // would be counted if it stayed.
    const auto entries = runs.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0], sentry::getRunFolder());
    EXPECT_TRUE (entries[0].isDirectory());
}

TEST_F (Startup, EveryEventCarriesTheHostTheSystemAndTheUserAndTheRunLogIsAttached)
{
    LoopbackReceiver receiver;
    auto& sentry = startSentry (receiver.getDsn());
    // Has to come after the start, when the current logger is the run log, and before the capture,
    // so that the attached log already holds the line.
    juce::Logger::writeToLog ("a line in the run log");
    const auto event = captureAndReceive (receiver);

    // No plug-in host loads this code here: the path is the test program's own, and the host and
    // wrapper types are expected to be the fallback names.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    EXPECT_EQ (event["extra"]["Plugin Host Path"].toString(), self);
    EXPECT_EQ (event["tags"]["Plugin Host"].toString(), "Unknown");
    EXPECT_EQ (event["tags"]["Wrapper Type"].toString(), "Undefined");
    EXPECT_EQ (event["extra"]["JUCE Version"].toString(), "JUCE v7.0.5");

    EXPECT_EQ (event["contexts"]["os"]["raw_description"].toString(), vx::crash::getRawOperatingSystemDescription());
    EXPECT_EQ (event["contexts"]["device"]["manufacturer"].toString(), vx::crash::getDeviceManufacturer());
    // Megabytes become bytes in floating point, because the product does not fit an int: 16384 MB
    // are 17179869184 bytes.
    EXPECT_EQ (static_cast<double> (event["contexts"]["device"]["memory_size"]),
               juce::SystemStats::getMemorySizeInMegabytes() * 1048576.0);

    EXPECT_EQ (sentry.userName, juce::SystemStats::getFullUserName());
    EXPECT_TRUE (sentry.userEmail.isEmpty());
    EXPECT_EQ (event["user"]["username"].toString(), sentry.userName);

    const auto& info = event["extra"]["systemInfo"];
    ASSERT_TRUE (info.isObject());
    const auto& keys = info.getDynamicObject()->getProperties();
    // The properties keep the order in which they were written, so the names checked by index pin
    // that order as well. With 41 entries the last index is 40; another count ends the test here,
    // before the indices mislead.
    ASSERT_EQ (keys.size(), 41);
    EXPECT_EQ (keys.getName (0).toString(), "Operating System is 64 bit");
    EXPECT_EQ (keys.getName (9).toString(), "Device Identifiers");
    EXPECT_EQ (keys.getName (15).toString(), "CPU has MMX");
    EXPECT_EQ (keys.getName (37).toString(), "CPU has Neon");
    EXPECT_EQ (keys.getName (40).toString(), "Running In App Extension Sandbox");
    EXPECT_TRUE (info["Device Identifiers"].isArray());
    EXPECT_EQ (static_cast<int> (info["Num CPUs"]), juce::SystemStats::getNumCpus());

    const auto requests = receiver.getRequests();
    const auto log = sentry.logger->getLogFile();
    // The log may be in any request, so the parts of each are searched. Both the part's name and
    // the line in its payload must match, as the name alone would also fit an empty attachment. A
    // request without a list of parts is passed over.
    bool logAttached = false;

    for (const auto& request : requests)
        if (auto* parts = request["parts"].getArray())
            for (const auto& part : *parts)
                logAttached = logAttached
                              || (part["name"].toString() == log.getFileName()
                                  && vx::test::toBytes (LoopbackReceiver::getPartPayload (part)).find ("a line in the run log") != std::string::npos);

    EXPECT_TRUE (logAttached);
}

TEST_F (Startup, TheOsContextSplitsTheRawDescription)
{
    // A null name or version means that the property must be absent, which is not the same as
    // empty.
    struct Case
    {
        const char* raw;
        const char* name;
        const char* version;
    };

    // The text is split at the first white space and trimmed: "Linux\t6.1.0\n" gives "Linux" and
    // "6.1.0". "Mac OSX" is the exception, as it becomes the one name "macOS". A single word has
    // no version, and an empty text has neither property.
    const Case cases[] = {
        { "Mac OSX 10.15.7", "macOS", "10.15.7" },
        { "Debian GNU/Linux 12 (bookworm)", "Debian", "GNU/Linux 12 (bookworm)" },
        { "Linux\t6.1.0\n", "Linux", "6.1.0" },
        { "Linux", "Linux", nullptr },
        { "", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto os = vx::crash::makeOsContext (c.raw);
        EXPECT_EQ (os["raw_description"].toString(), c.raw);
        EXPECT_EQ (os.hasProperty ("name"), c.name != nullptr) << c.raw;
        EXPECT_EQ (os.hasProperty ("version"), c.version != nullptr) << c.raw;

        if (c.name != nullptr)
            EXPECT_EQ (os["name"].toString(), c.name);

        if (c.version != nullptr)
            EXPECT_EQ (os["version"].toString(), c.version);
    }
}

TEST_F (Startup, WithoutAnAddressNothingIsCapturedButTheHandlerIsThere)
{
    auto& sentry = startSentry ("");
    EXPECT_TRUE (sentry.dsn.empty());
    // The handler must exist even with nowhere to send, since a crash without an address still has
    // to leave its dump in the folder.
    EXPECT_NE (sentry.exceptionHandler, nullptr);
    EXPECT_TRUE (sentry_capture_event (sentry_value_new_event()).empty());
}

TEST_F (Startup, ShutDownStopsTheClientAndClearsTheLogger)
{
    startSentry ("http://key@127.0.0.1:9/1");
    ASSERT_NE (sentry::getOptions(), nullptr);

    // Deletes the objects registered for the framework's shut-down. Only global state is looked at
    // afterwards, as an object that startSentry returned may be gone by then.
    juce::DeletedAtShutdown::deleteAll();

    EXPECT_EQ (sentry::getOptions(), nullptr);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
}

TEST_F (Startup, OptionsInUseStayValidWhileTheClientShutsDown)
{
    LoopbackReceiver receiver;
    startSentry (receiver.getDsn());
    // Taken before the shut-down, so that the test has a hold of its own on the options when the
    // client drops them.
    const auto held = sentry::getOptions();

    // Each upload reads the options on the job thread, racing the shut-down.
    for (int i = 0; i < 5; ++i)
        sentry_capture_event (sentry_value_new_event());

    sentry_shutdown();

    EXPECT_EQ (sentry::getOptions(), nullptr);
    ASSERT_NE (held, nullptr);
    // Reading a string and a list checks that the contents are still alive, not just that the
    // pointer is set.
    EXPECT_EQ (held->dsn, receiver.getDsn().toStdString());
    EXPECT_EQ (held->attachments.size(), 1u);
}
} // namespace
