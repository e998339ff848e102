/*
 * Routes heap requests through replacement functions that add to a shared total while the calling
 * thread has its flag set, then pass the request on to the C library. A counter sets the flag for
 * its lifetime and reports how far the total has moved since it was built. The preprocessor picks
 * the set of functions to replace.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingOnThisThread = false;
std::atomic<uint64_t> allocations{ 0 };

inline void note_allocation() noexcept
{
    // Runs inside the allocator, so it must not allocate itself. Relaxed order is enough because
    // only the number matters.
    if (countingOnThisThread)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace vx::test
{
Allocation_counter::Allocation_counter()
    : start (allocations.load())
    , wasCounting (countingOnThisThread)
{
    countingOnThisThread = true;
}

Allocation_counter::~Allocation_counter()
{
    // Restores the earlier state instead of clearing it, so an outer counter goes on counting
    // after a nested one ends.
    countingOnThisThread = wasCounting;
}

uint64_t Allocation_counter::count() const
{
    return allocations.load() - start;
}
} // namespace vx::test

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

void* operator new (std::size_t size)
{
    note_allocation();

    // malloc (0) may return null, which would be mistaken for exhausted memory.
    if (auto* p = std::malloc (size > 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // Forwards without counting, as the scalar form already does.
    return operator new (size);
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

#else

extern "C"
{
    // glibc's own entry points; calling malloc from its replacement would recurse.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        note_allocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        note_allocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        note_allocation();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        note_allocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        note_allocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        // Counts before the arguments are checked, so a rejected call counts too.
        note_allocation();

        // Accepts powers of two only: 24 is a multiple of 8, but 24 & 23 is 16.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }
}

#endif
