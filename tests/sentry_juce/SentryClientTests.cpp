#include <sentry_juce/sentry_juce.h>

#include <gtest/gtest.h>

namespace
{
struct DsnCase
{
    const char* text;
    bool valid;
    const char* storeUrl;
    const char* minidumpUrl;
};

TEST (SentryDsn, AddressesFollowFromTheSchemeHostPortPathPrefixAndProject)
{
    const DsnCase cases[] = {
        { "https://key@o1.example.com/5", true, "https://o1.example.com:443/api/5/store/", "https://o1.example.com:443/api/5/minidump/?sentry_key=key" },
        { "http://key@127.0.0.1:9000/5", true, "http://127.0.0.1:9000/api/5/store/", "http://127.0.0.1:9000/api/5/minidump/?sentry_key=key" },
        { "http://key:secret@host/a/b/17", true, "http://host:80/a/b/api/17/store/", "http://host:80/a/b/api/17/minidump/?sentry_key=key" },
        { "HTTPS://key@[::1]:8443/3/", true, "https://[::1]:8443/api/3/store/", "https://[::1]:8443/api/3/minidump/?sentry_key=key" },
        { "", false, "", "" },
        { "ftp://key@host/1", false, "", "" },
        { "https://host/1", false, "", "" },
        { "https://key@host/project", false, "", "" },
        { "https://key@host:99999/1", false, "", "" },
        { "https://key@/1", false, "", "" },
    };

    for (const auto& c : cases)
    {
        const sentry::Dsn dsn (c.text);
        EXPECT_EQ (dsn.isValid(), c.valid) << c.text;
        EXPECT_EQ (dsn.getStoreUrl(), c.storeUrl) << c.text;
        EXPECT_EQ (dsn.getMinidumpUrl(), c.minidumpUrl) << c.text;
    }
}

TEST (SentryValue, ObjectsAreSharedByReferenceAndKeepTheirKeyOrderInJson)
{
    auto object = sentry_value_new_object();
    auto list = sentry_value_new_list();
    sentry_value_set_by_key (object, "z", sentry_value_new_int32 (-3));
    sentry_value_set_by_key (object, "a", sentry_value_new_bool (1));
    sentry_value_set_by_key (object, "list", list);
    sentry_value_append (list, sentry_value_new_string ("x\"y"));
    sentry_value_append (list, sentry_value_new_null());
    sentry_value_append (list, sentry_value_new_double (0.5));

    EXPECT_EQ (sentry::toJson (object), R"({"z": -3, "a": true, "list": ["x\"y", null, 0.5]})");
    EXPECT_EQ (sentry_value_get_length (sentry_value_get_by_key (object, "list")), 3u);
    EXPECT_TRUE (sentry_value_is_null (sentry_value_get_by_key (object, "missing")));
    EXPECT_EQ (sentry_value_set_by_key (list, "key", sentry_value_new_null()), 1);
}

TEST (SentryValue, AnEventHasARandomCanonicalIdAndAUtcTimestamp)
{
    const auto event = sentry_value_new_event();
    const auto id = juce::String (sentry_value_as_string (sentry_value_get_by_key (event, "event_id")));
    const auto timestamp = juce::String (sentry_value_as_string (sentry_value_get_by_key (event, "timestamp")));

    EXPECT_EQ (id.length(), 36);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef-"));
    EXPECT_EQ (id.substring (14, 15), "4");
    EXPECT_NE (id, juce::String (sentry_value_as_string (sentry_value_get_by_key (sentry_value_new_event(), "event_id"))));

    ASSERT_EQ (timestamp.length(), 20);
    EXPECT_TRUE (timestamp.endsWith ("Z"));
    const auto parsed = juce::Time::fromISO8601 (timestamp);
    EXPECT_LT (std::abs ((juce::Time::getCurrentTime() - parsed).inSeconds()), 5.0);
}

TEST (SentryScope, AppliesItsEntriesUnderTheEventsOwnAndLeavesASetLevel)
{
    sentry::Scope scope;
    scope.release = "1.1.1672";
    scope.transaction = "CRASH!";
    sentry_value_set_by_key (scope.tags, "Plugin Host", sentry_value_new_string ("Unknown"));
    sentry_value_set_by_key (scope.tags, "shared", sentry_value_new_string ("scope"));
    sentry_value_set_by_key (scope.extra, "Log", sentry_value_new_string ("text"));

    auto event = sentry_value_new_event();
    auto tags = sentry_value_new_object();
    sentry_value_set_by_key (tags, "shared", sentry_value_new_string ("event"));
    sentry_value_set_by_key (event, "tags", tags);
    sentry_value_set_by_key (event, "level", sentry_value_new_string ("fatal"));

    scope.applyToEvent (event);

    EXPECT_EQ (event["level"].toString(), "fatal");
    EXPECT_EQ (event["release"].toString(), "1.1.1672");
    EXPECT_EQ (event["transaction"].toString(), "CRASH!");
    EXPECT_EQ (event["platform"].toString(), "native");
    EXPECT_EQ (event["tags"]["shared"].toString(), "event");
    EXPECT_EQ (event["tags"]["Plugin Host"].toString(), "Unknown");
    EXPECT_EQ (event["extra"]["Log"].toString(), "text");
    EXPECT_EQ (event["sdk"]["version"].toString(), "0.1.4");

    // The images let the service match the dump's modules; ours has a build id.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    bool foundSelf = false;

    for (const auto& image : *event["debug_meta"]["images"].getArray())
        if (image["code_file"].toString() == self)
            foundSelf = image["code_id"].toString().length() >= 32 && image["debug_id"].toString().length() == 36;

    EXPECT_TRUE (foundSelf);

    auto unset = sentry_value_new_event();
    sentry::Scope().applyToEvent (unset);
    EXPECT_EQ (unset["level"].toString(), "error");
}
} // namespace
