/*
 * Builds the HTML page on which a user describes a crash, stores it in the crash folder and opens
 * it. The page is a fixed template whose placeholders are filled with values escaped for the place
 * they land in, either HTML or a script string. Writing goes through a temporary file beside the
 * target, so a failed write leaves an earlier page as it was. Opening goes to a replaceable
 * function if one is set, otherwise to the system. The functions share no state except that
 * function pointer.
 */
#include <fcntl.h>
#include <unistd.h>

namespace vx::crash
{
namespace
{
// The style sheets and the script are pinned by their integrity hashes: a
// changed file is refused by the browser. The hashes are those of the files
// of the named npm package versions, which the CDN serves unchanged; they
// were computed from `npm pack bootstrap@4.6.1 jquery@3.6.1` with
// `openssl dgst -sha384 -binary <file> | base64` (bootstrap.min.css also
// matches the hash its makers publish for 4.6.1).
const char* const pageTemplate =
    "<!DOCTYPE html>\r\n"
    "<html lang=\"en\">\r\n"
    "<head>\r\n"
    "<meta charset=\"utf-8\">\r\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1, shrink-to-fit=no\">\r\n"
    "<title>Send crash report</title>\r\n"
    "<link rel=\"stylesheet\" href=\"https://cdn.jsdelivr.net/npm/bootstrap@4.6.1/dist/css/bootstrap-reboot.min.css\" integrity=\"sha384-aq45U3VnDjbsWYMY6NdCbDE1Wh1byr0eVMwGoGRkjiwUMwP62upktl3aQLIr6BWS\" crossorigin=\"anonymous\">\r\n"
    "<link rel=\"stylesheet\" href=\"https://cdn.jsdelivr.net/npm/bootstrap@4.6.1/dist/css/bootstrap.min.css\" integrity=\"sha384-zCbKRCUGaJDkqS1kPbPd7TveP5iyJE0EjAuZQTgFLD2ylzuqKfdKlfG/eSrtxUkn\" crossorigin=\"anonymous\">\r\n"
    "<script src=\"https://cdn.jsdelivr.net/npm/jquery@3.6.1/dist/jquery.min.js\" integrity=\"sha384-i61gTtaoovXtAbKjo903+O55Jkn2+RtzHtvNez+yI49HAASvznhe9sZyjaSHTau9\" crossorigin=\"anonymous\"></script>\r\n"
    "<script>\r\n"
    "function sendReport(event) {\r\n"
    "    event.preventDefault();\r\n"
    "    var fields = [\"name\", \"email\", \"comments\"];\r\n"
    "    var spinner = $(\"#spinner\");\r\n"
    "    var message = $(\"#message\");\r\n"
    "    spinner.removeClass(\"d-none\");\r\n"
    "    $.ajax({\r\n"
    "        type: \"POST\",\r\n"
    "        url: \"{url}\",\r\n"
    "        data: $(\"#form\").serialize(),\r\n"
    "        headers: { \"Authorization\": \"DSN {dsn}\" },\r\n"
    "        dataType: \"json\"\r\n"
    "    }).done(function (answer) {\r\n"
    "        fields.forEach(function (field) { $(\"#\" + field).removeClass(\"is-invalid\").addClass(\"is-valid\"); });\r\n"
    "        var shortId = answer && answer.issue ? answer.issue.shortId : \"\";\r\n"
    "        message.removeClass(\"alert-danger d-none\").addClass(\"alert-success\")\r\n"
    "            .text(\"Thanks! Your issue has the ID \" + shortId + \". We'll take care of it ASAP. You can update your feedback or close this window.\")\r\n"
    "            .hide().fadeIn();\r\n"
    "    }).fail(function (request) {\r\n"
    "        var answer = (request && request.responseJSON) || {};\r\n"
    "        fields.forEach(function (field) {\r\n"
    "            if (answer[field]) {\r\n"
    "                $(\"#\" + field).removeClass(\"is-valid\").addClass(\"is-invalid\");\r\n"
    "                $(\"#\" + field + \"-error\").text([].concat(answer[field])[0]);\r\n"
    "            } else if (! answer.detail) {\r\n"
    "                $(\"#\" + field).removeClass(\"is-invalid\").addClass(\"is-valid\");\r\n"
    "            }\r\n"
    "        });\r\n"
    "        if (answer.name || answer.email || answer.comments || answer.detail) {\r\n"
    "            message.removeClass(\"alert-success d-none\").addClass(\"alert-danger\")\r\n"
    "                .text(answer.detail ? \"Error: \" + answer.detail : \"Please correct the errors below.\")\r\n"
    "                .hide().fadeIn();\r\n"
    "        }\r\n"
    "    }).always(function () {\r\n"
    "        spinner.addClass(\"d-none\");\r\n"
    "    });\r\n"
    "    return false;\r\n"
    "}\r\n"
    "</script>\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "<div class=\"container my-4\">\r\n"
    "<h1>Send crash report</h1>\r\n"
    "<p class=\"lead\">{project_name} or another plugin just crashed. Please help us solve the problem by telling us what happened.</p>\r\n"
    "<hr>\r\n"
    "<div id=\"message\" class=\"alert alert-danger d-none\" role=\"alert\">Please correct the errors below.</div>\r\n"
    "<form id=\"form\" onsubmit=\"return window.sendReport ? sendReport(event) : false;\" novalidate>\r\n"
    "<div class=\"form-group\">\r\n"
    "<label for=\"name\">NAME</label>\r\n"
    "<input type=\"text\" class=\"form-control\" id=\"name\" name=\"name\" value=\"{name}\" placeholder=\"NAME\">\r\n"
    "<div class=\"invalid-feedback\" id=\"name-error\"></div>\r\n"
    "</div>\r\n"
    "<div class=\"form-group\">\r\n"
    "<label for=\"email\">E-MAIL</label>\r\n"
    "<input type=\"text\" class=\"form-control\" id=\"email\" name=\"email\" value=\"{email}\" placeholder=\"EMAIL\">\r\n"
    "<div class=\"invalid-feedback\" id=\"email-error\"></div>\r\n"
    "</div>\r\n"
    "<div class=\"form-group\">\r\n"
    "<label for=\"comments\">WHAT HAPPENED?</label>\r\n"
    "<textarea class=\"form-control\" id=\"comments\" name=\"comments\" rows=\"5\" placeholder=\"Please provide steps to reproduce the problem and other details like OS version, plugin host, etc.\"></textarea>\r\n"
    "<div class=\"invalid-feedback\" id=\"comments-error\"></div>\r\n"
    "</div>\r\n"
    "<input type=\"hidden\" id=\"event_id\" name=\"event_id\" value=\"{event_id}\">\r\n"
    "<button type=\"submit\" id=\"send\" class=\"btn btn-primary\">Send report <span id=\"spinner\" class=\"spinner-border spinner-border-sm d-none\" role=\"status\" aria-hidden=\"true\"></span></button>\r\n"
    "</form>\r\n"
    "</div>\r\n"
    "</body>\r\n"
    "</html>\r\n";

// Atomic, so the opener can be set on one thread while another opens a page; null selects the
// system's own way of opening files.
std::atomic<FeedbackPageOpener> pageOpener{ nullptr };
} // namespace

// Makes text fit for HTML content and for attribute values in either kind of quotes. Each
// character of the input is looked at once, so the ampersands of the entities written here are not
// escaped again: a<b & c becomes a&lt;b &amp; c.
juce::String escapeForHtml (const juce::String& text)
{
    juce::String escaped;
    escaped.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '&':
                escaped << "&amp;";
                break;
            case '<':
                escaped << "&lt;";
                break;
            case '>':
                escaped << "&gt;";
                break;
            case '"':
                escaped << "&quot;";
                break;
            case '\'':
                escaped << "&#39;";
                break;
            default:
                escaped << juce::String::charToString (c);
                break;
        }
    }

    return escaped;
}

