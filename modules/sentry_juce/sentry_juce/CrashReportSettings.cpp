/*
 * Falls back to empty strings for the two build macros and hands them out as pointers to string
 * literals.
 */
#ifndef VANTOR_CRASH_REPORT_DSN
    #define VANTOR_CRASH_REPORT_DSN ""
#endif

#ifndef VANTOR_CRASH_REPORT_ORGANISATION
    #define VANTOR_CRASH_REPORT_ORGANISATION ""
#endif

namespace vx::crash
{
const char* builtInCrashReportAddress() noexcept
{
    return VANTOR_CRASH_REPORT_DSN;
}

const char* builtInCrashReportOrganisation() noexcept
{
    return VANTOR_CRASH_REPORT_ORGANISATION;
}
} // namespace vx::crash
