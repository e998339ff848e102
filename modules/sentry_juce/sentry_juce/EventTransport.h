#pragma once

namespace vx::crash
{
/** The crash-report client's transport: copies the envelope and queues its
    upload on the Sentry job pool. Any thread; never waits for the network.
*/
void sendEnvelope (const sentry_envelope_t* envelope, void* sentryObject);

/** Sends one request with juce::URL and writes the service's answer to the log.
    Job-pool thread (or any thread that may block on the network). Always true:
    an unanswered request is dropped, not retried.
*/
bool sendPreparedRequest (sentry::transports::PreparedHttpRequest&& prepared_request);

/** The most of a service's answer that is read. */
constexpr int maxAnswerBytes = 65536;

/** Reads the answer up to maxAnswerBytes, and for no longer than the stall
    time-out in all: a service that trickles its answer cannot hold the reader.
*/
juce::String readAnswer (juce::InputStream& stream);

/** The text as one log line: backslashes doubled, line ends, tabs and every
    other control character written as escapes, so no text can start a line
    of its own in the log.
*/
juce::String asOneLogLine (const juce::String& text);
} // namespace vx::crash
