#include "LoopbackReceiver.h"
#include "UniqueFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
const juce::String hostile = "\"'><script>document.title='injected'</script>&amp;{dsn}</textarea>";

vx::crash::FeedbackPageValues hostileValues()
{
    vx::crash::FeedbackPageValues values;
    values.eventId = "0123abcdef";
    values.url = "http://host:9/api/0/projects/o\"</script><script>document.title='injected'</script>/vantor/user-feedback/";
    values.dsn = juce::String::fromUTF8 ("http://key\\\"'\n\xe2\x80\xa8@host/1");
    values.name = juce::String::fromUTF8 ("Zo\xc3\xab ") + hostile;
    values.email = hostile;
    values.projectName = "Vantor";
    return values;
}

TEST (FeedbackPage, ValuesAreEscapedForTheirPlaceInTheHtmlAndTheScript)
{
    EXPECT_EQ (vx::crash::escapeForHtml ("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
    EXPECT_EQ (vx::crash::escapeForScriptString ("a\"b'\\</script>\n"), "a\\\"b\\'\\\\\\u003c/script\\u003e\\u000a");
    EXPECT_EQ (vx::crash::escapeForScriptString (juce::String::fromUTF8 ("\xe2\x80\xa8")), "\\u2028");
}

TEST (FeedbackPage, EveryPlaceholderIsReplacedOnceAndValuesAreNotSearchedAgain)
{
    const auto page = vx::crash::makeFeedbackPage (hostileValues());

    for (const auto* placeholder : { "{event_id}", "{url}", "{name}", "{email}", "{project_name}" })
        EXPECT_FALSE (page.contains (placeholder)) << placeholder;

    // The name and the e-mail bring a "{dsn}" in: both stay as they are.
    int broughtIn = 0;

    for (int at = page.indexOf ("{dsn}"); at >= 0; at = page.indexOf (at + 1, "{dsn}"))
        ++broughtIn;

    EXPECT_EQ (broughtIn, 2);
    EXPECT_TRUE (page.contains ("&amp;amp;{dsn}"));
    EXPECT_TRUE (page.contains ("Vantor or another plugin just crashed."));
    EXPECT_TRUE (page.contains ("integrity=\"sha384-"));
}

TEST (FeedbackPage, TheAddressKeepsTheServicesHostAndPortWithoutTheKey)
{
    EXPECT_EQ (vx::crash::makeFeedbackUrl ("https://secretkey@sentry.example.com:9000/5", "org", "vantor").toString (true),
               "https://sentry.example.com:9000/api/0/projects/org/vantor/user-feedback/");
    EXPECT_EQ (vx::crash::makeFeedbackUrl ("http://k@127.0.0.1/5", "org", "vantor").toString (true),
               "http://127.0.0.1/api/0/projects/org/vantor/user-feedback/");
}

/** Sets the process's file-mode mask for as long as it lives. */
struct ScopedUmask
{
    explicit ScopedUmask (mode_t mask)
        : previous (::umask (mask))
    {
    }
    ~ScopedUmask() { ::umask (previous); }

    const mode_t previous;
};

TEST (FeedbackPage, IsWrittenReadableByTheUserOnlyWithCrLfLineEndsAndNoByteOrderMark)
{
    // The page holds the crash-report key: its mode is its own, whatever the
    // user's file-mode mask would give.
    for (const mode_t mask : { 022, 000, 077 })
    {
        const auto folder = vx::test::createUniqueTemporaryFolder ("feedback-page");
        const auto target = folder.getChildFile ("UserFeedBackDialog_x.html");

        {
            const ScopedUmask scopedMask (mask);
            ASSERT_TRUE (vx::crash::writeFeedbackPage (target, juce::String::fromUTF8 ("line one\nline two\r\n\xc3\xa9")));
        }

        juce::MemoryBlock bytes;
        target.loadFileAsData (bytes);
        EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), "line one\r\nline two\r\n\xc3\xa9");
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

        struct stat info
        {
        };
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 07777, 0600u) << "umask " << std::showbase << std::oct << mask;
        folder.deleteRecursively();
    }
}

TEST (FeedbackPage, OpensInABrowserShowingTheFormWithTheValuesAsGiven)
{
    const auto values = hostileValues();
    const auto folder = vx::test::createUniqueTemporaryFolder ("feedback-page");
    const auto page = folder.getChildFile ("UserFeedBackDialog_0123abcdef.html");
    ASSERT_TRUE (vx::crash::writeFeedbackPage (page, vx::crash::makeFeedbackPage (values)));

    juce::ChildProcess probe;
    ASSERT_TRUE (probe.start (juce::StringArray{ "/usr/bin/python3", VANTOR_PAGE_PROBE, page.getFullPathName(), "--text", "message", "--script-key", "url:", "--script-key", "\"Authorization\":" }, juce::ChildProcess::wantStdOut));
    const auto output = probe.readAllProcessOutput();
    ASSERT_TRUE (probe.waitForProcessToFinish (60000));
    ASSERT_EQ (probe.getExitCode(), 0u) << output;
    const auto seen = juce::JSON::parse (output);
    folder.deleteRecursively();

    EXPECT_EQ (seen["title"].toString(), "Send crash report");
    EXPECT_EQ (static_cast<int> (seen["scripts"]), 2);
    EXPECT_EQ (seen["values"]["name"].toString(), values.name);
    EXPECT_EQ (seen["values"]["email"].toString(), values.email);
    EXPECT_EQ (seen["values"]["comments"].toString(), "");
    EXPECT_EQ (seen["values"]["event_id"].toString(), "0123abcdef");
    EXPECT_EQ (seen["texts"]["message"].toString(), "Please correct the errors below.");
    EXPECT_EQ (seen["literals"]["url:"].toString(), values.url);
    EXPECT_EQ (seen["literals"]["\"Authorization\":"].toString(), "DSN " + values.dsn);
}
} // namespace

