/*
 * Writes a crash snapshot as a minidump straight into a file descriptor, with raw system calls.
 * reserve() hands out offsets and writeAt() fills them in any order, so a list can get its place
 * first and its entries once the data they point to has been appended. The thread list comes
 * before the exception and the memory list, because it yields the crashing thread's context and
 * the stack ranges they need. Header and directory are reserved first but written last. A failure
 * is remembered in one flag while the remaining parts are still attempted.
 */
#include "MinidumpWriter.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace vx::crash
{
namespace
{
constexpr uint64_t pageSize = 4096;
constexpr uint64_t redZoneBytes = 128; // below the stack pointer, still in use on x86-64

// Clearing the low 12 bits takes 0x12345 to 0x12000; this works only because the page size is a
// power of two.
uint64_t pageDown (uint64_t address)
{
    return address & ~(pageSize - 1);
}
// 0x12001 becomes 0x13000, while 0x12000 is already aligned and stays.
uint64_t pageUp (uint64_t address)
{
    return (address + pageSize - 1) & ~(pageSize - 1);
}

// Module sizes are 64-bit here but 32-bit in the record: 0x90000000 becomes 0x7fffffff instead of
// being cut to its low bits.
uint32_t clampToFile (uint64_t size)
{
    return size > 0x7fffffffu ? 0x7fffffffu : static_cast<uint32_t> (size);
}
} // namespace

MinidumpWriter::MinidumpWriter (const SystemSnapshot& s, const safe::ProbingReader& r) noexcept
    : system (s)
    , reader (r)
{
}

bool MinidumpWriter::write (int fileDescriptor, const CrashSnapshot& snapshot) noexcept
{
    // Everything is reset, as CrashDumper may call this a second time: a helper that failed midway
    // shares our memory and leaves its counts behind.
    fd = fileDescriptor;
    fileSize = 0;
    failed = false;
    streamCount = 0;
    memoryRangeCount = 0;
    moduleCount = 0;

    // Both the stack ranges and the module list are looked up in these mappings, so they must be
    // read first.
    maps.read (snapshot.pid);

    const auto headerRva = reserve (sizeof (minidump::Header));
    // The number of streams is not known yet, so room for the maximum is set aside; slots left
    // over read as zeros.
    const auto directoryRva = reserve (sizeof (minidump::Directory) * streamCapacity);

    writeSystemInfo();
    const auto crashingContext = writeThreadList (snapshot);
    writeException (snapshot, crashingContext);
    writeModuleList();
    writeMemoryList();
    writeLinuxStreams (snapshot.pid);

    // streamCount is final only now that every stream has been added.
    writeAt (directoryRva, streams, sizeof (minidump::Directory) * streamCount);

    minidump::Header header{};
    header.signature = minidump::signature;
    header.version = minidump::version;
    header.numberOfStreams = streamCount;
    header.streamDirectoryRva = directoryRva;
    timespec now{};
    safe::sys::make (SYS_clock_gettime, CLOCK_REALTIME, &now);
    header.timeDateStamp = static_cast<uint32_t> (now.tv_sec);
    writeAt (headerRva, &header, sizeof (header));

    // Space that was reserved but never written still has to be in the file.
    if (safe::sys::make (SYS_ftruncate, fd, fileSize) != 0)
        failed = true;

    return ! failed;
}

//==============================================================================
uint32_t MinidumpWriter::reserve (size_t bytes) noexcept
{
    // Rounds up to a multiple of 8: with fileSize 44, a request for 10 bytes gets offset 48 and
    // leaves fileSize at 58.
    const uint32_t rva = (fileSize + 7u) & ~7u;
    const uint64_t end = static_cast<uint64_t> (rva) + bytes;
    // Offsets in the format have 32 bits. Past that limit the dump is marked as failed and
    // fileSize stays put, but the caller still gets an offset and carries on.
    if (end > 0xffffffffu)
    {
        failed = true;
        return rva;
    }
    fileSize = static_cast<uint32_t> (end);
    return rva;
}

// pwrite takes its own offset, so the order of writes does not matter. Short writes are continued
// and interrupted ones repeated; a result of zero counts as failure, as the loop might otherwise
// never end.
void MinidumpWriter::writeAt (uint32_t rva, const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = safe::sys::make (SYS_pwrite64, fd, bytes, size, rva);
        if (n == -EINTR)
            continue;
        if (n <= 0)
        {
            failed = true;
            return;
        }
        bytes += n;
        rva += static_cast<uint32_t> (n);
        size -= static_cast<size_t> (n);
    }
}

