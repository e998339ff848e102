#pragma once

#include "CrashSnapshot.h"
#include "MinidumpWriter.h"

#include <cstddef>
#include <sys/types.h>

namespace vx::crash
{
/** Writes the dump of a crash while the process's other threads stand still.

    The crashing thread cannot read the registers of its siblings itself, and
    a process cannot trace its own threads; so it starts a helper process
    that shares its memory (clone with CLONE_VM, on a stack prepared in
    advance), lets it trace the threads, and waits. The helper stops each
    other thread, reads its registers, writes the dump while they are
    stopped, lets them go and exits. When the helper cannot start or fails,
    or waiting for it fails, the crashing thread ends it and then writes the
    dump itself with its own registers only.
*/
class CrashDumper
{
public:
    CrashDumper (const SystemSnapshot& system, const safe::ProbingReader& reader);
    ~CrashDumper();

    /** Crashing thread, inside the signal handler; allocation-free. True when
        a complete dump was written into fd.
    */
    bool dump (int fd, CrashSnapshot& snapshot) noexcept;

private:
    static int helperEntry (void* self);
    int runHelper() noexcept;
    void stopOtherThreads() noexcept;
    void releaseOtherThreads() noexcept;
    bool waitForHelper (pid_t helper, int& status) noexcept;
    void endHelper (pid_t helper) noexcept;

    MinidumpWriter writer;

    void* helperStack = nullptr;
    size_t helperStackSize = 0;
    int startPipe[2]{ -1, -1 };

    int dumpFd = -1;
    CrashSnapshot* snapshot = nullptr;
    char directoryEntries[16384]{};
};
} // namespace vx::crash
