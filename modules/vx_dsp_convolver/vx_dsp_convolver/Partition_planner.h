#pragma once

#include "Partition_plan.h"

#include <cstdint>
#include <functional>

namespace vx::dsp
{
/** The cheapest partitioning of a response of L samples for blocks of B
    samples, by the costs measured on this machine (Partition_planer_wisdom):
    a shortest path over all admissible partitionings, each edge one partition
    priced per block. Prints its "estimated duration = " line.

    Set-up thread only; measures on first use of a length (which takes time).
*/
Partition_plan plan_partitions (uint64_t impulseLength, uint64_t blockSize, double sampleRate);

/** Milliseconds per operation by length, as the wisdom answers them. */
struct Partition_costs
{
    std::function<double (uint64_t)> fft;
    std::function<double (uint64_t)> complex_mac;
    std::function<double (uint64_t)> real_mac;
};

/** The same planning priced by the given costs instead of this machine's, so
    that its choices can be checked against costs known in advance. */
Partition_plan plan_partitions (uint64_t impulseLength, uint64_t blockSize, double sampleRate, const Partition_costs& costs);
} // namespace vx::dsp
