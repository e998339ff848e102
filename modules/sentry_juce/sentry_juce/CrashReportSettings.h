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

/** The crash-report project of this program. */
constexpr const char* crashReportProject = "vantor";
} // namespace vx::crash
