namespace vx::crash
{
void sendEnvelope (const sentry_envelope_t* envelope, void*)
{
    if (envelope == nullptr)
        return;

    auto* sentry = Sentry::getInstance();

    if (sentry == nullptr)
        return;

    sentry->jobPool.addJob ([copy = *envelope]
                            {
                                const auto* options = sentry::getOptions();
                                const sentry::Dsn dsn (options != nullptr ? options->dsn : std::string());
                                copy.forEachRequest (dsn, sendPreparedRequest); });
}

bool sendPreparedRequest (sentry::transports::PreparedHttpRequest&& prepared_request)
{
    using juce::String;

    auto url = juce::URL::createWithoutParsing (String (juce::CharPointer_UTF8 (prepared_request.url.c_str())))
                   .withPOSTData (juce::MemoryBlock (prepared_request.payload.data(), prepared_request.payload.size()));

    VX_ASSERT (String (prepared_request.method) == "POST" || String (prepared_request.method) == "GET");

    String extraHeaders;

    for (const auto& header : prepared_request.headers)
        extraHeaders << String (juce::CharPointer_UTF8 (header.c_str())) << "\r\n";

    const auto handling = String (prepared_request.method) == "POST" ? juce::URL::ParameterHandling::inPostData
                                                                     : juce::URL::ParameterHandling::inAddress;

    if (auto stream = url.createInputStream (juce::URL::InputStreamOptions (handling).withExtraHeaders (extraHeaders).withConnectionTimeoutMs (crashReportStallTimeoutMs)))
        juce::Logger::writeToLog (stream->readEntireStreamAsString());

    return true;
}
} // namespace vx::crash
