#pragma once

#include <cstdint>
#include <string>

/** Values of the crash-report client: object, list, string, integer, double,
    boolean and null, held in a juce::var. Objects and lists are shared by
    reference count: copying a value takes a reference, so an object stored in
    two places is one object. Objects keep their keys in insertion order, which
    is the order in which they are serialised.

    Thread safety: a value is not locked; share it between threads only read-only.
*/
using sentry_value_t = juce::var;

sentry_value_t sentry_value_new_null();
sentry_value_t sentry_value_new_bool (int value);
sentry_value_t sentry_value_new_int32 (int32_t value);
sentry_value_t sentry_value_new_double (double value);
sentry_value_t sentry_value_new_string (const char* utf8);
sentry_value_t sentry_value_new_list();
sentry_value_t sentry_value_new_object();

/** An event with a fresh "event_id" (random, canonical lower-case form) and the
    current UTC "timestamp".
*/
sentry_value_t sentry_value_new_event();

/** 0 on success, 1 when the target is not an object (or list). */
int sentry_value_set_by_key (sentry_value_t object, const char* key, sentry_value_t value);
int sentry_value_remove_by_key (sentry_value_t object, const char* key);
int sentry_value_append (sentry_value_t list, sentry_value_t value);

/** Null when the key is missing or the value is no object. */
sentry_value_t sentry_value_get_by_key (sentry_value_t object, const char* key);
sentry_value_t sentry_value_get_by_index (sentry_value_t list, size_t index);
size_t sentry_value_get_length (sentry_value_t value);

int sentry_value_is_null (sentry_value_t value);
int sentry_value_is_true (sentry_value_t value);
int32_t sentry_value_as_int32 (sentry_value_t value);
double sentry_value_as_double (sentry_value_t value);

/** The text of a string value; empty for every other kind. */
std::string sentry_value_as_string (sentry_value_t value);

namespace sentry
{
/** A new random identifier in canonical lower-case form (36 characters). */
std::string newUuid();

/** The current time in UTC as "%FT%TZ", e.g. 2026-12-27T14:05:09Z. */
std::string currentTimestamp();

/** The value as compact JSON (UTF-8). */
std::string toJson (const sentry_value_t& value);
} // namespace sentry
