/*
 * Stores each logged message under a lock, so a test can read the messages while other threads are
 * still logging.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace vantor::test
{
/** Collects what is written through juce::Logger while it is installed. */
class CapturingLogger final : public juce::Logger
{
public:
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    // Leaves no logger installed, whichever was there before, since JUCE would otherwise keep a
    // pointer to a destroyed object.
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::StringArray lines() const
    {
        const juce::ScopedLock sl (lock);
        // Returns a copy made under the lock.
        return captured;
    }

    int count (const juce::String& line) const
    {
        const juce::ScopedLock sl (lock);
        int n = 0;
        for (const auto& l : captured)
            n += l == line ? 1 : 0;
        return n;
    }

private:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        captured.add (message);
    }

    juce::CriticalSection lock;
    juce::StringArray captured;
};
} // namespace vantor::test
