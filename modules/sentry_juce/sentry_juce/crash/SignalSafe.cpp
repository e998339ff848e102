/*
 * Gives crash-handling code its basic tools without allocation: raw system calls, text building
 * and parsing, UTF-16 conversion, file reading, UUIDs and guarded memory copies. File, random and
 * pipe transfers go through sys::make and end in sys::call, so failures are checked as negative
 * error numbers, not through errno. Only the setup and teardown of ProbingReader's pipe use the C
 * library's wrappers, which may set errno.
 */
#include "SignalSafe.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vx::crash::safe
{
long sys::call (long number, long a, long b, long c, long d, long e, long f) noexcept
{
#if defined(__x86_64__)
    long result;
    // The kernel takes the fourth argument in r10, because the syscall instruction itself
    // overwrites rcx and r11; both are therefore declared clobbered. "memory" is needed as well:
    // the kernel reads and writes buffers that the compiler sees only as integers.
    register long r10 asm("r10") = d;
    register long r8 asm("r8") = e;
    register long r9 asm("r9") = f;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                 : "rcx", "r11", "memory");
    return result;
#else
    // The handler is installed on x86-64 only (see cpuContextSupported).
    const auto result = ::syscall (number, a, b, c, d, e, f);
    return result < 0 ? -errno : result;
#endif
}

size_t length (const char* text) noexcept
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