juce::String escapeForScriptString (const juce::String& text)
{
    juce::String escaped;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Backslash escapes for the string; \u escapes for everything that could
        // end the script element or the line (</script>, <!--, U+2028/2029).
        if (c == '\\' || c == '"' || c == '\'')
            escaped << "\\" << juce::String::charToString (c);
        else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7f || c == 0x2028 || c == 0x2029)
            escaped << "\\u" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4);
        else
            escaped << juce::String::charToString (c);
    }

    return escaped;
}

// Copies the template from brace to brace and puts in a value wherever a known placeholder starts.
// Inserted values are not searched again, so a user name of {dsn} appears on the page as just
// those characters; a chain of replace calls would expand it.
juce::String makeFeedbackPage (const FeedbackPageValues& values)
{
    // The escaping follows the position in the template: url and dsn stand in script strings, the
    // others in HTML text or quoted attributes. A placeholder moved from one to the other needs
    // the other escape function.
    const std::pair<const char*, juce::String> replacements[] = {
        { "{event_id}", escapeForHtml (values.eventId) },
        { "{url}", escapeForScriptString (values.url) },
        { "{dsn}", escapeForScriptString (values.dsn) },
        { "{name}", escapeForHtml (values.name) },
        { "{email}", escapeForHtml (values.email) },
        { "{project_name}", escapeForHtml (values.projectName) },
    };

    const juce::String pattern (pageTemplate);
    juce::String page;
    page.preallocateBytes (pattern.getNumBytesAsUTF8() + 1024);

    for (int start = 0;;)
    {
        const auto brace = pattern.indexOfChar (start, '{');

        // No brace is left: the rest of the template is copied, and this is the loop's one way
        // out.
        if (brace < 0)
        {
            page << pattern.substring (start);
            return page;
        }

        page << pattern.substring (start, brace);
        // By default the scan goes on just behind the brace; a matching placeholder moves it
        // further, behind its closing brace.
        start = brace + 1;
        bool replaced = false;

        for (const auto& [placeholder, value] : replacements)
        {
            const juce::String name (placeholder);

            // The comparison starts at the brace and includes the closing one, so {name} cannot
            // match within {project_name} and the order of the table does not matter.
            if (pattern.substring (brace, brace + name.length()) == name)
            {
                page << value;
                start = brace + name.length();
                replaced = true;
                break;
            }
        }

        // Most braces in the template belong to the script, such as the one after function
        // (answer), and have to come out unchanged.
        if (! replaced)
            page << "{";
    }
}

