#pragma once

#include "CrashSnapshot.h"
#include "MinidumpFormat.h"
#include "ProcessMaps.h"
#include "SignalSafe.h"
#include "SystemSnapshot.h"

namespace vx::crash
{
/** Writes a minidump of this process into an open file, from a crash snapshot.

    Streams: system information, thread list (every thread of the snapshot
    with its context and stack), exception, module list (every mapped ELF
    image with its build id), memory list (the thread stacks), the Linux maps,
    the process status, the CPU description and the OS release.

    The only process memory copied are the thread stacks, each from just below
    its stack pointer upwards, never into the block of arguments and
    environment above the main thread's stack: a dump carries no environment.

    Signal-safe and allocation-free: all storage is in the object, which is
    created before any crash. Used by one thread at a time.
*/
class MinidumpWriter
{
public:
    MinidumpWriter (const SystemSnapshot& system, const safe::ProbingReader& reader) noexcept;

    /** Signal-safe. True when every stream was written completely. */
    bool write (int fd, const CrashSnapshot& snapshot) noexcept;

    static constexpr uint64_t maxStackBytes = 256 * 1024;

private:
    struct ModuleInfo
    {
        uint64_t base = 0, size = 0;
        const Mapping* mapping = nullptr;
        uint8_t buildId[64]{};
        uint32_t buildIdLength = 0;
    };

    static constexpr size_t streamCapacity = 12;
    static constexpr size_t moduleCapacity = 2048;
    static constexpr size_t memoryRangeCapacity = CrashSnapshot::threadCapacity + 1;

    uint32_t reserve (size_t bytes) noexcept;
    void writeAt (uint32_t rva, const void* data, size_t size) noexcept;
    minidump::Location append (const void* data, size_t size) noexcept;
    minidump::Location appendString (const char* utf8, size_t length) noexcept;
    minidump::Location appendProcessMemory (uint64_t address, uint64_t size) noexcept;
    minidump::Location appendFile (const char* path) noexcept;
    void addStream (uint32_t type, minidump::Location location) noexcept;

    void writeSystemInfo() noexcept;
    minidump::Location writeThreadList (const CrashSnapshot& snapshot) noexcept;
    void writeException (const CrashSnapshot& snapshot, minidump::Location crashingContext) noexcept;
    void writeModuleList() noexcept;
    void writeMemoryList() noexcept;
    void writeLinuxStreams (pid_t pid) noexcept;

    void writeThread (uint32_t entryRva, const ThreadState& thread, minidump::Location& contextOut) noexcept;
    void stackRangeOf (const CpuContext& context, uint64_t& start, uint64_t& size) const noexcept;
    bool describeModule (const Mapping& mapping, ModuleInfo& module) const noexcept;

    const SystemSnapshot& system;
    const safe::ProbingReader& reader;
    ProcessMaps maps;

    int fd = -1;
    uint32_t fileSize = 0;
    bool failed = false;

    minidump::Directory streams[streamCapacity]{};
    uint32_t streamCount = 0;

    minidump::MemoryDescriptor memoryRanges[memoryRangeCapacity]{};
    uint32_t memoryRangeCount = 0;

    ModuleInfo modules[moduleCapacity];
    uint32_t moduleCount = 0;

    uint16_t textUnits[4096]{};
    char scratch[4096]{};
};
} // namespace vx::crash
