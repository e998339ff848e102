#include <sentry_juce/sentry_juce.h>

#include <gtest/gtest.h>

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

TEST (FeedbackPage, IsWrittenWithCrLfLineEndsAndNoByteOrderMark)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("feedback-page", "");
    folder.createDirectory();
    const auto target = folder.getChildFile ("UserFeedBackDialog_x.html");

    ASSERT_TRUE (vx::crash::writeFeedbackPage (target, juce::String::fromUTF8 ("line one\nline two\r\n\xc3\xa9")));

    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), "line one\r\nline two\r\n\xc3\xa9");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
    folder.deleteRecursively();
}

TEST (FeedbackPage, OpensInABrowserShowingTheFormWithTheValuesAsGiven)
{
    const auto values = hostileValues();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("feedback-page", "");
    folder.createDirectory();
    const auto page = folder.getChildFile ("UserFeedBackDialog_0123abcdef.html");
    ASSERT_TRUE (vx::crash::writeFeedbackPage (page, vx::crash::makeFeedbackPage (values)));

    juce::ChildProcess probe;
    ASSERT_TRUE (probe.start (juce::StringArray{ "/usr/bin/python3", VANTOR_PAGE_PROBE, page.getFullPathName(), "--text", "message", "--script-key", "url:", "--script-key", "\"Authorization\":" }));
    const auto output = probe.readAllProcessOutput();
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
