#pragma once

namespace vx::crash
{
/** The crash-report address (DSN) and organisation the program reports to:
    settings of the build (VANTOR_CRASH_REPORT_DSN, VANTOR_CRASH_REPORT_ORGANISATION),
    empty unless the build names them. With no address nothing is sent; crashes
    still leave their dump and feedback page.
*/
const char* builtInCrashReportAddress() noexcept;
const char* builtInCrashReportOrganisation() noexcept;

/** The crash-report project of this program. */
constexpr const char* crashReportProject = "vantor";
} // namespace vx::crash
