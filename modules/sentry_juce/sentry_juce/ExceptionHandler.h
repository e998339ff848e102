#pragma once

namespace vx::crash
{
/** The in-process crash handler: catches fatal signals, writes a minidump into
    the crash database folder and hands it to the crash callback. Owned by
    Sentry::exceptionHandler.
*/
class ExceptionHandler
{
public:
    ExceptionHandler() = default;
    ~ExceptionHandler() = default;

    JUCE_DECLARE_NON_COPYABLE (ExceptionHandler)
};
} // namespace vx::crash
