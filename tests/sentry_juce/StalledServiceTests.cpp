/*
 * Uploads a small dump from the test's own process to a service that stalls its answer, and checks
 * by the clock that sendMinidump gives up with time to spare and that the feedback page is there
 * afterwards. The service comes first because startSentry needs its DSN.
 */
#include "LoopbackReceiver.h"
#include "SentryFixture.h"

namespace
{
using vx::test::StallingService;

class StalledService : public vx::test::SentryFixture, public ::testing::WithParamInterface<StallingService::Kind>
{
};

TEST_P (StalledService, ACrashReportIsGivenUpBeforeTheCrashHandlersDeadlineAndThePageStillWritten)
{
    const StallingService service (GetParam());
    auto& sentry = startSentry (service.getDsn());

    juce::MemoryBlock dump;
    // The length is given because the text ends in two zero bytes: four letters, two bytes and two
    // zeros make 8.
    dump.append ("MDMP\x93\xa7\0\0", 8);

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (vx::crash::sendMinidump (sentry_value_new_event(), dump)) << "an answer cut short accepts nothing";
    // Both readings are unsigned, so the difference stays right when the counter wraps between
    // them.
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    // Whatever the crash report does after the upload has to fit in too.
    EXPECT_LT (elapsed, vx::crash::ExceptionHandler::callbackDeadlineSeconds * 1000 - 5000) << "the upload was given up";
    EXPECT_TRUE (sentry.crashDatabaseFolder.getChildFile ("UserFeedBackDialog_.html").existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (Services,
                          StalledService,
                          ::testing::Values (StallingService::trickling, StallingService::silent),
                          [] (const auto& info)
                          { return std::string (StallingService::nameOf (info.param)); });
} // namespace
