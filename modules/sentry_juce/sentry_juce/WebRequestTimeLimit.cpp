#include <system_error>

namespace vx::crash
{
WebRequestTimeLimit::WebRequestTimeLimit (juce::WebInputStream& streamToWatch, int limitMs)
    : stream (streamToWatch)
{
    try
    {
        watcher = std::thread ([this, limitMs]
                               {
                                   std::unique_lock<std::mutex> held (lock);

                                   if (finished.wait_for (held, std::chrono::milliseconds (limitMs), [this] { return done; }))
                                       return;

                                   cancelled = true;
                                   held.unlock();
                                   stream.cancel(); });
    }
    catch (const std::system_error&)
    {
    }
}

WebRequestTimeLimit::~WebRequestTimeLimit()
{
    {
        const std::lock_guard<std::mutex> held (lock);
        done = true;
    }

    finished.notify_one();

    if (watcher.joinable())
        watcher.join();
}

bool WebRequestTimeLimit::hasCancelled() const
{
    const std::lock_guard<std::mutex> held (lock);
    return cancelled;
}
} // namespace vx::crash
