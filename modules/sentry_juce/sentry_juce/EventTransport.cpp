/*
 * Moves crash-client envelopes to the service over HTTP without holding up the thread that reports
 * them. A queued job splits its own copy of the envelope into requests and sends them one after
 * another. Whatever the service answers is read within a size and time limit, flattened to one
 * line and written to the log.
 */
namespace vx::crash
{
void sendEnvelope (const sentry_envelope_t* envelope, void*)
{
    if (envelope == nullptr)
        return;

    auto* sentry = Sentry::getInstance();

    if (sentry == nullptr)
        return;

    // The job captures the envelope by value, so it does not depend on the caller's pointer once
    // this function has returned.
    sentry->jobPool.addJob ([copy = *envelope]
                            {
                                // The options are looked up when the job runs, not when it is
                                // queued; without options the DSN is built from an empty string.
                                const auto options = sentry::getOptions();
                                const sentry::Dsn dsn (options != nullptr ? options->dsn : std::string());
                                copy.forEachRequest (dsn, sendPreparedRequest); });
}

bool sendPreparedRequest (sentry::transports::PreparedHttpRequest&& prepared_request)
{
    using juce::String;

    // The payload is copied with its explicit size, so zero bytes in it do not cut it short.
    auto url = juce::URL::createWithoutParsing (String (juce::CharPointer_UTF8 (prepared_request.url.c_str())))
                   .withPOSTData (juce::MemoryBlock (prepared_request.payload.data(), prepared_request.payload.size()));

    VX_ASSERT (String (prepared_request.method) == "POST" || String (prepared_request.method) == "GET");

    String extraHeaders;

    // The framework sends the length of the POST data itself: a second
    // Content-Length would make the request ambiguous.
    for (const auto& header : prepared_request.headers)
        if (! String (header).startsWithIgnoreCase ("content-length:"))
            extraHeaders << String (juce::CharPointer_UTF8 (header.c_str())) << "\r\n";

    const auto handling = String (prepared_request.method) == "POST" ? juce::URL::ParameterHandling::inPostData
                                                                     : juce::URL::ParameterHandling::inAddress;

    // No stream means no connection: nothing is logged, and the result is still true.
    if (auto stream = url.createInputStream (juce::URL::InputStreamOptions (handling).withExtraHeaders (extraHeaders).withConnectionTimeoutMs (crashReportStallTimeoutMs)))
        juce::Logger::writeToLog (asOneLogLine (readAnswer (*stream)));

    return true;
}

juce::String readAnswer (juce::InputStream& stream)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (crashReportStallTimeoutMs);
    juce::MemoryBlock bytes;
    char buffer[512];

    while (bytes.getSize() < static_cast<size_t> (maxAnswerBytes) && juce::Time::getMillisecondCounter() < end)
    {
        // The last read shrinks to the room left: with 65400 bytes collected it asks for 136, not
        // 512, so the total never passes maxAnswerBytes.
        const auto wanted = juce::jmin (static_cast<int> (sizeof (buffer)), maxAnswerBytes - static_cast<int> (bytes.getSize()));
        const auto got = stream.read (buffer, wanted);

        // Zero is the end of the answer and a negative count an error; either way the bytes
        // collected so far are returned.
        if (got <= 0)
            break;

        bytes.append (buffer, static_cast<size_t> (got));
    }

    return juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize()));
}

juce::String asOneLogLine (const juce::String& text)
{
    juce::String line;
    line.preallocateBytes (text.getNumBytesAsUTF8() + 16);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Doubling backslashes keeps the escapes unambiguous: a real line end becomes \n, while a
        // backslash followed by n in the text becomes \\n.
        if (c == '\\')
            line << "\\\\";
        else if (c == '\n')
            line << "\\n";
        else if (c == '\r')
            line << "\\r";
        else if (c == '\t')
            line << "\\t";
        else if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
            line << "\\u" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4);
        else
            line << juce::String::charToString (c);
    }

    return line;
}
} // namespace vx::crash