namespace
{
using vx::test::LoopbackReceiver;

/** The page for a crash reported to the receiver, as the user's browser shows
    it after typing a comment and pressing "Send report".
*/
struct DrivenPage
{
    DrivenPage (const LoopbackReceiver& receiver, const char* variant = "")
    {
        vx::crash::FeedbackPageValues values;
        values.eventId = "0123abcdef0123abcdef0123abcdef01";
        values.dsn = receiver.getDsn();
        values.url = vx::crash::makeFeedbackUrl (receiver.getDsn().toStdString(), "vantor-org", "vantor").toString (true);
        values.name = "Ada \"Fader\" O'Neil";
        values.projectName = "Vantor";

        const auto page = folder.getChildFile ("UserFeedBackDialog_" + values.eventId + ".html");
        EXPECT_TRUE (vx::crash::writeFeedbackPage (page, vx::crash::makeFeedbackPage (values)));

        juce::ChildProcess driver;
        const juce::StringArray command{ "node", VANTOR_PAGE_DRIVER, page.getFullPathName(), VANTOR_WEB_LIBRARIES, variant };
        // Standard output only: the browser may warn on standard error under load.
        if (! driver.start (command, juce::ChildProcess::wantStdOut))
            return;

        output = driver.readAllProcessOutput();
        // The exit code is known only once the driver has ended, which may be
        // a moment after its output does.
        finished = driver.waitForProcessToFinish (60000) && driver.getExitCode() == 0;
        seen = juce::JSON::parse (output);
    }

    ~DrivenPage() { folder.deleteRecursively(); }

    juce::File folder = vx::test::createUniqueTemporaryFolder ("feedback-page");
    juce::String output;
    bool finished = false;
    juce::var seen;
};

TEST (FeedbackPageInABrowser, SendsTheFeedbackWithTheCrashReportKeyAndThanksTheUser)
{
    LoopbackReceiver receiver;
    const DrivenPage page (receiver);
    ASSERT_TRUE (page.finished) << page.output;

    EXPECT_TRUE (static_cast<bool> (page.seen["scriptLoaded"]));
    EXPECT_TRUE (static_cast<bool> (page.seen["styled"]));
    EXPECT_EQ (page.seen["consoleErrors"].size(), 0) << juce::JSON::toString (page.seen["consoleErrors"]);
    EXPECT_EQ (page.seen["message"].toString(), "Thanks! Your issue has the ID VANTOR-1. We'll take care of it ASAP. You can update your feedback or close this window.");
    EXPECT_TRUE (page.seen["messageClass"].toString().contains ("alert-success"));
    ASSERT_EQ (page.seen["fieldClasses"].size(), 3);
    EXPECT_TRUE (page.seen["fieldClasses"][0].toString().contains ("is-valid"));
    EXPECT_TRUE (page.seen["location"].toString().endsWith (".html")) << "the form was submitted the ordinary way";

    const auto requests = receiver.getRequests();
    ASSERT_EQ (requests.size(), 1);
    const auto& request = requests.getReference (0);
    EXPECT_EQ (request["path"].toString(), "/api/0/projects/vantor-org/vantor/user-feedback/");
    EXPECT_EQ (LoopbackReceiver::getHeaders (request, "authorization"), juce::StringArray ("DSN " + receiver.getDsn()));

    const auto& form = request["form"];
    ASSERT_TRUE (form.isObject()) << "the feedback came as a form";
    EXPECT_EQ (form["name"][0].toString(), "Ada \"Fader\" O'Neil");
    EXPECT_EQ (form["email"][0].toString(), "");
    EXPECT_EQ (form["comments"][0].toString(), "It crashed when I turned the REVERB knob.");
    EXPECT_EQ (form["event_id"][0].toString(), "0123abcdef0123abcdef0123abcdef01");
    EXPECT_EQ (form.getDynamicObject()->getProperties().getName (0).toString(), "name");
    EXPECT_EQ (form.getDynamicObject()->getProperties().getName (3).toString(), "event_id");
}

TEST (FeedbackPageInABrowser, MarksTheFieldsTheServiceRejects)
{
    LoopbackReceiver::Options options;
    options.feedbackStatus = 400;
    options.feedbackAnswer = R"({"email": ["Enter a valid email address."]})";
    LoopbackReceiver receiver (options);
    const DrivenPage page (receiver);
    ASSERT_TRUE (page.finished) << page.output;

    EXPECT_EQ (page.seen["message"].toString(), "Please correct the errors below.");
    EXPECT_TRUE (page.seen["messageClass"].toString().contains ("alert-danger"));
    ASSERT_EQ (page.seen["fieldClasses"].size(), 3);
    EXPECT_TRUE (page.seen["fieldClasses"][0].toString().contains ("is-valid"));
    EXPECT_TRUE (page.seen["fieldClasses"][1].toString().contains ("is-invalid"));
    EXPECT_EQ (page.seen["emailError"].toString(), "Enter a valid email address.");
}

TEST (FeedbackPageInABrowser, RefusesAScriptLibraryThatDoesNotMatchItsIntegrityHash)
{
    LoopbackReceiver receiver;
    const DrivenPage page (receiver, "tampered");
    ASSERT_TRUE (page.finished) << page.output;

    EXPECT_TRUE (page.seen["served"].size() >= 3);
    EXPECT_FALSE (static_cast<bool> (page.seen["scriptLoaded"]));
    EXPECT_TRUE (static_cast<bool> (page.seen["styled"]));
}
} // namespace
