// A program that starts crash reporting as the plug-in does and then crashes
// in the way its first argument names; its second argument is the crash-report
// address. The tests run it with a scratch HOME and read what reaches the
// service and what is left in the crash database folder. Pages are not shown:
// their paths are appended to "opened.txt" in that folder instead. In the
// "stuck" mode the page opener then waits for good on a lock another thread holds.

#include <sentry_juce/sentry_juce.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace
{
bool notePageOpened (const juce::File& page)
{
    page.getParentDirectory().getChildFile ("opened.txt").appendText (page.getFullPathName() + "\n");
    return true;
}

// Held by a thread of its own for good: the "stuck" crash's page opener waits
// for it for ever, as a callback that crashed inside a held lock would.
std::mutex heldLock;

bool notePageOpenedThenWaitForTheHeldLock (const juce::File& page)
{
    notePageOpened (page);
    const std::lock_guard<std::mutex> never (heldLock);
    return true;
}

void holdTheLockForGood()
{
    std::atomic<bool> held{ false };
    std::thread ([&held]
                 {
                     heldLock.lock();
                     held = true;
                     for (;;)
                         ::pause(); })
        .detach();

    while (! held)
        std::this_thread::yield();
}
} // namespace

__attribute__ ((noinline)) void crashByNullDereference (volatile int* target)
{
    *target = 1;
}

__attribute__ ((noinline)) void failACheck (int channels)
{
    VX_ASSERT (channels == 2);
}

__attribute__ ((noinline)) void crashWhileHandling()
{
    try
    {
        throw std::runtime_error ("device lost");
    }
    catch (const std::runtime_error&)
    {
        crashByNullDereference (nullptr);
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
        return 2;

    const char* mode = argv[1];
    vx::crash::setFeedbackPageOpener (notePageOpened);
    Sentry::getInstance()->initialize (argv[2], "vantor-org", "vantor", nullptr);
    juce::Logger::writeToLog ("about to crash: " + juce::String (mode));

    if (std::strcmp (mode, "null") == 0)
        crashByNullDereference (nullptr);
    else if (std::strcmp (mode, "check") == 0)
        failACheck (argc > 10 ? 2 : 1);
    else if (std::strcmp (mode, "exception") == 0)
        crashWhileHandling();
    else if (std::strcmp (mode, "stuck") == 0)
    {
        holdTheLockForGood();
        vx::crash::setFeedbackPageOpener (notePageOpenedThenWaitForTheHeldLock);
        crashByNullDereference (nullptr);
    }
    else if (std::strcmp (mode, "foreign") == 0)
    {
        // A thread that runs only the C library's code (its abort), started by
        // it too: no frame of the program is on that thread's stack.
        auto* libraryAbort = reinterpret_cast<void* (*)(void*)> (dlsym (RTLD_DEFAULT, "abort"));
        pthread_t thread;
        pthread_create (&thread, nullptr, libraryAbort, nullptr);
        pthread_join (thread, nullptr);
    }

    return 3;
}
