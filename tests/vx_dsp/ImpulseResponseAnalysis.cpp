/*
 * Filters impulse responses and reduces them to single figures or a list of echoes. Filters work
 * on copies, so a caller's signal stays unchanged and no state outlives a call. Measures over a
 * time window turn seconds into a clamped sample range in one shared helper, and levels share one
 * decibel conversion with a floor of -400.
 */
#include "ImpulseResponseAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace iranalysis
{
namespace
{
// A second-order filter whose coefficients are already divided by a0, which is why no a0 is
// stored.
struct Section
{
    double b0, b1, b2, a1, a2;

    // Filters in place. The history is local and starts at zero, so one section can serve several
    // signals.
    void run (Signal& signal) const
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& sample : signal)
        {
            const double y = b0 * sample + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            // The input must be saved here, before the output overwrites it below.
            x1 = sample;
            y2 = y1;
            y1 = y;
            sample = y;
        }
    }
};

// At 0 Hz the low-pass numerator sums to 2(1 - c), as do a0 + a1 + a2 before the division, so its
// gain there is 1. The high-pass numerator sums to 0.
Section butterworthSection (double frequency, double q, double sampleRate, bool highPass)
{
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
    const double b0 = (highPass ? 1.0 + c : 1.0 - c) / 2.0;
    const double b1 = highPass ? -(1.0 + c) : 1.0 - c;
    return { b0 / a0, b1 / a0, b0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
}

void butterworth4 (Signal& signal, double frequency, double sampleRate, bool highPass)
{
    // The Q values of the two pole pairs of a fourth-order Butterworth. Their product is 0.7071,
    // which puts the cascade 3 dB down at the edge.
    for (const double q : { 0.5411961, 1.3065630 })
        butterworthSection (frequency, q, sampleRate, highPass).run (signal);
}

std::pair<size_t, size_t> span (const Signal& signal, double from, double to, double sampleRate)
{
    // Clamped at zero before the cast, because converting a negative double to size_t is
    // undefined.
    const auto first = std::min (signal.size(), (size_t)std::max (0.0, std::round (from * sampleRate)));
    const auto last = std::min (signal.size(), (size_t)std::max (0.0, std::round (to * sampleRate)));
    // A reversed window becomes an empty range. At 48000 Hz, 0.01 to 0.02 s gives samples 480 up
    // to but not including 960.
    return { first, std::max (first, last) };
}

double toDecibels (double ratio)
{
    return ratio > 0.0 ? 20.0 * std::log10 (ratio) : -400.0;
}
} // namespace

Signal channel (const juce::AudioBuffer<float>& buffer, int index)
{
    const auto* samples = buffer.getReadPointer (index);
    return Signal (samples, samples + buffer.getNumSamples());
}

Signal octaveBand (const Signal& signal, double centre, double sampleRate)
{
    auto band = signal;
    butterworth4 (band, centre / juce::MathConstants<double>::sqrt2, sampleRate, true);
    // An upper edge close to half the sample rate is left out. At 48000 Hz the limit is 21600, so
    // a 16000 Hz band, with its edge near 22627, is only high-passed.
    if (centre * juce::MathConstants<double>::sqrt2 < 0.45 * sampleRate)
        butterworth4 (band, centre * juce::MathConstants<double>::sqrt2, sampleRate, false);
    return band;
}

Signal highPassed (const Signal& signal, double frequency, double sampleRate)
{
    auto filtered = signal;
    butterworth4 (filtered, frequency, sampleRate, true);
    return filtered;
}

double reverberationTime (const Signal& signal, double sampleRate)
{
    // Schroeder: the energy still to come at every instant.
    Signal decay (signal.size());
    double remaining = 0.0;
    // The index is tested before it is decremented, so the unsigned loop includes sample 0 and
    // then stops.
    for (size_t n = signal.size(); n-- > 0;)
        decay[n] = (remaining += signal[n] * signal[n]);

    const double total = decay.front();
    double sumT = 0, sumL = 0, sumTT = 0, sumTL = 0;
    int count = 0;
    for (size_t n = 0; n < decay.size(); ++n)
    {
        // The tiny offset keeps the logarithm finite where no energy remains.
        const double levelDb = 10.0 * std::log10 (decay[n] / total + 1e-300);
        if (levelDb > -5.0)
            continue;
        // The curve never rises, so nothing after this point can return to the fitted range.
        if (levelDb < -35.0)
            break;
        const double t = (double)n / sampleRate;
        sumT += t;
        sumL += levelDb;
        sumTT += t * t;
        sumTL += t * levelDb;
        ++count;
    }

    // Least-squares slope in dB per second: -30 gives an RT60 of 2 s.
    const double slope = (count * sumTL - sumT * sumL) / (count * sumTT - sumT * sumT);
    return -60.0 / slope;
}

