#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace vx::crash
{
/** One line of /proc/<pid>/maps. The path points into ProcessMaps' text and is
    not zero-terminated.
*/
struct Mapping
{
    uint64_t start = 0, end = 0, offset = 0, inode = 0;
    bool readable = false, executable = false;
    const char* path = nullptr;
    uint32_t pathLength = 0;

    bool contains (uint64_t address) const noexcept { return address >= start && address < end; }
};

/** The memory map of a process, read and parsed into fixed storage so that it
    can be done inside a crash handler. The raw text is kept too: it becomes
    the dump's maps stream.
*/
class ProcessMaps
{
public:
    static constexpr size_t textCapacity = 1 << 20;
    static constexpr size_t mappingCapacity = 8192;

    /** Signal-safe: reads /proc/<pid>/maps. False when it could not be read. */
    bool read (pid_t pid) noexcept;

    const char* getText() const noexcept { return text; }
    size_t getTextLength() const noexcept { return textLength; }

    size_t size() const noexcept { return count; }
    const Mapping& operator[] (size_t index) const noexcept { return mappings[index]; }

    /** The mapping that holds address, or nullptr. */
    const Mapping* find (uint64_t address) const noexcept;

private:
    void parse() noexcept;

    char text[textCapacity];
    size_t textLength = 0;
    Mapping mappings[mappingCapacity];
    size_t count = 0;
};
} // namespace vx::crash
