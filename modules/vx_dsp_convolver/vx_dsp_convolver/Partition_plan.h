#pragma once

#include <cstdint>
#include <vector>

/** count partitions of size x B samples each, consecutive in the response. */
struct Partition_run
{
    int count = 0;
    int size = 0;

    bool operator== (const Partition_run& other) const noexcept { return count == other.count && size == other.size; }
};

/** How a response of some length is cut for a processing block B: runs of
    equal-sized partitions in response order, the first of size 1.
*/
struct Partition_plan
{
    std::vector<Partition_run> runs;
    double estimated_duration = 0.0; // milliseconds per block
    uint64_t length = 0;             // samples covered by the runs
    uint64_t base_block = 0;         // B
};
