#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vx::crash
{
/** Cancels a web request that is still going when its time is up, from a
    thread of its own; destroying the limit ends that thread.

    The framework's stream has no overall time-out: it gives up a connection
    only when it stalls (fewer than 100 bytes a second), so a service that
    trickles its answer holds it for as long as it likes, and a read waits
    until it has all it asked for. Once connected, a cancelled stream's
    connect and reads return at once with what they have; while it connects,
    shakes hands or looks up the name, a cancel waits (and the stream with it)
    until curl's connect time-out or the system's resolver lets go.

    Made and destroyed by the thread that reads the stream, which may block on
    it meanwhile. Without a thread (none could be started) nothing is cancelled.
*/
class WebRequestTimeLimit
{
public:
    WebRequestTimeLimit (juce::WebInputStream& stream, int limitMs);
    ~WebRequestTimeLimit();

    /** True once the time was up and the stream cancelled. */
    bool hasCancelled() const;

private:
    juce::WebInputStream& stream;
    mutable std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool cancelled = false;
    std::thread watcher;

    JUCE_DECLARE_NON_COPYABLE (WebRequestTimeLimit)
};
} // namespace vx::crash
