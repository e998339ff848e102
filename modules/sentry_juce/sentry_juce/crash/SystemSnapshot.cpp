/*
 * Fills a SystemSnapshot with what uname, cpuid, sysconf, /proc and the os-release file say about
 * the machine and the process. capture() resets the info block, then runs three helpers that each
 * write only their own fields, so one source that cannot be read does not spoil the rest.
 */
#include "SystemSnapshot.h"

#include "SignalSafe.h"

#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
    #include <cpuid.h>
#endif

namespace vx::crash
{
namespace
{
void captureKernel (SystemSnapshot& s)
{
    utsname names{};
    if (::uname (&names) != 0)
        return;

    // As large as all uname fields with their terminators, so four parts and three blanks fit.
    char text[sizeof (utsname)] = {};
    for (const char* part : { names.sysname, names.release, names.version, names.machine })
    {
        if (text[0] != 0)
            safe::append (text, sizeof (text), " ");
        safe::append (text, sizeof (text), part);
    }
    s.kernelDescriptionUnits = static_cast<uint32_t> (
        safe::utf8ToUtf16 (text, safe::length (text), s.kernelDescription, std::size (s.kernelDescription) - 1));

    // "6.1.0-18-amd64" -> 6, 1, 0
    const char* p = names.release;
    const char* const end = p + safe::length (p);
    uint32_t* const parts[] = { &s.info.majorVersion, &s.info.minorVersion, &s.info.buildNumber };
    // Parsing stops at the first number not followed by a point: "6.8-rc1" gives 6 and 8, and the
    // build number keeps the zero set by capture().
    for (auto* part : parts)
    {
        *part = static_cast<uint32_t> (safe::parseDecimal (p, end));
        if (p >= end || *p != '.')
            break;
        ++p;
    }
}

void captureCpu (SystemSnapshot& s)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid (0, &a, &b, &c, &d))
    {
        // CPUID leaf 0 spells the vendor name across EBX, EDX, ECX, in that order.
        s.info.vendorId[0] = b;
        s.info.vendorId[1] = d;
        s.info.vendorId[2] = c;
    }
    if (__get_cpuid (1, &a, &b, &c, &d))
    {
        s.info.versionInformation = a;
        s.info.featureInformation = d;

        // The extended fields count only for certain base families. Signature 0x906EA has family
        // 6, model 0xE with extension 9, stepping 0xA: the level is 6 and the revision 0x9E0A.
        auto family = (a >> 8) & 0xf;
        auto model = (a >> 4) & 0xf;
        if (family == 0xf)
            family += (a >> 20) & 0xff;
        if (family == 0x6 || family >= 0xf)
            model |= ((a >> 16) & 0xf) << 4;
        s.info.processorLevel = static_cast<uint16_t> (family);
        s.info.processorRevision = static_cast<uint16_t> ((model << 8) | (a & 0xf));
    }
    if (__get_cpuid (0x80000001, &a, &b, &c, &d))
        s.info.amdExtendedCpuFeatures = b;
#endif

    const auto cpus = ::sysconf (_SC_NPROCESSORS_CONF);
    // The field holds eight bits: without the clamp 300 processors would wrap to 44.
    s.info.numberOfProcessors = static_cast<uint8_t> (cpus <= 0 ? 1 : (cpus > 255 ? 255 : cpus));
}

// /proc/self/stat: the fields after the command name (which may itself hold
// blanks and parentheses) start with the state, field 3.
void captureStartupBlock (SystemSnapshot& s)
{
    char stat[4096];
    const auto length = safe::readFile ("/proc/self/stat", stat, sizeof (stat) - 1);
    const char* const end = stat + length;

    // Searching backwards finds the last closing parenthesis, so one inside the command name
    // cannot shift the field numbers.
    const char* p = end;
    while (p > stat && p[-1] != ')')
        --p;
    if (p == stat)
        return;

    uint64_t lowest = 0;
    for (int field = 3; p < end; ++field)
    {
        while (p < end && *p == ' ')
            ++p;
        // The number is parsed through a copy, so p still steps over the whole field when it is
        // not a plain number.
        const char* value = p;
        const auto number = safe::parseDecimal (value, end);
        while (p < end && *p != ' ')
            ++p;

        // 28: start of the stack; 48/50: start of the arguments / environment.
        if ((field == 28 || field == 48 || field == 50) && number != 0)
            lowest = (lowest == 0 || number < lowest) ? number : lowest;
    }
    // Stays zero, meaning unknown, when none of the three fields held an address.
    s.startupBlockStart = lowest;
}
} // namespace

void SystemSnapshot::capture() noexcept
{
    info = {};
#if defined(__x86_64__)
    info.processorArchitecture = minidump::architectureAmd64;
#endif
    info.platformId = minidump::platformLinux;

    captureKernel (*this);
    captureCpu (*this);
    captureStartupBlock (*this);

    // No byte is held back for a terminator here: osReleaseLength marks the end of the text.
    osReleaseLength = safe::readFile ("/etc/os-release", osRelease, sizeof (osRelease));
    if (osReleaseLength == 0)
        osReleaseLength = safe::readFile ("/usr/lib/os-release", osRelease, sizeof (osRelease));
}
} // namespace vx::crash
