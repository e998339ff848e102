/*
 * Holds recent load values in a ring whose start and count move through fixed storage.
 */
#include "Load_history.h"

#include <algorithm>
#include <cmath>

namespace vx::dsp
{
Load_history::Load_history (double span)
    : spanInBlocks (span)
    , storage (static_cast<size_t> (std::floor (std::max (span, 0.0))) + 2)
{
}

void Load_history::add (double load) noexcept
{
    // At most one entry goes per call. With a span of 2.5 the drop starts at three held, so three
    // remain, in storage of four.
    if (static_cast<double> (count) > spanInBlocks)
    {
        oldest = (oldest + 1) % storage.size();
        --count;
    }

    storage[(oldest + count) % storage.size()] = load;
    ++count;
}

std::vector<double> Load_history::to_vector() const
{
    std::vector<double> entries;
    entries.reserve (count);

    for (uint64_t i = 0; i < count; ++i)
        entries.push_back (storage[(oldest + i) % storage.size()]);

    return entries;
}
} // namespace vx::dsp