minidump::Location MinidumpWriter::append (const void* data, size_t size) noexcept
{
    const auto rva = reserve (size);
    writeAt (rva, data, size);
    return { static_cast<uint32_t> (size), rva };
}

minidump::Location MinidumpWriter::appendString (const char* utf8, size_t length) noexcept
{
    // One unit of the buffer is held back for the terminating zero stored next.
    const auto units = safe::utf8ToUtf16 (utf8, length, textUnits, std::size (textUnits) - 1);
    textUnits[units] = 0;

    // The length prefix counts bytes without the terminator. Four units, for example, give a
    // prefix of 8, 14 reserved bytes (4 + 8 + 2) and a returned size of 12.
    const uint32_t bytes = static_cast<uint32_t> (units * sizeof (uint16_t));
    const auto rva = reserve (sizeof (bytes) + bytes + sizeof (uint16_t));
    writeAt (rva, &bytes, sizeof (bytes));
    writeAt (rva + sizeof (bytes), textUnits, bytes + sizeof (uint16_t));
    return { static_cast<uint32_t> (sizeof (bytes)) + bytes, rva };
}

// The kernel copies straight from our address space into the file and answers
// EFAULT for pages that are not readable, so a bad stack pointer cannot fault
// here. Unreadable pages stay zero in the dump.
minidump::Location MinidumpWriter::appendProcessMemory (uint64_t address, uint64_t size) noexcept
{
    const auto rva = reserve (static_cast<size_t> (size));
    uint64_t done = 0;
    while (done < size)
    {
        // Each write ends at a page boundary, so an unreadable page costs only its own bytes. From
        // 0x1f80 with size 0x1100 the chunks are 0x80, 0x1000 and 0x80.
        const auto pageEnd = pageDown (address + done) + pageSize;
        const auto chunk = (pageEnd - (address + done)) < (size - done) ? pageEnd - (address + done) : size - done;
        const auto n = safe::sys::make (SYS_pwrite64, fd, address + done, chunk, rva + done);
        if (n == -EINTR)
            continue;
        if (n < 0 && n != -EFAULT)
            failed = true;
        // Advances by the whole chunk, whatever the result, so that file offset and memory address
        // stay in step.
        done += chunk;
    }
    return { static_cast<uint32_t> (size), rva };
}

