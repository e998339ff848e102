#pragma once

#include <cstddef>

namespace vantor::test
{
/** Counts the heap allocations (malloc and friends, operator new) that the
    calling thread makes while an instance is alive. Other threads are not
    counted. Under a sanitizer, which owns the allocator, nothing is counted
    and isAvailable() says so.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const;

    static bool isAvailable();

private:
    std::size_t countAtStart;
};
} // namespace vantor::test