bool equal (const char* a, const char* b, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool append (char* buffer, size_t capacity, const char* text) noexcept
{
    if (capacity == 0)
        return false;

    // One byte is kept for the terminator: with "/proc/" in a buffer of 8, used is 6, so one more
    // character fits before the zero.
    auto used = length (buffer);
    while (*text != 0 && used + 1 < capacity)
        buffer[used++] = *text++;
    buffer[used] = 0;
    return *text == 0;
}

bool appendDecimal (char* buffer, size_t capacity, uint64_t value) noexcept
{
    char digits[24];
    int n = 0;
    // Digits come out lowest first (305 gives 5, 0, 3) and are reversed below. The loop runs at
    // least once, so 0 becomes "0".
    do
    {
        digits[n++] = static_cast<char> ('0' + value % 10);
        value /= 10;
    } while (value != 0);

    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = 0;
    return append (buffer, capacity, text);
}

// Stops at the first character that is no hex digit and leaves text there, so the caller handles
// the separator. Without digits the result is 0 and text does not move; beyond sixteen digits the
// highest bits are lost.
uint64_t parseHex (const char*& text, const char* end) noexcept
{
    uint64_t value = 0;
    for (; text < end; ++text)
    {
        const auto c = *text;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + static_cast<uint64_t> (digit);
    }
    return value;
}

uint64_t parseDecimal (const char*& text, const char* end) noexcept
{
    uint64_t value = 0;
    for (; text < end && *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<uint64_t> (*text - '0');
    return value;
}

size_t utf8ToUtf16 (const char* text, size_t length, uint16_t* out, size_t capacity) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0, n = 0;
    while (i < length && n < capacity)
    {
        uint32_t c = s[i];
        size_t extra = 0;
        // The lead byte supplies the top bits and the number of continuation bytes, each adding
        // six bits: e2 82 ac starts as 2, becomes 0x82, then 0x20ac.
        if (c >= 0xf0 && c < 0xf8)
        {
            c &= 0x07;
            extra = 3;
        }
        else if (c >= 0xe0)
        {
            c &= 0x0f;
            extra = 2;
        }
        else if (c >= 0xc0)
        {
            c &= 0x1f;
            extra = 1;
        }
        else if (c >= 0x80)
        {
            c = 0xfffd;
        }

        ++i;
        for (size_t k = 0; k < extra; ++k, ++i)
        {
            // The byte that breaks a sequence is not consumed, so it is decoded again as the start
            // of the next character.
            if (i >= length || (s[i] & 0xc0) != 0x80)
            {
                c = 0xfffd;
                break;
            }
            c = (c << 6) | (s[i] & 0x3f);
        }

        if (c >= 0x10000 && c <= 0x10ffff)
        {
            // A surrogate pair is written whole or not at all. U+1F600 leaves 0xf600 after the
            // subtraction and becomes d83d de00.
            if (n + 2 > capacity)
                break;
            c -= 0x10000;
            out[n++] = static_cast<uint16_t> (0xd800 + (c >> 10));
            out[n++] = static_cast<uint16_t> (0xdc00 + (c & 0x3ff));
        }
        else
        {
            out[n++] = static_cast<uint16_t> (c > 0xffff ? 0xfffd : c);
        }
    }
    return n;
}

size_t readFile (const char* path, char* buffer, size_t capacity) noexcept
{
    const auto fd = sys::make (SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
    if (sys::failed (fd))
        return 0;

    size_t total = 0;
    // One read may return only part of a /proc file, so reading goes on until end of file, an
    // error or a full buffer. What arrived before an error is kept, and no terminator is added.
    while (total < capacity)
    {
        const auto n = sys::make (SYS_read, fd, buffer + total, capacity - total);
        if (n == -EINTR)
            continue;
        if (n <= 0)
            break;
        total += static_cast<size_t> (n);
    }
    sys::make (SYS_close, fd);
    return total;
}

void makeUuid (char (&text)[37]) noexcept
{
    unsigned char bytes[16] = {};
    size_t got = 0;
    while (got < sizeof (bytes))
    {
        const auto n = sys::make (SYS_getrandom, bytes + got, sizeof (bytes) - got, 0);
        if (n == -EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t> (n);
    }

    // Starts again at the first byte, replacing whatever getrandom delivered.
    if (got < sizeof (bytes))
        readFile ("/dev/urandom", reinterpret_cast<char*> (bytes), sizeof (bytes));

    // Fixes the version and variant bits and leaves the others random: 0xff becomes 0x4f in byte 6
    // and 0xbf in byte 8.
    bytes[6] = static_cast<unsigned char> ((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char> ((bytes[8] & 0x3f) | 0x80);

    const char* const hex = "0123456789abcdef";
    int out = 0;
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[out++] = '-';
        text[out++] = hex[bytes[i] >> 4];
        text[out++] = hex[bytes[i] & 0x0f];
    }
    text[out] = 0;
}

ProbingReader::ProbingReader() noexcept
{
    int ends[2];
    // Non-blocking mode lets drain() end on an empty pipe instead of hanging the handler. If the
    // pipe cannot be created, both ends stay -1 and read() returns false.
    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) == 0)
    {
        readEnd = ends[0];
        writeEnd = ends[1];
    }
}

ProbingReader::~ProbingReader()
{
    if (readEnd >= 0)
        ::close (readEnd);
    if (writeEnd >= 0)
        ::close (writeEnd);
}

// Discards bytes left by a failed copy, which the next read() would otherwise deliver as its own
// data.
void ProbingReader::drain() const noexcept
{
    char scrap[256];
    while (sys::make (SYS_read, readEnd, scrap, sizeof (scrap)) > 0)
    {
    }
}

bool ProbingReader::read (void* destination, uint64_t address, size_t count) const noexcept
{
    if (! isOpen())
        return false;

    auto* out = static_cast<char*> (destination);
    while (count > 0)
    {
        // One page at a time keeps every write below the pipe's capacity.
        const size_t chunk = count < 4096 ? count : 4096;
        // The kernel fetches the source itself, so an unmapped address gives an error or a short
        // count, not a signal. A count of 10000 goes as 4096, 4096 and 1808; if a later chunk
        // fails, destination already holds the earlier ones.
        const auto written = sys::make (SYS_write, writeEnd, address, chunk);
        if (written != static_cast<long> (chunk))
        {
            drain();
            return false;
        }

        size_t got = 0;
        while (got < chunk)
        {
            const auto n = sys::make (SYS_read, readEnd, out + got, chunk - got);
            if (n <= 0)
            {
                drain();
                return false;
            }
            got += static_cast<size_t> (n);
        }

        out += chunk;
        address += chunk;
        count -= chunk;
    }
    return true;
}
} // namespace vx::crash::safe