double midReverberationTime (const Signal& signal, double sampleRate)
{
    return 0.5 * (reverberationTime (octaveBand (signal, 500.0, sampleRate), sampleRate) + reverberationTime (octaveBand (signal, 1000.0, sampleRate), sampleRate));
}

double level (const Signal& signal, double from, double to, double sampleRate)
{
    const auto [first, last] = span (signal, from, to, sampleRate);
    // An empty range would otherwise divide by zero below.
    if (last == first)
        return -400.0;
    double energy = 0.0;
    for (auto n = first; n < last; ++n)
        energy += signal[n] * signal[n];
    return toDecibels (std::sqrt (energy / double (last - first)));
}

double crestFactor (const Signal& signal, double from, double to, double sampleRate)
{
    const auto [first, last] = span (signal, from, to, sampleRate);
    double peak = 0.0;
    for (auto n = first; n < last; ++n)
        peak = std::max (peak, std::abs (signal[n]));
    // The level is turned back into a linear RMS. A silent range gives 0, since the floor keeps
    // the divisor above zero.
    return peak / std::pow (10.0, level (signal, from, to, sampleRate) / 20.0);
}

double correlation (const Signal& a, const Signal& b, double from, double to, double sampleRate)
{
    // The range is cut to the shorter signal, so both can be indexed with it.
    const auto [first, last] = span (a.size() < b.size() ? a : b, from, to, sampleRate);
    double ab = 0, aa = 0, bb = 0;
    for (auto n = first; n < last; ++n)
    {
        ab += a[n] * b[n];
        aa += a[n] * a[n];
        bb += b[n] * b[n];
    }
    return ab / std::sqrt (aa * bb);
}

double dcGain (const Signal& signal)
{
    // The plain sum is the response at 0 Hz. A single unit impulse has sum 1 and energy 1, hence 0
    // dB.
    const double sum = std::accumulate (signal.begin(), signal.end(), 0.0);
    const double energy = std::inner_product (signal.begin(), signal.end(), signal.begin(), 0.0);
    return toDecibels (std::abs (sum) / std::sqrt (energy));
}

double tailEnd (const Signal& signal, double rangeDecibels, double sampleRate)
{
    const double window = 0.01;
    const double length = (double)signal.size() / sampleRate;
    double loudest = -400.0;
    // Windows overlap by half, so they advance in 5 ms steps.
    for (double t = 0.0; t < length; t += window / 2)
        loudest = std::max (loudest, level (signal, t, t + window, sampleRate));

    double end = 0.0;
    for (double t = 0.0; t < length; t += window / 2)
        if (level (signal, t, t + window, sampleRate) > loudest - rangeDecibels)
            end = t + window;
    return end;
}

std::vector<Echo> findEchoes (const Signal& signal, double minimumSpacing, double rangeDecibels, double sampleRate)
{
    double loudest = 0.0;
    for (const double sample : signal)
        loudest = std::max (loudest, std::abs (sample));

    // Greedy: take the loudest remaining peak, then blank its neighbourhood.
    std::vector<size_t> order (signal.size());
    std::iota (order.begin(), order.end(), size_t (0));
    // Sorting indices rather than samples keeps each peak's position, and lets the loop below stop
    // at the first one under the threshold.
    std::sort (order.begin(), order.end(), [&] (size_t x, size_t y)
               { return std::abs (signal[x]) > std::abs (signal[y]); });

    const auto spacing = (size_t)(minimumSpacing * sampleRate);
    const double threshold = loudest * std::pow (10.0, -rangeDecibels / 20.0);
    std::vector<Echo> echoes;
    std::vector<size_t> taken;

    for (const auto n : order)
    {
        if (std::abs (signal[n]) < threshold)
            break;
        // The smaller index is subtracted from the larger because size_t cannot go negative. With
        // a spacing of 480 samples, a peak 479 away is dropped and one 480 away is kept.
        const bool nearAnother = std::any_of (taken.begin(), taken.end(), [&] (size_t m)
                                              { return (n > m ? n - m : m - n) < spacing; });
        if (nearAnother)
            continue;
        taken.push_back (n);
        echoes.push_back ({ (double)n / sampleRate, toDecibels (std::abs (signal[n])) });
    }

    // Echoes were collected loudest first, so they are put back in time order.
    std::sort (echoes.begin(), echoes.end(), [] (auto& x, auto& y)
               { return x.time < y.time; });
    return echoes;
}

} // namespace iranalysis
