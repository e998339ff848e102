#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/syscall.h>
#include <type_traits>

/** Small helpers for code that runs inside a fatal-signal handler: no
    allocation, no locks, no stdio, only async-signal-safe calls (memcpy and
    memset are among them).
*/
namespace vx::crash::safe
{
/** System calls that leave errno alone: they answer the kernel's result, a
    negative error number on failure. The dump helper shares the crashed
    thread's thread-local storage (errno among it), so it makes its calls
    through these only.
*/
namespace sys
{
long call (long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) noexcept;

template <typename T>
long asArgument (T value) noexcept
{
    if constexpr (std::is_null_pointer_v<T>)
        return 0;
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<long> (value);
    else
        return static_cast<long> (value);
}

template <typename... Args>
long make (long number, Args... args) noexcept
{
    return call (number, asArgument (args)...);
}

inline bool failed (long result) noexcept
{
    return result < 0 && result > -4096;
}
} // namespace sys

size_t length (const char* text) noexcept;
bool equal (const char* a, const char* b, size_t count) noexcept;

/** Appends text to a zero-terminated buffer of the given capacity; false when
    it was cut short.
*/
bool append (char* buffer, size_t capacity, const char* text) noexcept;
bool appendDecimal (char* buffer, size_t capacity, uint64_t value) noexcept;

/** Reads a hexadecimal / decimal number at text, advancing it past the digits. */
uint64_t parseHex (const char*& text, const char* end) noexcept;
uint64_t parseDecimal (const char*& text, const char* end) noexcept;

/** Converts UTF-8 to UTF-16 code units (invalid bytes become U+FFFD); returns
    the number of units written, at most capacity.
*/
size_t utf8ToUtf16 (const char* text, size_t length, uint16_t* out, size_t capacity) noexcept;

/** Reads a whole (small or /proc) file into buffer; returns the bytes read, at
    most capacity. Zero when the file cannot be opened.
*/
size_t readFile (const char* path, char* buffer, size_t capacity) noexcept;

/** Writes a fresh random (version 4) UUID in lower-case canonical form, 36
    characters plus the terminator, into text.
*/
void makeUuid (char (&text)[37]) noexcept;

/** Copies memory of this process that may not be mapped: the kernel checks the
    source address and reports EFAULT instead of the copy faulting. Uses a pipe
    that is opened before any crash.
*/
class ProbingReader
{
public:
    ProbingReader() noexcept;
    ~ProbingReader();

    bool isOpen() const noexcept { return writeEnd >= 0; }

    /** True when all count bytes (at most one page at a time) were copied. */
    bool read (void* destination, uint64_t address, size_t count) const noexcept;

private:
    void drain() const noexcept;

    int readEnd = -1, writeEnd = -1;
};
} // namespace vx::crash::safe