minidump::Location MinidumpWriter::appendFile (const char* path) noexcept
{
    const auto in = safe::sys::make (SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
    if (safe::sys::failed (in))
        return {};

    // Files under /proc do not tell their size in advance, so this only fixes the aligned start;
    // fileSize is moved once the end is known. Nothing else may reserve space in between.
    const auto rva = reserve (0);
    uint32_t total = 0;
    for (;;)
    {
        const auto n = safe::sys::make (SYS_read, in, scratch, sizeof (scratch));
        if (n == -EINTR)
            continue;
        // A read error ends the copy like the end of the file: what was read so far is kept and
        // the dump does not fail.
        if (n <= 0)
            break;
        writeAt (rva + total, scratch, static_cast<size_t> (n));
        total += static_cast<uint32_t> (n);
    }
    safe::sys::make (SYS_close, in);
    fileSize = rva + total;
    return { total, rva };
}

// Empty streams, such as a file that could not be opened, are left out without failing the dump.
void MinidumpWriter::addStream (uint32_t type, minidump::Location location) noexcept
{
    if (streamCount < streamCapacity && location.dataSize > 0)
        streams[streamCount++] = { type, location };
}

//==============================================================================
void MinidumpWriter::writeSystemInfo() noexcept
{
    // A copy, because csdVersionRva depends on where this dump places the string.
    auto info = system.info;
    const auto rva = reserve (sizeof (info));

    const uint32_t bytes = system.kernelDescriptionUnits * sizeof (uint16_t);
    const auto description = reserve (sizeof (bytes) + bytes + sizeof (uint16_t));
    writeAt (description, &bytes, sizeof (bytes));
    // The text is UTF-16 already, and the two extra bytes copy its terminator, so
    // kernelDescription must hold a zero after its last unit.
    writeAt (description + sizeof (bytes), system.kernelDescription, bytes + sizeof (uint16_t));

    info.csdVersionRva = description;
    writeAt (rva, &info, sizeof (info));
    addStream (minidump::systemInfoStream, { sizeof (info), rva });
}

minidump::Location MinidumpWriter::writeThreadList (const CrashSnapshot& snapshot) noexcept
{
    // Starts at one for the crashing thread. The test on hasContext must be the same as in the
    // loop below, or entries would not match the reserved room. Three other threads, one without
    // context, give a count of 3 and 4 + 3 * 48 = 148 bytes.
    uint32_t count = 1;
    for (size_t i = 0; i < snapshot.otherThreadCount; ++i)
        count += snapshot.otherThreads[i].hasContext ? 1 : 0;

    const auto size = sizeof (uint32_t) + count * sizeof (minidump::Thread);
    const auto rva = reserve (size);
    writeAt (rva, &count, sizeof (count));

    // The crashing thread first; threads whose registers could not be read
    // are left out rather than shown with an empty context.
    minidump::Location crashingContext{};
    auto entry = rva + static_cast<uint32_t> (sizeof (uint32_t));
    writeThread (entry, snapshot.crashingThread, crashingContext);

    for (size_t i = 0; i < snapshot.otherThreadCount; ++i)
    {
        if (! snapshot.otherThreads[i].hasContext)
            continue;
        entry += sizeof (minidump::Thread);
        minidump::Location unused;
        writeThread (entry, snapshot.otherThreads[i], unused);
    }

    addStream (minidump::threadListStream, { static_cast<uint32_t> (size), rva });
    // Handed to the exception stream, which refers to the same context instead of storing it
    // twice.
    return crashingContext;
}

// Context and stack are appended behind the list; the entry goes into its reserved slot last, when
// both locations are known.
void MinidumpWriter::writeThread (uint32_t entryRva, const ThreadState& thread, minidump::Location& contextOut) noexcept
{
    minidump::Thread record{};
    record.threadId = static_cast<uint32_t> (thread.tid);

    contextOut = append (&thread.context, sizeof (thread.context));
    record.threadContext = contextOut;

    uint64_t start = 0, size = 0;
    stackRangeOf (thread.context, start, size);
    if (size > 0)
    {
        record.stack.startOfMemoryRange = start;
        record.stack.memory = appendProcessMemory (start, size);
        // Once the table is full, a stack is still reachable through its thread's entry but
        // missing from the memory list.
        if (memoryRangeCount < memoryRangeCapacity)
            memoryRanges[memoryRangeCount++] = record.stack;
    }

    writeAt (entryRva, &record, sizeof (record));
}

// Picks the part of the stack in use: from the red zone below the stack pointer up to the end of
// its mapping, within a size limit. A size of zero means that no stack was found.
void MinidumpWriter::stackRangeOf (const CpuContext& context, uint64_t& start, uint64_t& size) const noexcept
{
    start = size = 0;
    const auto sp = stackPointerOf (context);
    if (sp == 0)
        return;

    // A stack pointer of 128 or less would wrap around to a huge address without this test.
    auto low = sp > redZoneBytes ? sp - redZoneBytes : 0;
    const auto* mapping = maps.find (sp);

    if (mapping == nullptr)
    {
        // An overflowed stack points into its guard gap: take the stack
        // mapping just above it.
        for (size_t i = 0; i < maps.size(); ++i)
            if (maps[i].start > sp && maps[i].start - sp <= 64 * 1024 && (mapping == nullptr || maps[i].start < mapping->start))
                mapping = &maps[i];
        if (mapping == nullptr)
            return;
        // With the stack pointer at 0x7000ff8 and a mapping from 0x7001000, the gap is 8 bytes, so
        // the range starts at 0x7001000.
        low = mapping->start;
    }
    else if (low < mapping->start)
    {
        // The red zone may reach below the mapping: stack pointer 0x5040 gives 0x4fc0, which is
        // raised to a mapping start of 0x5000.
        low = mapping->start;
    }

    auto high = mapping->end;
    // Stacks grow downwards, so cutting at the top keeps the innermost frames.
    if (high - low > maxStackBytes)
        high = low + maxStackBytes;

    // Never into the arguments and environment above the main thread's stack.
    if (system.startupBlockStart != 0 && system.startupBlockStart > low && system.startupBlockStart < high)
        high = system.startupBlockStart;

    start = low;
    size = high - low;
}

void MinidumpWriter::writeException (const CrashSnapshot& snapshot, minidump::Location crashingContext) noexcept
{
    minidump::ExceptionStream stream{};
    stream.threadId = static_cast<uint32_t> (snapshot.crashingThread.tid);
    stream.exceptionRecord.exceptionCode = static_cast<uint32_t> (snapshot.signal);
    stream.exceptionRecord.exceptionFlags = static_cast<uint32_t> (snapshot.code);
    stream.exceptionRecord.exceptionAddress = snapshot.faultAddress;
    stream.threadContext = crashingContext;
    addStream (minidump::exceptionStream, append (&stream, sizeof (stream)));
}

//==============================================================================
bool MinidumpWriter::describeModule (const Mapping& mapping, ModuleInfo& module) const noexcept
{
    // Headers are copied through the probing reader, since a mapping listed as readable may still
    // fail to read. The entry size is checked because the program headers are indexed as
    // Elf64_Phdr below.
    Elf64_Ehdr header;
    if (! reader.read (&header, mapping.start, sizeof (header))
        || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_phentsize != sizeof (Elf64_Phdr))
        return false;

    Elf64_Phdr phdrs[64];
    // Program headers beyond the 64th are ignored. Reading them at e_phoff from the mapping's
    // start relies on the caller passing only mappings of file offset 0.
    const auto phnum = header.e_phnum < 64 ? header.e_phnum : 64;
    if (! reader.read (phdrs, mapping.start + header.e_phoff, phnum * sizeof (Elf64_Phdr)))
        return false;

    // Without a PT_LOAD segment these values stay as they are and the test after the loop rejects
    // the module.
    uint64_t lowest = ~uint64_t (0), highest = 0;
    for (int i = 0; i < phnum; ++i)
    {
        if (phdrs[i].p_type != PT_LOAD)
            continue;
        lowest = phdrs[i].p_vaddr < lowest ? phdrs[i].p_vaddr : lowest;
        const auto end = phdrs[i].p_vaddr + phdrs[i].p_memsz;
        highest = end > highest ? end : highest;
    }
    if (highest <= lowest)
        return false;

    module.mapping = &mapping;
    module.base = mapping.start;
    // Segments spanning 0x0 to 0x4100 give a size of 0x5000.
    module.size = pageUp (highest) - pageDown (lowest);
    module.buildIdLength = 0;

    // The difference between link-time and run-time addresses: zero for a program linked and
    // loaded at 0x400000, the load address for a library linked at 0.
    const auto bias = mapping.start - pageDown (lowest);
    for (int i = 0; i < phnum && module.buildIdLength == 0; ++i)
    {
        if (phdrs[i].p_type != PT_NOTE)
            continue;

        alignas (4) unsigned char notes[1024];
        const auto size = phdrs[i].p_memsz < sizeof (notes) ? phdrs[i].p_memsz : sizeof (notes);
        if (! reader.read (notes, bias + phdrs[i].p_vaddr, size))
            continue;

        // Name and descriptor are each padded to four bytes. A build id with a 4-byte name and 20
        // bytes of data has its name at 12, its data at 16 and the next note at 36.
        for (size_t at = 0; at + sizeof (Elf64_Nhdr) <= size;)
        {
            Elf64_Nhdr note;
            std::memcpy (&note, notes + at, sizeof (note));
            const auto nameAt = at + sizeof (note);
            const auto descAt = nameAt + ((note.n_namesz + 3) & ~3u);
            const auto next = descAt + ((note.n_descsz + 3) & ~3u);
            // A note that runs past the bytes read ends the walk before its name or data is
            // touched.
            if (next > size)
                break;

            // The name's length of 4 includes the terminating zero of "GNU".
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp (notes + nameAt, "GNU", 4) == 0
                && note.n_descsz <= sizeof (module.buildId))
            {
                std::memcpy (module.buildId, notes + descAt, note.n_descsz);
                module.buildIdLength = note.n_descsz;
                break;
            }
            at = next;
        }
    }
    return true;
}

