#pragma once

#include "Partition_plan.h"

#include <cstdint>

namespace vx::dsp
{
/** The cheapest partitioning of a response of L samples for blocks of B
    samples, by the costs measured on this machine (Partition_planer_wisdom):
    a shortest path over all admissible partitionings, each edge one partition
    priced per block. Prints its "estimated duration = " line.

    Set-up thread only; measures on first use of a length (which takes time).
*/
Partition_plan plan_partitions (uint64_t impulseLength, uint64_t blockSize, double sampleRate);
} // namespace vx::dsp
