#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

/** Counts the heap allocations made by the calling thread while a scope is open.
    The test binary replaces the global operator new and (without a sanitizer)
    the malloc family for this, so the count covers everything the code under
    test calls, the framework and the libraries included.
*/
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    /** Allocations made on this thread since the scope opened. */
    std::size_t get() const;

    /** False under a sanitizer, which owns malloc: then only operator new counts. */
    static bool countsMalloc();

private:
    std::size_t startCount;
    bool wasCounting;
};

/** Remembers which thread frees one block of memory (one watch at a time). */
namespace deletionWatch
{
void watch (const void* memory);
bool wasDeleted();
bool wasDeletedOnThread (std::thread::id thread);
} // namespace deletionWatch
