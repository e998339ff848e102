#pragma once

/** The crash-report client's process-wide calls.

    sentry_init takes over the options. Until it has run with a non-empty DSN
    the scope setters drop what they are given and nothing is captured.
    Every call is thread safe: the scope is kept under one lock.
*/

/** 0 on success. Keeps the options, gives this run its own folder under
    <database>/sentry-runs and removes every other entry there, starts the
    transport.
*/
int sentry_init (sentry_options_t* options);

/** Stops the transport and frees the options; the scope is cleared. */
void sentry_shutdown();

void sentry_set_tag (const char* key, const char* value);
void sentry_set_extra (const char* key, sentry_value_t value);
void sentry_set_context (const char* key, sentry_value_t value);
void sentry_set_user (sentry_value_t user);
void sentry_set_transaction (const char* transaction);
void sentry_set_fingerprint (sentry_value_t fingerprint);

/** Applies the scope, builds an envelope with the event and the attachments of
    the options that can be read, and hands it to the transport. Returns the
    event's id, or an empty text when nothing was sent.
*/
std::string sentry_capture_event (sentry_value_t event);

namespace sentry
{
/** The options handed to sentry_init; null before it and after sentry_shutdown.
    Shared: they stay valid for as long as the caller holds them, even when
    sentry_shutdown or another sentry_init replaces them meanwhile.
*/
std::shared_ptr<const sentry_options_t> getOptions();

/** Applies the current scope to the event under the scope lock. */
void applyScopeToEvent (sentry_value_t& event);

/** This run's folder under the database's "sentry-runs"; empty before sentry_init. */
juce::File getRunFolder();
} // namespace sentry
