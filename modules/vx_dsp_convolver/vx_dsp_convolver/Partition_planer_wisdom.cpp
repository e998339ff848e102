/*
 * Times the FFT and two multiply-add kernels on the running machine and remembers the results per
 * length. The public duration methods differ in the table and the measuring function they pass to
 * look_up_or_measure, which guards all tables with one lock. A first request for a length
 * therefore blocks its caller, and others, while the timing loop runs.
 */
#include "Partition_planer_wisdom.h"

#include "Spectral_kernels.h"
#include "fft/FFTProcessorVDSP.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <vector>

namespace vx::dsp
{
namespace
{
constexpr int repetitions = 32;

template <typename Operation>
double milliseconds_per_repetition (Operation&& operation)
{
    const auto start = std::chrono::steady_clock::now();

    for (int k = 0; k < repetitions; ++k)
        operation (k);

    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start);
    // Nanoseconds to milliseconds, then 0.03125 = 1 / 32 for the mean of one repetition; it must
    // change along with repetitions.
    return static_cast<double> (elapsed.count()) / 1.0e9 * 1000.0 * 0.03125;
}

double measure_fft (uint64_t n)
{
    fft::FFTProcessorVDSP processor (n);
    std::vector<float> samples (n, 0.0f);

    // One run ahead of the clock keeps first-use costs out of the result. The timed part includes
    // copying the spectrum.
    processor.forward (samples.data());
    Split_complex_buffer untimed (processor.spectrum);

    return milliseconds_per_repetition ([&] (int)
                                        {
                                                processor.forward (samples.data());
                                                Split_complex_buffer copy (processor.spectrum);
                                                juce::ignoreUnused (copy); });
}

double measure_complex_mac (uint64_t n)
{
    // Every repetition gets buffers of its own, so it does not work on data the previous one has
    // just used.
    std::vector<Split_complex_buffer> accumulators (repetitions, Split_complex_buffer (n));
    std::vector<Split_complex_buffer> inputs (repetitions, Split_complex_buffer (n));
    std::vector<Split_complex_buffer> partitions (repetitions, Split_complex_buffer (n));

    return milliseconds_per_repetition ([&] (int k)
                                        { multiply_accumulate (accumulators[(size_t)k], inputs[(size_t)k], partitions[(size_t)k], 0, n); });
}

double measure_real_mac (uint64_t n)
{
    std::vector<float> x (n, 0.0f);
    std::vector<float> y (n, 0.0f);
    const auto k = static_cast<float> (juce::MathConstants<double>::pi);

    return milliseconds_per_repetition ([&] (int)
                                        { real_multiply_add (y.data(), x.data(), k, n); });
}
} // namespace

Partition_planer_wisdom& Partition_planer_wisdom::get_instance()
{
    static Partition_planer_wisdom instance;
    return instance;
}

template <typename Measure>
double Partition_planer_wisdom::look_up_or_measure (Durations& table, uint64_t n, Measure&& measure)
{
    // Checked before locking, and nothing is stored. Among powers of two, 65536 is the last length
    // measured; 131072 gets the flat price, which steers the planner to shorter partitions where
    // it has the choice.
    if (n > largest_length)
        return priced_out;

    // Held during the measurement too, so measure must not call back into this object: the mutex
    // is not recursive.
    std::lock_guard<std::mutex> guard (lock);
    const Key key{ tag, n };

    if (const auto found = table.find (key); found != table.end())
        return found->second;

    const auto duration = measure (n);
    table.emplace (key, duration);
    return duration;
}

double Partition_planer_wisdom::fft_duration (uint64_t n)
{
    return look_up_or_measure (fft_durations, n, measure_fft);
}

double Partition_planer_wisdom::complex_mac_duration (uint64_t n)
{
    return look_up_or_measure (complex_mac_durations, n, measure_complex_mac);
}

double Partition_planer_wisdom::real_mac_duration (uint64_t n)
{
    return look_up_or_measure (real_mac_durations, n, measure_real_mac);
}

Partition_planer_wisdom::Durations Partition_planer_wisdom::get_fft_durations() const
{
    // The copy for the caller is made before the guard releases the lock.
    std::lock_guard<std::mutex> guard (lock);
    return fft_durations;
}

Partition_planer_wisdom::Durations Partition_planer_wisdom::get_complex_mac_durations() const
{
    std::lock_guard<std::mutex> guard (lock);
    return complex_mac_durations;
}

Partition_planer_wisdom::Durations Partition_planer_wisdom::get_real_mac_durations() const
{
    std::lock_guard<std::mutex> guard (lock);
    return real_mac_durations;
}
} // namespace vx::dsp
