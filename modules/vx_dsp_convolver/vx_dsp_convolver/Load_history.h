#pragma once

#include <cstdint>
#include <vector>

namespace vx::dsp
{
/** The recent load ratios of a convolver, oldest first, in storage fixed when
    the span is set: "drop the oldest when more than span entries, then append"
    keeps at most floor(span) + 1 entries.

    One thread at a time; add() allocates nothing.
*/
class Load_history
{
public:
    explicit Load_history (double spanInBlocks = 0.0);

    /** Drops the oldest entry when more than the span are held, then appends. */
    void add (double load) noexcept;

    uint64_t size() const noexcept { return count; }
    double span() const noexcept { return spanInBlocks; }

    /** Entries, oldest first (allocates: not for the audio thread). */
    std::vector<double> to_vector() const;

private:
    double spanInBlocks;
    std::vector<double> storage;
    uint64_t oldest = 0;
    uint64_t count = 0;
};
} // namespace vx::dsp
