#pragma once

#include "MinidumpFormat.h"

#include <sys/types.h>

namespace vx::crash
{
#if defined(__x86_64__)
constexpr bool cpuContextSupported = true;
#else
// The dump records only AMD64 register sets so far; elsewhere the handler
// stays out of the way rather than write dumps without a usable context.
constexpr bool cpuContextSupported = false;
#endif

using CpuContext = minidump::Amd64Context;

/** Signal-safe: the registers of the interrupted code, from the ucontext_t a
    signal handler receives.
*/
bool contextFromSignal (const void* ucontext, CpuContext& out) noexcept;

/** Signal-safe: the registers of a thread that the caller holds in a
    ptrace stop.
*/
bool contextFromTracedThread (pid_t tid, CpuContext& out) noexcept;

uint64_t stackPointerOf (const CpuContext& context) noexcept;
uint64_t instructionPointerOf (const CpuContext& context) noexcept;
uint64_t framePointerOf (const CpuContext& context) noexcept;
} // namespace vx::crash
