/*
 * Defines the structures that MinidumpWriter copies byte for byte into the dump, so field order,
 * width and padding are the file format itself. A reader starts at the Header, follows it to an
 * array of Directory entries, and from each of these to a stream; threads, modules and the
 * exception point on to contexts, names and memory in the same way. Such references are 32-bit
 * offsets from the start of the file. The static_asserts stop the build when a change moves the
 * layout.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/** The on-disk records of a minidump as the common readers expect them
    (little-endian, Microsoft's layout, with the Linux streams the Linux
    readers add). Written field by field from our own values; nothing here is
    read back by the program.
*/
namespace vx::crash::minidump
{
constexpr uint32_t signature = 0x504d444d; // "MDMP"
constexpr uint32_t version = 0xa793;

// The values go unchanged into Directory::streamType, hence the fixed 32-bit type.
enum StreamType : uint32_t
{
    threadListStream = 3,
    moduleListStream = 4,
    memoryListStream = 5,
    exceptionStream = 6,
    systemInfoStream = 7,
    linuxCpuInfoStream = 0x47670003,
    linuxProcStatusStream = 0x47670004,
    linuxLsbReleaseStream = 0x47670005,
    linuxMapsStream = 0x47670009
};

constexpr uint16_t architectureAmd64 = 9;
constexpr uint32_t platformLinux = 0x8201;

// Which parts of an AMD64 context are filled in.
constexpr uint32_t contextAmd64 = 0x00100000;
// Each group carries the architecture bit, so groups can be combined with a plain OR: control and
// integer give 0x100003.
constexpr uint32_t contextControl = contextAmd64 | 0x1;
constexpr uint32_t contextInteger = contextAmd64 | 0x2;
constexpr uint32_t contextSegments = contextAmd64 | 0x4;
constexpr uint32_t contextFloatingPoint = contextAmd64 | 0x8;

// The code-view record of an ELF module: this signature, then the build id.
constexpr uint32_t elfBuildIdSignature = 0x4270454c; // "BpEL"

// numberOfStreams counts the directory entries in use, which may be fewer than the slots the
// writer reserved.
struct Header
{
    uint32_t signature;
    uint32_t version;
    uint32_t numberOfStreams;
    uint32_t streamDirectoryRva;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint64_t flags;
};
static_assert (sizeof (Header) == 32);

// A dataSize of zero stands for absent data: MinidumpWriter::addStream() drops such a location.
struct Location
{
    uint32_t dataSize;
    uint32_t rva;
};
static_assert (sizeof (Location) == 8);

struct Directory
{
    uint32_t streamType;
    Location location;
};
static_assert (sizeof (Directory) == 12);

// Ties an address range of the crashed process to the place of its bytes in the file.
struct MemoryDescriptor
{
    uint64_t startOfMemoryRange;
    Location memory;
};
static_assert (sizeof (MemoryDescriptor) == 16);

struct Thread
{
    uint32_t threadId;
    uint32_t suspendCount;
    uint32_t priorityClass;
    uint32_t priority;
    uint64_t threadEnvironmentBlock;
    MemoryDescriptor stack;
    Location threadContext;
};
static_assert (sizeof (Thread) == 48);

#pragma pack(push, 4)
// The 52 bytes stay zero in the modules MinidumpWriter describes.
struct FixedFileInfo
{
    uint32_t fields[13];
};

// Needs the 4-byte packing: reserved0 lies at offset 92, and natural alignment would move it to 96
// and make the record 112 bytes instead of 108.
struct Module
{
    uint64_t baseOfImage;
    uint32_t sizeOfImage;
    uint32_t checkSum;
    uint32_t timeDateStamp;
    uint32_t moduleNameRva;
    FixedFileInfo versionInfo;
    Location cvRecord;
    Location miscRecord;
    uint64_t reserved0;
    uint64_t reserved1;
};
#pragma pack(pop)
static_assert (sizeof (Module) == 108);

// The writer puts the signal number into exceptionCode and the snapshot's code into
// exceptionFlags. The explicit alignment field keeps exceptionInformation at offset 32.
struct Exception
{
    uint32_t exceptionCode;
    uint32_t exceptionFlags;
    uint64_t exceptionRecord;
    uint64_t exceptionAddress;
    uint32_t numberParameters;
    uint32_t unusedAlignment;
    uint64_t exceptionInformation[15];
};

struct ExceptionStream
{
    uint32_t threadId;
    uint32_t unusedAlignment;
    Exception exceptionRecord;
    Location threadContext;
};
static_assert (sizeof (ExceptionStream) == 168);

// csdVersionRva is the offset of a length-prefixed UTF-16 string, so it can be filled in only once
// that string has its place in the file.
struct SystemInfo
{
    uint16_t processorArchitecture;
    uint16_t processorLevel;
    uint16_t processorRevision;
    uint8_t numberOfProcessors;
    uint8_t productType;
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    uint32_t csdVersionRva;
    uint16_t suiteMask;
    uint16_t reserved2;
    uint32_t vendorId[3];
    uint32_t versionInformation;
    uint32_t featureInformation;
    uint32_t amdExtendedCpuFeatures;
};
static_assert (sizeof (SystemInfo) == 56);

// Besides being the file record, this is the CpuContext that the crash handler fills in memory.
// The debug and vector fields are not set there and stay zero; contextFlags does not claim them.
struct Amd64Context
{
    uint64_t homeRegisters[6];
    uint32_t contextFlags;
    uint32_t mxCsr;
    uint16_t cs, ds, es, fs, gs, ss;
    uint32_t eflags;
    uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
    uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip;
    uint8_t floatSave[512]; // the FXSAVE image
    uint8_t vectorRegisters[26 * 16];
    uint64_t vectorControl;
    uint64_t debugControl;
    uint64_t lastBranchToRip;
    uint64_t lastBranchFromRip;
    uint64_t lastExceptionToRip;
    uint64_t lastExceptionFromRip;
};
static_assert (sizeof (Amd64Context) == 1232);
static_assert (offsetof (Amd64Context, contextFlags) == 0x30);
static_assert (offsetof (Amd64Context, rax) == 0x78);
static_assert (offsetof (Amd64Context, rip) == 0xf8);
static_assert (offsetof (Amd64Context, floatSave) == 0x100);
} // namespace vx::crash::minidump
