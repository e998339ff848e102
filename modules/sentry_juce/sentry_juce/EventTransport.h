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
} // namespace vx::crash
