#include "LoopbackReceiver.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

namespace
{
using vx::test::LoopbackReceiver;
using vx::test::toBytes;

sentry_value_t makeEvent (const char* message)
{
    auto event = sentry_value_new_event();
    sentry_value_set_by_key (event, "message", sentry_value_new_string (message));
    return event;
}

sentry::EnvelopeItem makeItem (std::initializer_list<std::pair<const char*, const char*>> headers, std::string payload)
{
    sentry::EnvelopeItem item;

    for (const auto& [key, value] : headers)
        sentry_value_set_by_key (item.headers, key, sentry_value_new_string (value));

    item.payload = std::move (payload);
    return item;
}

std::vector<sentry::transports::PreparedHttpRequest> collectRequests (const sentry::Envelope& envelope, const std::string& dsn)
{
    std::vector<sentry::transports::PreparedHttpRequest> requests;
    envelope.forEachRequest (sentry::Dsn (dsn), [&] (sentry::transports::PreparedHttpRequest&& request)
                             {
                                 requests.push_back (std::move (request));
                                 return true; });
    return requests;
}

juce::String boundaryOf (const juce::String& contentType)
{
    return contentType.fromFirstOccurrenceOf ("boundary=\"", false, false).upToLastOccurrenceOf ("\"", false, false);
}

/** The request's header lines as they arrived, "name: value" each, in order. */
juce::StringArray rawHeaders (const juce::var& request)
{
    juce::StringArray lines;

    if (auto* headers = request["headers"].getArray())
        for (const auto& header : *headers)
            lines.add (header[0].toString() + ": " + header[1].toString());

    return lines;
}

/** Every header line a request with this content should carry, and no other:
    the framework's HTTP client's own, then the request's, one length.
*/
juce::StringArray expectedHeaders (const LoopbackReceiver& receiver, const juce::var& request, const juce::String& contentType, size_t length)
{
    return { "Host: 127.0.0.1:" + juce::String (receiver.getPort()),
             "User-Agent: curl/" + juce::String (curl_version_info (CURLVERSION_NOW)->version),
             "Accept: */*",
             "x-sentry-auth: " + request["expected"]["auth"].toString(),
             "content-type: " + contentType,
             "Content-length: " + juce::String (length) };
}

TEST (EventTransport, AnEventOnlyEnvelopeReachesTheStoreAddressAsOneJsonRequestWithTheAuthHeader)
{
    LoopbackReceiver receiver ({ "http://public@127.0.0.1:{port}/prefix/42" });
    sentry::Envelope envelope;
    const auto event = makeEvent ("an event with \"quotes\", a tab\tand \xc3\xa9");
    envelope.addEvent (event);

    envelope.forEachRequest (sentry::Dsn (receiver.getDsn().toStdString()), vx::crash::sendPreparedRequest);

    const auto requests = receiver.waitForRequests (1);
    ASSERT_EQ (requests.size(), 1);
    const auto& request = requests.getReference (0);
    const auto& expected = request["expected"];

    EXPECT_EQ (request["method"].toString(), "POST");
    EXPECT_EQ (request["url"].toString(), expected["store_url"].toString());
    EXPECT_EQ (request["path"].toString(), "/prefix/api/42/store/");
    EXPECT_EQ (LoopbackReceiver::getHeaders (request, "x-sentry-auth"), juce::StringArray (expected["auth"].toString()));
    EXPECT_EQ (LoopbackReceiver::getHeaders (request, "x-sentry-auth")[0],
               "Sentry sentry_key=public, sentry_version=7, sentry_client=sentry-native/0.1.4");
    EXPECT_EQ (LoopbackReceiver::getHeaders (request, "content-type"), juce::StringArray ("application/json"));

    const auto body = toBytes (LoopbackReceiver::getBody (request));
    EXPECT_EQ (body, envelope.getItems().front().payload);
    EXPECT_EQ (rawHeaders (request), expectedHeaders (receiver, request, "application/json", body.size()));
    EXPECT_EQ (request["json"]["message"].toString(), event["message"].toString());
    EXPECT_EQ (request["json"]["event_id"].toString(), event["event_id"].toString());
}

TEST (EventTransport, AttachmentsAndTheLastMinidumpGoInOneMultipartRequestExactlyAsTheServiceParsesIt)
{
    LoopbackReceiver receiver;
    sentry::Envelope envelope;
    envelope.addItem (makeItem ({ { "type", "minidump" } }, "first dump, superseded"));
    envelope.addItem (makeItem ({ { "type", "attachment" }, { "name", "log" }, { "filename", "run.log" }, { "content_type", "text/plain" } }, "log text\r\n--not a boundary"));
    envelope.addItem (makeItem ({ { "type", "attachment" } }, std::string ("\0\x01\xff", 3)));
    envelope.addItem (makeItem ({ { "type", "session" } }, "not sent"));
    envelope.addItem (makeItem ({ { "type", "minidump" } }, ""));

    envelope.forEachRequest (sentry::Dsn (receiver.getDsn().toStdString()), vx::crash::sendPreparedRequest);

    const auto requests = receiver.waitForRequests (1);
    ASSERT_EQ (requests.size(), 1);
    const auto& request = requests.getReference (0);
    EXPECT_EQ (request["url"].toString(), request["expected"]["store_url"].toString());
    EXPECT_EQ (LoopbackReceiver::getHeaders (request, "x-sentry-auth"), juce::StringArray (request["expected"]["auth"].toString()));

    const auto contentType = LoopbackReceiver::getHeaders (request, "content-type")[0];
    ASSERT_TRUE (contentType.startsWith ("multipart/form-data;boundary=\""));
    ASSERT_TRUE (contentType.endsWith ("-boundary-\""));
    const auto boundary = boundaryOf (contentType).toStdString();
    EXPECT_EQ (boundary.size(), 36u + 10u);

    const auto expectedBody = "--" + boundary + "\r\n"
                              + "content-type:text/plain\r\n"
                              + "content-disposition:form-data;name=\"log\";filename=\"run.log\"\r\n\r\n"
                              + "log text\r\n--not a boundary\r\n"
                              + "--" + boundary + "\r\n"
                              + "content-type:application/octet-stream\r\n"
                              + "content-disposition:form-data;name=\"\";filename=\"attachment.bin\"\r\n\r\n"
                              + std::string ("\0\x01\xff", 3) + "\r\n"
                              + "--" + boundary + "\r\n"
                              + "content-type:application/x-minidump\r\n"
                              + "content-disposition:form-data;name=\"uploaded_file_minidump\";filename=\"minidump.dmp\"\r\n\r\n"
                              + "\r\n"
                              + "--" + boundary + "--";
    const auto body = toBytes (LoopbackReceiver::getBody (request));
    EXPECT_EQ (body, expectedBody);
    EXPECT_EQ (rawHeaders (request), expectedHeaders (receiver, request, contentType, body.size()));

    const auto* parts = request["parts"].getArray();
    ASSERT_NE (parts, nullptr);
    ASSERT_EQ (parts->size(), 3);
    EXPECT_EQ ((*parts)[0]["name"].toString(), "log");
    EXPECT_EQ ((*parts)[0]["filename"].toString(), "run.log");
    EXPECT_EQ (toBytes (LoopbackReceiver::getPartPayload ((*parts)[0])), "log text\r\n--not a boundary");
    EXPECT_EQ ((*parts)[1]["filename"].toString(), "attachment.bin");
    EXPECT_EQ (toBytes (LoopbackReceiver::getPartPayload ((*parts)[1])), std::string ("\0\x01\xff", 3));
    EXPECT_EQ ((*parts)[2]["name"].toString(), "uploaded_file_minidump");
    EXPECT_EQ ((*parts)[2]["content_type"].toString(), "application/x-minidump");
    EXPECT_EQ (LoopbackReceiver::getPartPayload ((*parts)[2]).getSize(), 0u);
}

TEST (EventTransport, EventRequestsComeFirstAndAFalseAnswerStopsTheRest)
{
    sentry::Envelope envelope;
    envelope.addItem (makeItem ({ { "type", "attachment" }, { "name", "a" } }, "attachment"));
    envelope.addEvent (makeEvent ("one"));
    envelope.addEvent (makeEvent ("two"));

    const auto requests = collectRequests (envelope, "https://key@example.org:8443/7");
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests[0].url, "https://example.org:8443/api/7/store/");
    EXPECT_EQ (requests[0].headers[1], "content-type:application/json");
    EXPECT_EQ (requests[1].payload, envelope.getItems()[2].payload);
    EXPECT_TRUE (juce::String (requests[2].headers[1]).startsWith ("content-type:multipart/form-data;boundary=\""));

