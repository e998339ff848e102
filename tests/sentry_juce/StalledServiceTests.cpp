#include "SentryFixture.h"

namespace
{
/** A service that takes the connection and never answers: the kernel accepts
    the connection on the listening socket, nobody reads or replies.
*/
struct SilentService
{
    SilentService() { EXPECT_TRUE (socket.createListener (0, "127.0.0.1")); }

    juce::String getDsn() const { return "http://public@127.0.0.1:" + juce::String (socket.getBoundPort()) + "/42"; }

    juce::StreamingSocket socket;
};

class StalledService : public vx::test::SentryFixture
{
};
} // namespace

TEST_F (StalledService, ACrashReportToAServiceThatNeverAnswersIsGivenUpAndThePageStillWritten)
{
    SilentService service;
    auto& sentry = startSentry (service.getDsn());

    juce::MemoryBlock dump;
    dump.append ("MDMP\x93\xa7\0\0", 8);

    const auto started = juce::Time::getMillisecondCounter();
    vx::crash::sendMinidump (sentry_value_new_event(), dump);
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    EXPECT_LT (elapsed, static_cast<juce::uint32> (vx::crash::crashReportStallTimeoutMs * 3)) << "the upload was given up";
    EXPECT_TRUE (sentry.crashDatabaseFolder.getChildFile ("UserFeedBackDialog_.html").existsAsFile());
}
