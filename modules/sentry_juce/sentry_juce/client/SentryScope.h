#pragma once

namespace sentry
{
/** What the client adds to every event: tags, extra entries, contexts, the user,
    the transaction, fingerprint and breadcrumbs, with the release, environment
    and distribution of the options.

    Not locked itself: the client keeps one under its scope lock.
*/
struct Scope
{
    sentry_value_t tags = sentry_value_new_object();
    sentry_value_t extra = sentry_value_new_object();
    sentry_value_t contexts = sentry_value_new_object();
    sentry_value_t user = sentry_value_new_null();
    sentry_value_t fingerprint = sentry_value_new_null();
    sentry_value_t breadcrumbs = sentry_value_new_list();
    std::string transaction;
    std::string release, environment, dist;

    /** Fills the event. Entries the event already has are kept, and so is its
        "level" (the scope gives "error" only where none is set).
    */
    void applyToEvent (sentry_value_t& event) const;
};

/** The images loaded in this process, for the event's "debug_meta". */
sentry_value_t loadedImages();
} // namespace sentry
