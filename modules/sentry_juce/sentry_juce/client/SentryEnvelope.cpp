namespace sentry
{
namespace
{
struct PartValues
{
    std::string contentType, name, fileName;
};

std::string headerText (const EnvelopeItem& item, const char* key, const char* fallback)
{
    auto* object = item.headers.getDynamicObject();
    const juce::Identifier id (key);

    if (object == nullptr || ! object->hasProperty (id))
        return fallback;

    // Present but not text: an empty value rather than the default.
    return sentry_value_as_string (object->getProperty (id));
}

bool isOfType (const EnvelopeItem& item, const char* type)
{
    return sentry_value_as_string (sentry_value_get_by_key (item.headers, "type")) == type;
}

PartValues partValues (const EnvelopeItem& item)
{
    const auto minidump = isOfType (item, "minidump");
    return { headerText (item, "content_type", minidump ? "application/x-minidump" : "application/octet-stream"),
             headerText (item, "name", minidump ? "uploaded_file_minidump" : ""),
             headerText (item, "filename", minidump ? "minidump.dmp" : "attachment.bin") };
}

transports::PreparedHttpRequest makeRequest (const Dsn& dsn, const std::string& contentType, std::string payload)
{
    transports::PreparedHttpRequest request;
    request.url = dsn.getStoreUrl();
    request.method = "POST";

    if (dsn.isValid())
        request.headers.push_back ("x-sentry-auth:" + dsn.getAuthHeaderValue());

    request.headers.push_back ("content-type:" + contentType);
    request.headers.push_back ("content-length:" + std::to_string (payload.size()));
    request.payload = std::move (payload);
    return request;
}
} // namespace

Envelope::Envelope()
    : headers (sentry_value_new_object())
{
}

void Envelope::addEvent (const sentry_value_t& event)
{
    sentry_value_set_by_key (headers, "event_id", sentry_value_get_by_key (event, "event_id"));

    EnvelopeItem item;
    sentry_value_set_by_key (item.headers, "type", sentry_value_new_string ("event"));
    item.isEvent = true;
    item.payload = toJson (event);
    items.push_back (std::move (item));
}

void Envelope::addFile (const char* type, const std::string& name, const std::string& fileName, std::string payload)
{
    EnvelopeItem item;
    sentry_value_set_by_key (item.headers, "type", sentry_value_new_string (type));
    sentry_value_set_by_key (item.headers, "name", sentry_value_new_string (name.c_str()));
    sentry_value_set_by_key (item.headers, "filename", sentry_value_new_string (fileName.c_str()));
    item.payload = std::move (payload);
    items.push_back (std::move (item));
}

std::string buildMultipartBody (const std::string& boundary, const std::vector<const EnvelopeItem*>& parts)
{
    std::string body;

    for (const auto* part : parts)
    {
        const auto values = partValues (*part);
        body += "--" + boundary + "\r\n";
        body += "content-type:" + values.contentType + "\r\n";
        body += "content-disposition:form-data;name=\"" + values.name + "\";filename=\"" + values.fileName + "\"\r\n\r\n";
        body += part->payload;
        body += "\r\n";
    }

    body += "--" + boundary + "--";
    return body;
}

void Envelope::forEachRequest (const Dsn& dsn, const std::function<bool (transports::PreparedHttpRequest&&)>& sender) const
{
    std::vector<const EnvelopeItem*> parts;
    const EnvelopeItem* minidump = nullptr;

    for (const auto& item : items)
    {
        if (item.isEvent)
        {
            if (! sender (makeRequest (dsn, "application/json", item.payload)))
                return;
        }
        else if (isOfType (item, "attachment"))
        {
            parts.push_back (&item);
        }
        else if (isOfType (item, "minidump"))
        {
            minidump = &item;
        }
    }

    if (minidump != nullptr)
        parts.push_back (minidump);

    if (parts.empty())
        return;

    const auto boundary = newUuid() + "-boundary-";
    sender (makeRequest (dsn, "multipart/form-data;boundary=\"" + boundary + "\"", buildMultipartBody (boundary, parts)));
}
} // namespace sentry
