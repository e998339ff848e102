/*
 * Replaces the C allocation functions of the test executable so that a scoped counter can tell how
 * often its thread allocates. Each replacement notes the call and forwards it to glibc's own
 * function. The constructor remembers the thread's running total and turns counting on, getCount
 * gives the difference, and the destructor turns counting off.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define VANTOR_COUNT_ALLOCATIONS 0
#else
    #define VANTOR_COUNT_ALLOCATIONS 1
#endif

namespace
{
// Initial-exec TLS in the executable: reading it never allocates, so the
// allocation functions below can use it.
thread_local bool countingOnThisThread = false;
// Only ever grows; counters work with differences, so it needs no reset.
thread_local std::size_t allocationsOnThisThread = 0;

inline void noteAllocation() noexcept
{
    if (countingOnThisThread)
        ++allocationsOnThisThread;
}
} // namespace

#if VANTOR_COUNT_ALLOCATIONS
// Every allocation in the test binary, the framework's and the libraries'
// included, goes through these: operator new in libstdc++ calls malloc.
extern "C"
{
    // glibc's allocator under its internal names: calling malloc from the malloc below would
    // recurse without end.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        // An alignment of 24 passes the first test with 8-byte pointers but fails the second, as
        // 24 & 23 is 16. A rejected call is not counted and leaves *result alone.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        noteAllocation();
        auto* memory = __libc_memalign (alignment, size);

        if (memory == nullptr)
            return ENOMEM;

        *result = memory;
        return 0;
    }

    void free (void* pointer)
    {
        __libc_free (pointer);
    }
}
#endif

namespace vantor::test
{
ScopedAllocationCounter::ScopedAllocationCounter()
    : countAtStart (allocationsOnThisThread)
{
    countingOnThisThread = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingOnThisThread = false;
}

// To be called on the thread that made the counter, because the total it reads is the calling
// thread's.
std::size_t ScopedAllocationCounter::getCount() const
{
    return allocationsOnThisThread - countAtStart;
}

bool ScopedAllocationCounter::isAvailable()
{
    return VANTOR_COUNT_ALLOCATIONS != 0;
}
} // namespace vantor::test