// Builds the address the feedback form posts to from the DSN's host and the two slugs. The slugs
// are inserted as they are given, without any escaping.
juce::URL makeFeedbackUrl (const std::string& dsnText, const juce::String& organisationSlug, const juce::String& projectSlug)
{
    // Scheme and host come from the parsed address: the framework's URL would
    // keep the public key as user info in the domain and drop a port.
    const sentry::Dsn dsn (dsnText);
    auto domain = juce::String (dsn.getHost());

    // A port named in the DSN has to be carried over, giving for example host:9000; otherwise the
    // scheme's default port applies.
    if (dsn.hasExplicitPort())
        domain << ":" << dsn.getPort();

    // A DSN that is not valid gets an empty scheme, so the text then begins with a colon and two
    // slashes.
    const auto address = juce::String ("{scheme}://{domain}/api/0/projects/{organization_slug}/{project_slug}/user-feedback/")
                             .replace ("{scheme}", dsn.isValid() ? (dsn.isSecure() ? "https" : "http") : "")
                             .replace ("{domain}", domain)
                             .replace ("{organization_slug}", organisationSlug)
                             .replace ("{project_slug}", projectSlug);

    return juce::URL (address);
}

// Accepts an answer as an event id when, apart from surrounding white space, it has 1 to 64 ASCII
// letters, digits or hyphens, and otherwise returns an empty string. A JSON error answer fails on
// its braces and quotes.
juce::String plainEventId (const juce::String& answer)
{
    const auto id = answer.trim();

    // The test for empty text is needed because containsOnly is true for an empty string. Slashes
    // and dots are refused too, which lets feedbackPageFile use the id as part of a file name.
    if (id.isEmpty() || id.length() > 64 || ! id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-"))
        return {};

    return id;
}

juce::File feedbackPageFile (const juce::File& crashDatabaseFolder, const juce::String& eventId)
{
    // An id that plainEventId refuses leaves that part of the name empty, so such events share one
    // file name and a later page replaces the earlier one.
    return crashDatabaseFolder.getChildFile ("UserFeedBackDialog_" + plainEventId (eventId) + ".html");
}

// Puts the page in place in three steps: create an empty private file, fill it, move it over the
// target. False means that one of them failed.
bool writeFeedbackPage (const juce::File& target, const juce::String& pageText)
{
    // The temporary file lies in the target's folder, so the move is a rename within one file
    // system. Its destructor deletes a file that was not moved, which covers the early returns
    // below.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    // The page holds the crash-report address with its key: the file is made
    // readable by the user only before anything is written into it, and the
    // move keeps its mode.
    const auto fd = ::open (temporary.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

    // O_EXCL makes the open fail when the name already exists, so the mode given above is certain
    // to apply to a newly created file.
    if (fd < 0)
        return false;

    ::close (fd);

    {
        // The stream finds the file already there and opens it instead of creating it, which keeps
        // its mode. The enclosing block closes the stream before the move.
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk())
            return false;

        // Going through plain \n first keeps existing \r\n pairs from turning into \r\r\n; mixed
        // line ends all come out as \r\n.
        const auto text = pageText.replace ("\r\n", "\n").replace ("\n", "\r\n");

        // Written as UTF-8 without a byte order mark, matching the charset the page declares; the
        // null argument leaves the line ends as prepared above.
        if (! out.writeText (text, false, false, nullptr))
            return false;

        // Text may still sit in the stream's buffer, and an error such as a full disk shows in the
        // status only once it has been written out.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

// Replaces the way pages are opened from now on; nullptr brings back the system's way.
void setFeedbackPageOpener (FeedbackPageOpener opener) noexcept
{
    pageOpener = opener;
}

bool openFeedbackPage (const juce::File& page)
{
    // The pointer is loaded once, so the function tested is also the one called, even if another
    // thread changes it in between.
    if (auto* opener = pageOpener.load())
        return opener (page);

    // Hands the file to the program the system has registered for it; true means that the launch
    // was started, not that the page was shown.
    return page.startAsProcess();
}
} // namespace vx::crash
