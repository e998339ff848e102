#pragma once

namespace vx::crash
{
/** The crash-report address (DSN) and organisation the program reports to:
    settings of the build (VANTOR_CRASH_REPORT_DSN, VANTOR_CRASH_REPORT_ORGANISATION),
    empty unless the build names them. With no address nothing is sent and no
    feedback page is made; crashes still leave their dump.
*/
const char* builtInCrashReportAddress() noexcept;
const char* builtInCrashReportOrganisation() noexcept;

/** How long an upload may stall (no connection, or fewer than 100 bytes a second)
    before it is given up: without a limit a service that takes the connection
    and never answers would hold a crashed process, or the upload thread, forever.
*/
constexpr int crashReportStallTimeoutMs = 30000;

/** How long the upload of a crash report may take in all, connecting, sending
    and reading the answer. It ends well inside the crash handler's deadline
    (ExceptionHandler::callbackDeadlineSeconds), so that a service that never
    answers, or trickles its answer, still leaves the run log's line naming the
    kept dump and the feedback page.
*/
constexpr int crashUploadBudgetMs = 20000;

/** The crash-report project of this program. */
constexpr const char* crashReportProject = "vantor";
} // namespace vx::crash
