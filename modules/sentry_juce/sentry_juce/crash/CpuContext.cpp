/*
 * Fills the minidump's AMD64 register record from one of two sources: the ucontext_t of a signal
 * handler, or a thread held in a ptrace stop. Either way the record is cleared first, so whatever
 * a source does not supply stays zero, and contextFlags tells a reader which groups were filled.
 * CrashDumper's helper takes the ptrace path for the other threads, and MinidumpWriter then uses
 * the stack pointer to choose the stack memory to dump. On other architectures the same functions
 * report failure and zero addresses.
 */
#include "CpuContext.h"

#include "SignalSafe.h"

#include <cstring>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <ucontext.h>

namespace vx::crash
{
#if defined(__x86_64__)
// Both copies into floatSave take sizeof (out.floatSave) bytes, so the kernel's structure must be
// exactly that 512-byte image.
static_assert (sizeof (user_fpregs_struct) == sizeof (CpuContext::floatSave));

bool contextFromSignal (const void* ucontext, CpuContext& out) noexcept
{
    // Cleared before the null check, so a caller that gets false still holds a zeroed record. ds,
    // es and ss are not set on this path and stay zero.
    std::memset (&out, 0, sizeof (out));
    if (ucontext == nullptr)
        return false;

    const auto& uc = *static_cast<const ucontext_t*> (ucontext);
    const auto* g = uc.uc_mcontext.gregs;
    const auto reg = [g] (int index)
    { return static_cast<uint64_t> (g[index]); };

    // The three groups together give 0x100007; the floating-point group below makes it 0x10000f.
    out.contextFlags = minidump::contextControl | minidump::contextInteger | minidump::contextSegments;
    out.rax = reg (REG_RAX);
    out.rcx = reg (REG_RCX);
    out.rdx = reg (REG_RDX);
    out.rbx = reg (REG_RBX);
    out.rsp = reg (REG_RSP);
    out.rbp = reg (REG_RBP);
    out.rsi = reg (REG_RSI);
    out.rdi = reg (REG_RDI);
    out.r8 = reg (REG_R8);
    out.r9 = reg (REG_R9);
    out.r10 = reg (REG_R10);
    out.r11 = reg (REG_R11);
    out.r12 = reg (REG_R12);
    out.r13 = reg (REG_R13);
    out.r14 = reg (REG_R14);
    out.r15 = reg (REG_R15);
    out.rip = reg (REG_RIP);
    out.eflags = static_cast<uint32_t> (reg (REG_EFL));

    // cs, gs and fs share one slot of the kernel's signal frame.
    const auto segments = reg (REG_CSGSFS);
    // A slot of 0x0000000000000033, for example, gives cs 0x33 and zero for gs and fs.
    out.cs = static_cast<uint16_t> (segments & 0xffff);
    out.gs = static_cast<uint16_t> ((segments >> 16) & 0xffff);
    out.fs = static_cast<uint16_t> ((segments >> 32) & 0xffff);

    // The signal frame holds only a pointer to the floating-point state. When it is null, the flag
    // stays off and the general registers still count as a success.
    if (uc.uc_mcontext.fpregs != nullptr)
    {
        std::memcpy (out.floatSave, uc.uc_mcontext.fpregs, sizeof (out.floatSave));
        out.mxCsr = uc.uc_mcontext.fpregs->mxcsr;
        out.contextFlags |= minidump::contextFloatingPoint;
    }
    return true;
}

bool contextFromTracedThread (pid_t tid, CpuContext& out) noexcept
{
    std::memset (&out, 0, sizeof (out));

    user_regs_struct regs;
    // The raw call returns a negative error number and leaves errno alone. It succeeds only while
    // the caller traces the thread and the thread is stopped.
    if (safe::sys::make (SYS_ptrace, PTRACE_GETREGS, tid, nullptr, &regs) != 0)
        return false;

    out.contextFlags = minidump::contextControl | minidump::contextInteger | minidump::contextSegments;
    out.rax = regs.rax;
    out.rcx = regs.rcx;
    out.rdx = regs.rdx;
    out.rbx = regs.rbx;
    out.rsp = regs.rsp;
    out.rbp = regs.rbp;
    out.rsi = regs.rsi;
    out.rdi = regs.rdi;
    out.r8 = regs.r8;
    out.r9 = regs.r9;
    out.r10 = regs.r10;
    out.r11 = regs.r11;
    out.r12 = regs.r12;
    out.r13 = regs.r13;
    out.r14 = regs.r14;
    out.r15 = regs.r15;
    out.rip = regs.rip;
    out.eflags = static_cast<uint32_t> (regs.eflags);
    out.cs = static_cast<uint16_t> (regs.cs);
    out.ds = static_cast<uint16_t> (regs.ds);
    out.es = static_cast<uint16_t> (regs.es);
    out.fs = static_cast<uint16_t> (regs.fs);
    out.gs = static_cast<uint16_t> (regs.gs);
    out.ss = static_cast<uint16_t> (regs.ss);

    user_fpregs_struct fpregs;
    // Failing here does not fail the whole: the general registers are enough to show the thread
    // and find its stack.
    if (safe::sys::make (SYS_ptrace, PTRACE_GETFPREGS, tid, nullptr, &fpregs) == 0)
    {
        std::memcpy (out.floatSave, &fpregs, sizeof (out.floatSave));
        out.mxCsr = fpregs.mxcsr;
        out.contextFlags |= minidump::contextFloatingPoint;
    }
    return true;
}

uint64_t stackPointerOf (const CpuContext& context) noexcept
{
    return context.rsp;
}
uint64_t instructionPointerOf (const CpuContext& context) noexcept
{
    return context.rip;
}
uint64_t framePointerOf (const CpuContext& context) noexcept
{
    return context.rbp;
}
#else
bool contextFromSignal (const void*, CpuContext& out) noexcept
{
    std::memset (&out, 0, sizeof (out));
    return false;
}

bool contextFromTracedThread (pid_t, CpuContext& out) noexcept
{
    std::memset (&out, 0, sizeof (out));
    return false;
}

// Zero makes MinidumpWriter::stackRangeOf() return an empty range, so no stack is dumped.
uint64_t stackPointerOf (const CpuContext&) noexcept
{
    return 0;
}
uint64_t instructionPointerOf (const CpuContext&) noexcept
{
    return 0;
}
uint64_t framePointerOf (const CpuContext&) noexcept
{
    return 0;
}
#endif
} // namespace vx::crash
