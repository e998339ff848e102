#include "StackWalk.h"

#include <link.h>

namespace vx::crash
{
namespace
{
// A frame record further up the stack than this is not taken for the next one.
constexpr uint64_t largestFrameBytes = 8 << 20;

// How far above the stack pointer return addresses are looked for.
constexpr uint64_t stackScanBytes = 64 * 1024;

constexpr uint64_t pageBytes = 4096;

struct ImageSearch
{
    uint64_t address = 0;
    CodeRange code;
};

/** dl_iterate_phdr's callback: stops at the image that holds search.address. */
int findImage (dl_phdr_info* info, size_t, void* data)
{
    auto& search = *static_cast<ImageSearch*> (data);
    CodeRange code{ ~uint64_t{}, 0 };
    bool holds = false;

    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0)
            continue;

        const CodeRange part{ info->dlpi_addr + segment.p_vaddr, info->dlpi_addr + segment.p_vaddr + segment.p_memsz };
        code.begin = part.begin < code.begin ? part.begin : code.begin;
        code.end = part.end > code.end ? part.end : code.end;
        holds = holds || part.contains (search.address);
    }

    if (! holds)
        return 0;

    search.code = code;
    return 1;
}

class StackWalker
{
public:
    StackWalker (CodeRange code, const safe::ProbingReader& r, uint64_t* f, int c) noexcept
        : ownCode (code)
        , reader (r)
        , frames (f)
        , capacity (c)
    {
    }

    bool add (uint64_t address) noexcept
    {
        if (count >= capacity)
            return false;
        frames[count++] = address;
        return true;
    }

    /** Code built without frame pointers (the C library's, for one) breaks
        the chain of frame records: so the words just above the stack pointer
        that point into our own code right after a call instruction count as
        frames too. The scan ends at the first unreadable page.
    */
    void scanForOwnReturnAddresses (uint64_t stackPointer) noexcept
    {
        uint64_t words[pageBytes / sizeof (uint64_t)];
        const auto from = stackPointer & ~uint64_t{ 7 };

        for (auto at = from; at < from + stackScanBytes && count < capacity;)
        {
            const auto chunk = pageBytes - (at & (pageBytes - 1));
            if (! reader.read (words, at, chunk))
                return;

            for (size_t i = 0; i < chunk / sizeof (uint64_t); ++i)
                if (ownCode.contains (words[i]) && followsCall (words[i]) && ! add (words[i]))
                    return;

            at += chunk;
        }
    }

    /** Each frame record is further up the stack than the one before. */
    void followFramePointers (uint64_t frame, uint64_t stackPointer) noexcept
    {
        if (frame < stackPointer)
            return;

        while (frame % sizeof (uint64_t) == 0)
        {
            uint64_t record[2]; // the caller's frame pointer, the return address
            if (! reader.read (record, frame, sizeof (record)) || record[1] == 0 || ! add (record[1]))
                return;
            if (record[0] <= frame || record[0] - frame > largestFrameBytes)
                return;
            frame = record[0];
        }
    }

    int count = 0;

private:
    /** Whether the bytes before address end in a call: a direct one (e8 and
        a 32-bit offset) or an indirect one (ff /2 with a register or memory
        operand of up to six bytes).
    */
    bool followsCall (uint64_t address) const noexcept
    {
        unsigned char before[8];
        if (address < sizeof (before) || ! reader.read (before, address - sizeof (before), sizeof (before)))
            return false;

        const auto byteBack = [&before] (size_t back)
        { return before[sizeof (before) - back]; };

        if (byteBack (5) == 0xe8)
            return true;

        for (size_t back = 2; back <= 7; ++back)
            if (byteBack (back) == 0xff && ((byteBack (back - 1) >> 3) & 7) == 2)
                return true;

        return false;
    }

    CodeRange ownCode;
    const safe::ProbingReader& reader;
    uint64_t* frames;
    int capacity;
};
} // namespace

CodeRange findImageCode (const void* address) noexcept
{
    ImageSearch search;
    search.address = reinterpret_cast<uint64_t> (address);
    return ::dl_iterate_phdr (&findImage, &search) != 0 ? search.code : CodeRange{};
}

int walkCrashedStack (const CpuContext& context, CodeRange ownCode, const safe::ProbingReader& reader, uint64_t* frames, int capacity) noexcept
{
    StackWalker walker (ownCode, reader, frames, capacity);
    if (walker.add (instructionPointerOf (context)))
    {
        walker.scanForOwnReturnAddresses (stackPointerOf (context));
        walker.followFramePointers (framePointerOf (context), stackPointerOf (context));
    }
    return walker.count;
}
} // namespace vx::crash
