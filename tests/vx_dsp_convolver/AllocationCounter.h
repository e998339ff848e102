#pragma once

#include <cstdint>

namespace vx::test
{
/** Counts heap allocations made on the calling thread while it lives. The
    test binary replaces the allocator entry points to do the counting: the
    malloc family in plain builds (which also sees operator new and the
    framework's heap blocks), operator new under the sanitizers, which own the
    malloc family themselves.
*/
class Allocation_counter
{
public:
    Allocation_counter();
    ~Allocation_counter();

    uint64_t count() const;

private:
    uint64_t start;
    bool wasCounting;
};
} // namespace vx::test
