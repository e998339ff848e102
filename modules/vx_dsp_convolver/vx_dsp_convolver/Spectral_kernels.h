#pragma once

#include "Split_complex_buffer.h"

#include <cstdint>

/** accumulator += X * H (plain complex product) over the bins [first, end).

    When the range starts at bin 0, the packed element 0 gets two real products
    instead (DC x DC into the real part, Nyquist x Nyquist into the imaginary
    part), so a partition's work can be split into jobs over consecutive bin
    ranges and only the job at bin 0 treats the packed element.

    Any thread; allocates nothing, takes no lock.
*/
void multiply_accumulate (Split_complex_buffer& accumulator,
                          const Split_complex_buffer& X,
                          const Split_complex_buffer& H,
                          uint64_t first,
                          uint64_t end) noexcept;

namespace vx::dsp
{
/** y[i] = x[i] * k + y[i] for n samples: the real multiply-add the planner prices. */
void real_multiply_add (float* y, const float* x, float k, uint64_t n) noexcept;
} // namespace vx::dsp
