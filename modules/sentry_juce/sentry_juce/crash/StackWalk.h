#pragma once

#include "CpuContext.h"
#include "SignalSafe.h"

#include <cstdint>

namespace vx::crash
{
/** A range of code addresses, [begin, end). */
struct CodeRange
{
    uint64_t begin = 0, end = 0;

    bool contains (uint64_t address) const noexcept { return address >= begin && address < end; }
};

/** The span of the executable segments of the loaded image that holds
    address; empty when none does. Takes the loader's lock: not for a signal
    handler.
*/
CodeRange findImageCode (const void* address) noexcept;

/** Signal-safe: the crashed thread's call stack from its interrupted
    registers, into frames (at most capacity); returns the count. Frame 0 is
    the interrupted instruction; then come the return addresses into ownCode
    found on the stack just above the stack pointer, then those found by
    following the frame pointers. Every read goes through the probing reader,
    so a corrupt stack ends the walk, never the process.
*/
int walkCrashedStack (const CpuContext& context,
                      CodeRange ownCode,
                      const safe::ProbingReader& reader,
                      uint64_t* frames,
                      int capacity) noexcept;
} // namespace vx::crash
