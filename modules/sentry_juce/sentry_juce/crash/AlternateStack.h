#pragma once

#include <cstddef>

namespace vx::crash
{
/** Room for the crash filter and callback too: both run on the crashing
    thread's alternate stack, and the callback uploads the dump. Only the pages
    touched are ever backed.
*/
constexpr size_t alternateStackBytes = 2 << 20;

/** Maps an alternate signal stack of the given size with one inaccessible
    page below it: running off its end faults instead of writing over whatever
    lies below. Returns the mapping (guard page first), or nullptr.
*/
void* mapAlternateStack (size_t bytes) noexcept;
void unmapAlternateStack (void* mapping, size_t bytes) noexcept;

/** Makes a mapped stack the calling thread's alternate signal stack. */
bool useAlternateStack (void* mapping, size_t bytes) noexcept;

/** Whether the calling thread's alternate signal stack is this mapping's. */
bool isAlternateStackInUse (const void* mapping) noexcept;

/** Prepares what a thread's first installAlternateSignalStackForThisThread()
    needs, so that the call allocates nothing. Called when the crash handler
    is installed.
*/
void prepareThreadAlternateStacks() noexcept;
} // namespace vx::crash