void MinidumpWriter::writeModuleList() noexcept
{
    for (size_t i = 0; i < maps.size() && moduleCount < moduleCapacity; ++i)
    {
        const auto& m = maps[i];
        // The kernel's vdso is an ELF image without a file, so it is accepted by name; other names
        // without a leading slash are not modules.
        const bool named = m.pathLength > 0 && (m.path[0] == '/' || (m.pathLength == 6 && safe::equal (m.path, "[vdso]", 6)));
        // Offset 0 selects the mapping that holds the ELF header, so a library's later segments
        // are not listed again. The slot is kept only on success; otherwise the next candidate
        // overwrites it.
        if (m.offset == 0 && m.readable && named && describeModule (m, modules[moduleCount]))
            ++moduleCount;
    }

    const auto size = sizeof (uint32_t) + moduleCount * sizeof (minidump::Module);
    const auto rva = reserve (size);
    writeAt (rva, &moduleCount, sizeof (moduleCount));

    for (uint32_t i = 0; i < moduleCount; ++i)
    {
        const auto& info = modules[i];
        minidump::Module record{};
        record.baseOfImage = info.base;
        record.sizeOfImage = clampToFile (info.size);
        // The path still lives in maps, which must not be read anew before this point.
        record.moduleNameRva = appendString (info.mapping->path, info.mapping->pathLength).rva;

        if (info.buildIdLength > 0)
        {
            unsigned char cv[4 + sizeof (info.buildId)];
            std::memcpy (cv, &minidump::elfBuildIdSignature, 4);
            std::memcpy (cv + 4, info.buildId, info.buildIdLength);
            // A 20-byte build id makes a record of 24 bytes. Without an id, cvRecord stays zero.
            record.cvRecord = append (cv, 4 + info.buildIdLength);
        }

        // Records follow the 4-byte count without a gap, so the third one lies at rva + 4 + 2 *
        // 108 = rva + 220.
        writeAt (rva + static_cast<uint32_t> (sizeof (uint32_t) + i * sizeof (minidump::Module)), &record, sizeof (record));
    }

    addStream (minidump::moduleListStream, { static_cast<uint32_t> (size), rva });
}

