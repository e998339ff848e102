#pragma once

#include <cstddef>
#include <cstdint>

/** Small helpers for code that runs inside a fatal-signal handler: no
    allocation, no locks, no stdio, only async-signal-safe calls (memcpy and
    memset are among them).
*/
namespace vx::crash::safe
{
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