    int calls = 0;
    envelope.forEachRequest (sentry::Dsn ("https://key@example.org/7"), [&] (sentry::transports::PreparedHttpRequest&&)
                             {
                                 ++calls;
                                 return false; });
    EXPECT_EQ (calls, 1);
}

TEST (EventTransport, AnEmptyEnvelopeSendsNothingAndAnEmptyDsnSendsNoAuthHeader)
{
    EXPECT_TRUE (collectRequests (sentry::Envelope(), "https://key@example.org/7").empty());

    sentry::Envelope envelope;
    envelope.addEvent (makeEvent ("no address"));
    const auto requests = collectRequests (envelope, "");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].headers, (std::vector<std::string>{ "content-type:application/json", "content-length:" + std::to_string (requests[0].payload.size()) }));
}

TEST (EventTransport, TheSendFunctionQueuesACopyAndReturnsBeforeTheUpload)
{
    LoopbackReceiver receiver;
    auto* sentry = Sentry::getInstance();
    auto* options = sentry_options_new();
    sentry_options_set_dsn (options, receiver.getDsn().toRawUTF8());
    sentry_options_set_transport (options, vx::crash::sendEnvelope, sentry);
    sentry_init (options);

    std::string eventId;

    {
        // Hold the pool's only thread, so the upload cannot happen before the
        // send function has returned and the caller's envelope is gone.
        juce::WaitableEvent release;
        sentry->jobPool.addJob ([&release]
                                { release.wait (10000); });
        eventId = sentry_capture_event (makeEvent ("queued"));
        EXPECT_TRUE (receiver.getRequests().isEmpty());
        release.signal();
    }

    const auto requests = receiver.waitForRequests (1);
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests.getReference (0)["json"]["event_id"].toString(), juce::String (eventId));
    sentry_shutdown();
}
} // namespace
