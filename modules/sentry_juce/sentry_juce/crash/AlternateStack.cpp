#include "AlternateStack.h"

#include <csignal>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vx::crash
{
namespace
{
size_t guardBytes() noexcept
{
    return static_cast<size_t> (::sysconf (_SC_PAGESIZE));
}

void* stackAbove (const void* mapping) noexcept
{
    return const_cast<char*> (static_cast<const char*> (mapping)) + guardBytes();
}

/** Destructor of a thread's own alternate stack, when the thread ends. */
void releaseThreadStack (void* mapping)
{
    if (isAlternateStackInUse (mapping))
    {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        if (::sigaltstack (&off, nullptr) != 0)
            return;
    }
    unmapAlternateStack (mapping, alternateStackBytes);
}

/** The key that frees a thread's alternate stack when the thread ends.
    Creating a key and setting a low one allocate nothing.
*/
const pthread_key_t* threadStackKey() noexcept
{
    static pthread_key_t key;
    static const bool made = ::pthread_key_create (&key, releaseThreadStack) == 0;
    return made ? &key : nullptr;
}

// Constant-initialised, so checking it costs a thread-local load only.
thread_local bool threadStackChecked = false;
} // namespace

void* mapAlternateStack (size_t bytes) noexcept
{
    const auto guard = guardBytes();
    auto* mapping = ::mmap (nullptr, bytes + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    ::mprotect (mapping, guard, PROT_NONE);
    return mapping;
}

void unmapAlternateStack (void* mapping, size_t bytes) noexcept
{
    ::munmap (mapping, bytes + guardBytes());
}

bool useAlternateStack (void* mapping, size_t bytes) noexcept
{
    stack_t stack{};
    stack.ss_sp = stackAbove (mapping);
    stack.ss_size = bytes;
    return ::sigaltstack (&stack, nullptr) == 0;
}

bool isAlternateStackInUse (const void* mapping) noexcept
{
    stack_t current{};
    return ::sigaltstack (nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 && current.ss_sp == stackAbove (mapping);
}

void prepareThreadAlternateStacks() noexcept
{
    threadStackKey();
}

void installAlternateSignalStackForThisThread() noexcept
{
    if (threadStackChecked)
        return;
    threadStackChecked = true;

    stack_t current{};
    if (::sigaltstack (nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
        return;

    // Without the key the memory could not be given back when the thread ends.
    const auto* key = threadStackKey();
    if (key == nullptr)
        return;

    auto* mapping = mapAlternateStack (alternateStackBytes);
    if (mapping == nullptr)
        return;

    if (! useAlternateStack (mapping, alternateStackBytes) || ::pthread_setspecific (*key, mapping) != 0)
        releaseThreadStack (mapping);
}
} // namespace vx::crash
