#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace vx::dsp
{
/** The measured costs of a stage's three repeated operations on this machine,
    kept for the life of the process (never stored): each (tag, length) is
    measured once, later plannings only look it up.

    Any set-up thread: the measurements of concurrent set-ups are serialised, so
    each is timed alone and measured once.
*/
class Partition_planer_wisdom
{
public:
    using Key = std::pair<std::string, uint64_t>;
    using Durations = std::map<Key, double>;

    static Partition_planer_wisdom& get_instance();

    /** Milliseconds per operation; lengths from 131072 on cost 1000000 and
        are neither measured nor stored. */
    double fft_duration (uint64_t n);
    double complex_mac_duration (uint64_t n);
    double real_mac_duration (uint64_t n);

    /** Copies of the three tables, for inspection. */
    Durations get_fft_durations() const;
    Durations get_complex_mac_durations() const;
    Durations get_real_mac_durations() const;

    /** The tag of the FFT back-end the measurements belong to. */
    static constexpr const char* tag = "v";
    static constexpr uint64_t largest_length = 0x1ffff;
    static constexpr double priced_out = 1000000.0;

private:
    Partition_planer_wisdom() = default;

    template <typename Measure>
    double look_up_or_measure (Durations& table, uint64_t n, Measure&& measure);

    mutable std::mutex lock;
    Durations fft_durations;
    Durations complex_mac_durations;
    Durations real_mac_durations;
};
} // namespace vx::dsp
