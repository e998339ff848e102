#pragma once

#include "MinidumpFormat.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace vx::crash
{
/** What a dump says about the machine and the process that does not change
    while it runs, gathered when the handler is installed so that the crash
    path only copies it.
*/
struct SystemSnapshot
{
    /** Not signal-safe: reads uname, cpuid, /proc and /etc/os-release. */
    void capture() noexcept;

    minidump::SystemInfo info{};

    // The kernel's description ("Linux <release> <version> <machine>") as UTF-16.
    uint16_t kernelDescription[512]{};
    uint32_t kernelDescriptionUnits = 0;

    char osRelease[4096]{};
    size_t osReleaseLength = 0;

    /** Lowest address of the block the kernel put above the main thread's stack
        at exec: argument and environment pointers and strings, auxiliary
        vector. Stack copies stop below it so that a dump never carries the
        environment. Zero when unknown.
    */
    uint64_t startupBlockStart = 0;
};
} // namespace vx::crash
