/*
 * Counts heap allocations per thread and notices when one chosen block is deleted, by replacing
 * the global allocation functions. An allocation bumps a thread-local tally while that thread's
 * counting flag is set; a ScopedAllocationCount sets the flag and reports how far the tally has
 * grown. The operator delete forms end in release(), which compares the address with the one given
 * to watch(), so the watch must be set before the deletion.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// Without a sanitizer the malloc family itself is replaced, so allocations
// that never pass operator new (juce::HeapBlock and so juce::AudioBuffer,
// FFTW's aligned buffers) are counted too; operator new ends in malloc. A
// sanitizer owns malloc, so there only operator new is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define VANTOR_COUNT_MALLOC 0
#else
    #define VANTOR_COUNT_MALLOC 1
#endif

namespace
{
// Initial-exec TLS of the executable: reading it never allocates, so the
// allocation functions can use it.
thread_local bool counting = false;
std::atomic<const void*> watched{ nullptr };
std::atomic<bool> watchedDeleted{ false };
// Not atomic: release() writes it before setting watchedDeleted, and wasDeletedOnThread() reads it
// only after seeing that flag true.
std::thread::id deletingThread;

void release (void* memory) noexcept
{
    // With no watch set, watched is null too, so deleting null would match without the first test.
    if (memory != nullptr && memory == watched.load())
    {
        deletingThread = std::this_thread::get_id();
        // Ends the watch before the memory is freed, so a later block at the same address is not
        // taken for this one.
        watched = nullptr;
        watchedDeleted = true;
    }
    std::free (memory);
}
thread_local std::size_t allocations = 0;

// Adds nothing when malloc is replaced: allocate() reaches that malloc, which counts, and one new
// would otherwise add 2.
inline void countOperatorNew() noexcept
{
    if (! VANTOR_COUNT_MALLOC && counting)
        ++allocations;
}

[[maybe_unused]] inline void countMalloc() noexcept
{
    if (counting)
        ++allocations;
}

void* allocate (std::size_t size)
{
    countOperatorNew();

    // malloc (0) may return null, which would read as a failure here, so an empty request asks for
    // one byte.
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    countOperatorNew();

    void* memory = nullptr;
    if (posix_memalign (&memory, static_cast<std::size_t> (alignment), size == 0 ? 1 : size) == 0)
        return memory;

    throw std::bad_alloc();
}
} // namespace

#if VANTOR_COUNT_MALLOC
extern "C"
{
    // The C library's own entry points. The replacements forward to these, as calling malloc from
    // malloc would recurse without end.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        countMalloc();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countMalloc();
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, std::size_t size)
    {
        countMalloc();
        return __libc_realloc (memory, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countMalloc();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countMalloc();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        // Refused before it is counted. With 8-byte pointers, 24 passes the first test, but 24 &
        // 23 is 16, so it is no power of two.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        countMalloc();

        if (auto* memory = __libc_memalign (alignment, size))
        {
            *result = memory;
            return 0;
        }

        return ENOMEM;
    }

    void free (void* memory)
    {
        __libc_free (memory);
    }
}
#endif

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void operator delete (void* memory) noexcept
{
    release (memory);
}
void operator delete[] (void* memory) noexcept
{
    release (memory);
}
void operator delete (void* memory, std::size_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::size_t) noexcept
{
    release (memory);
}
// Aligned blocks come from posix_memalign, whose memory free() accepts, so they can share
// release().
void operator delete (void* memory, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept
{
    release (memory);
}

ScopedAllocationCount::ScopedAllocationCount()
    : startCount (allocations)
    , wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    // Restoring the saved flag lets scopes nest: after an inner one ends, the outer keeps
    // counting.
    counting = wasCounting;
}

std::size_t ScopedAllocationCount::get() const
{
    return allocations - startCount;
}

bool ScopedAllocationCount::countsMalloc()
{
    return VANTOR_COUNT_MALLOC != 0;
}

void deletionWatch::watch (const void* memory)
{
    // Cleared before the address is published; in the other order, a deletion in between would be
    // lost.
    watchedDeleted = false;
    watched = memory;
}

bool deletionWatch::wasDeleted()
{
    return watchedDeleted.load();
}

bool deletionWatch::wasDeletedOnThread (std::thread::id thread)
{
    return watchedDeleted.load() && deletingThread == thread;
}
