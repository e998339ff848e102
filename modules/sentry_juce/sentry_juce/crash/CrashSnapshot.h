#pragma once

#include "CpuContext.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace vx::crash
{
/** One thread of the crashed process as the dump shows it. */
struct ThreadState
{
    pid_t tid = 0;
    bool hasContext = false;
    CpuContext context{};
};

/** What is known of a crash at the moment it is written: the signal, the
    crashing thread with the registers the kernel handed to the signal handler,
    and the registers of every other thread that could be stopped.
*/
struct CrashSnapshot
{
    static constexpr size_t threadCapacity = 512;

    pid_t pid = 0;
    int signal = 0;
    int code = 0;
    uint64_t faultAddress = 0;

    ThreadState crashingThread;
    ThreadState otherThreads[threadCapacity];
    size_t otherThreadCount = 0;
};
} // namespace vx::crash
