#include <ctime>

sentry_value_t sentry_value_new_null()
{
    return {};
}

sentry_value_t sentry_value_new_bool (int value)
{
    return juce::var (value != 0);
}

sentry_value_t sentry_value_new_int32 (int32_t value)
{
    return juce::var (static_cast<int> (value));
}

sentry_value_t sentry_value_new_double (double value)
{
    return juce::var (value);
}

sentry_value_t sentry_value_new_string (const char* utf8)
{
    return juce::var (juce::String (juce::CharPointer_UTF8 (utf8 != nullptr ? utf8 : "")));
}

sentry_value_t sentry_value_new_list()
{
    return juce::var (juce::Array<juce::var>());
}

sentry_value_t sentry_value_new_object()
{
    return juce::var (new juce::DynamicObject());
}

sentry_value_t sentry_value_new_event()
{
    auto event = sentry_value_new_object();
    sentry_value_set_by_key (event, "event_id", sentry_value_new_string (sentry::newUuid().c_str()));
    sentry_value_set_by_key (event, "timestamp", sentry_value_new_string (sentry::currentTimestamp().c_str()));
    return event;
}

int sentry_value_set_by_key (sentry_value_t object, const char* key, sentry_value_t value)
{
    auto* dynamicObject = object.getDynamicObject();

    if (dynamicObject == nullptr || key == nullptr || *key == 0)
        return 1;

    dynamicObject->setProperty (juce::Identifier (juce::String (juce::CharPointer_UTF8 (key))), std::move (value));
    return 0;
}

int sentry_value_remove_by_key (sentry_value_t object, const char* key)
{
    auto* dynamicObject = object.getDynamicObject();

    if (dynamicObject == nullptr || key == nullptr || *key == 0)
        return 1;

    dynamicObject->removeProperty (juce::Identifier (juce::String (juce::CharPointer_UTF8 (key))));
    return 0;
}

int sentry_value_append (sentry_value_t list, sentry_value_t value)
{
    auto* array = list.getArray();

    if (array == nullptr)
        return 1;

    array->add (std::move (value));
    return 0;
}

sentry_value_t sentry_value_get_by_key (sentry_value_t object, const char* key)
{
    auto* dynamicObject = object.getDynamicObject();

    if (dynamicObject == nullptr || key == nullptr || *key == 0)
        return {};

    return dynamicObject->getProperty (juce::Identifier (juce::String (juce::CharPointer_UTF8 (key))));
}

sentry_value_t sentry_value_get_by_index (sentry_value_t list, size_t index)
{
    auto* array = list.getArray();

    if (array == nullptr || index >= static_cast<size_t> (array->size()))
        return {};

    return array->getReference (static_cast<int> (index));
}

size_t sentry_value_get_length (sentry_value_t value)
{
    if (auto* array = value.getArray())
        return static_cast<size_t> (array->size());

    if (auto* dynamicObject = value.getDynamicObject())
        return static_cast<size_t> (dynamicObject->getProperties().size());

    if (value.isString())
        return value.toString().getNumBytesAsUTF8();

    return 0;
}

int sentry_value_is_null (sentry_value_t value)
{
    return value.isVoid() || value.isUndefined() ? 1 : 0;
}

int sentry_value_is_true (sentry_value_t value)
{
    if (value.isBool() || value.isInt() || value.isInt64() || value.isDouble())
        return static_cast<bool> (value) ? 1 : 0;

    return sentry_value_is_null (value) ? 0 : 1;
}

int32_t sentry_value_as_int32 (sentry_value_t value)
{
    return value.isInt() || value.isInt64() || value.isDouble() || value.isBool() ? static_cast<int32_t> (static_cast<int> (value)) : 0;
}

double sentry_value_as_double (sentry_value_t value)
{
    return value.isInt() || value.isInt64() || value.isDouble() || value.isBool() ? static_cast<double> (value) : 0.0;
}

std::string sentry_value_as_string (sentry_value_t value)
{
    return value.isString() ? value.toString().toStdString() : std::string();
}

namespace sentry
{
std::string newUuid()
{
    return juce::Uuid().toDashedString().toLowerCase().toStdString();
}

std::string currentTimestamp()
{
    const auto now = std::time (nullptr);
    std::tm utc{};
    gmtime_r (&now, &utc);

    char text[32] = {};
    std::strftime (text, sizeof (text), "%FT%TZ", &utc);
    return text;
}

std::string toJson (const sentry_value_t& value)
{
    return juce::JSON::toString (value, true).toStdString();
}
} // namespace sentry