void MinidumpWriter::writeMemoryList() noexcept
{
    const auto size = sizeof (uint32_t) + memoryRangeCount * sizeof (minidump::MemoryDescriptor);
    const auto rva = reserve (size);
    writeAt (rva, &memoryRangeCount, sizeof (memoryRangeCount));
    // The descriptors point to the stack bytes that writeThread() already appended; no memory is
    // stored again.
    writeAt (rva + static_cast<uint32_t> (sizeof (uint32_t)), memoryRanges, memoryRangeCount * sizeof (minidump::MemoryDescriptor));
    addStream (minidump::memoryListStream, { static_cast<uint32_t> (size), rva });
}

void MinidumpWriter::writeLinuxStreams (pid_t pid) noexcept
{
    // The same text that modules and stacks were looked up in, so the stream agrees with them.
    addStream (minidump::linuxMapsStream, append (maps.getText(), maps.getTextLength()));

    // Named by number, as /proc/self would mean the helper process when that one writes the dump.
    char path[64] = "/proc/";
    safe::appendDecimal (path, sizeof (path), static_cast<uint64_t> (pid));
    safe::append (path, sizeof (path), "/status");
    addStream (minidump::linuxProcStatusStream, appendFile (path));

    addStream (minidump::linuxCpuInfoStream, appendFile ("/proc/cpuinfo"));
    addStream (minidump::linuxLsbReleaseStream, append (system.osRelease, system.osReleaseLength));
}
} // namespace vx::crash
