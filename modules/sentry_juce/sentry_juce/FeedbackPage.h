#pragma once

namespace vx::crash
{
/** The values that fill the user-feedback page. */
struct FeedbackPageValues
{
    juce::String eventId;
    juce::String url;
    juce::String dsn;
    juce::String name;
    juce::String email;
    juce::String projectName;
};

/** Text escaped for HTML text and double-quoted attribute values. */
juce::String escapeForHtml (const juce::String& text);

/** Text escaped for a double-quoted JavaScript string inside an HTML script
    element: it can neither end the string nor the element.
*/
juce::String escapeForScriptString (const juce::String& text);

/** The page with every placeholder replaced, each value escaped for where it
    stands. One pass: text a value brings in is never searched for placeholders.
*/
juce::String makeFeedbackPage (const FeedbackPageValues& values);

/** The feedback address for a crash-report address:
    {scheme}://{domain}/api/0/projects/{organization_slug}/{project_slug}/user-feedback/
*/
juce::URL makeFeedbackUrl (const std::string& dsn, const juce::String& organisationSlug, const juce::String& projectSlug);

/** The service's answer as an event id when it is a plain one (letters, digits
    and hyphens, 1 to 64 of them, surrounding white space ignored); otherwise empty.
*/
juce::String plainEventId (const juce::String& answer);

/** "UserFeedBackDialog_" + the plain event id + ".html" inside the folder. */
juce::File feedbackPageFile (const juce::File& crashDatabaseFolder, const juce::String& eventId);

/** Writes the page through a hidden temporary file beside the target, with
    "\r\n" line ends and no byte-order mark, and moves it into place.
    Returns false when it could not be written or moved.
*/
bool writeFeedbackPage (const juce::File& target, const juce::String& pageText);

/** Shows a written page to the user; the system's handler for HTML files by default. */
using FeedbackPageOpener = bool (*) (const juce::File& page);
void setFeedbackPageOpener (FeedbackPageOpener opener) noexcept;
bool openFeedbackPage (const juce::File& page);
} // namespace vx::crash
