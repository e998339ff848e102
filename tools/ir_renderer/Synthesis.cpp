/*
 * Synthesises impulse responses sample by sample in double precision, from filtered noise, sparse
 * taps or a simulated tape loop. The recipes start from DiffuseTail::render, renderReflections or
 * TapeLoop::render, which return raw signals of arbitrary level. Those go through finish, which
 * removes DC and shapes the end, and then through toBuffer, which sets the level and converts to
 * float. Biquad supplies the filtering throughout and keeps its history between calls, so each
 * independent signal needs a fresh instance. Randomness comes only from the seeds passed in, so
 * equal parameters give equal output.
 */
#include "Synthesis.h"

#include <algorithm>
#include <cmath>

namespace irsynth
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// ln (1000): an RT60 is the time the level takes to fall by a factor 1000.
const double sixtyDecibelsInNepers = std::log (1000.0);

// Each centre must be double the one before, so that neighbouring edges coincide: 62.5 Hz ends at
// 88.4 Hz, where 125 Hz begins.
constexpr double bandCentres[] = { 62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0 };
constexpr int numBands = static_cast<int> (std::size (bandCentres));

// Fourth-order Butterworth edges half an octave either side of each centre:
// their low- and high-pass powers add up to one, so independent noise in
// every band sums to a flat spectrum, and the steep skirts keep one band's
// longer decay from leaking into its neighbours.
constexpr double butterworthQs[] = { 0.5411961, 1.3065630 };

std::vector<Biquad> makeBandFilter (int band)
{
    std::vector<Biquad> chain;

    // The lowest band stops at 20 Hz, so nothing is left for the final DC
    // blocker to ring on after a sharp cut (the gate, the reverse swell).
    const double lowEdge = band > 0 ? bandCentres[band] / juce::MathConstants<double>::sqrt2 : 20.0;
    for (const double q : butterworthQs)
        chain.push_back (Biquad::highPass (lowEdge, q));

    // The top band gets no low-pass and runs on up to the Nyquist frequency.
    if (band < numBands - 1)
        for (const double q : butterworthQs)
            chain.push_back (Biquad::lowPass (bandCentres[band] * juce::MathConstants<double>::sqrt2, q));

    return chain;
}

double cubicHermite (const std::vector<double>& signal, double position)
{
    // Floor rather than a cast, because early tape reads have negative positions: -0.3 must give
    // index -1 and t 0.7, not index 0 and t -0.3.
    const auto index = static_cast<int> (std::floor (position));
    const double t = position - index;

    // Positions outside the signal read as silence, so callers need no bounds checks.
    auto at = [&signal] (int i)
    { return i >= 0 && i < static_cast<int> (signal.size()) ? signal[(size_t)i] : 0.0; };

    const double y0 = at (index - 1), y1 = at (index), y2 = at (index + 1), y3 = at (index + 2);
    // The curve passes exactly through the samples: t = 0 gives y1 and t approaching 1 approaches
    // y2, with no step from one interval to the next.
    const double c1 = 0.5 * (y2 - y0);
    const double c2 = y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3;
    const double c3 = 0.5 * (y3 - y0) + 1.5 * (y1 - y2);
    return ((c3 * t + c2) * t + c1) * t + y1;
}
} // namespace

// Dividing by a0 here lets process work with an implied leading coefficient of one.
Biquad::Biquad (double nb0, double nb1, double nb2, double a0, double na1, double na2)
    : b0 (nb0 / a0)
    , b1 (nb1 / a0)
    , b2 (nb2 / a0)
    , a1 (na1 / a0)
    , a2 (na2 / a0)
{
}

Biquad Biquad::lowPass (double frequency, double q)
{
    const double w = 2.0 * pi * frequency / sampleRate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
    return { (1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
}

Biquad Biquad::highPass (double frequency, double q)
{
    const double w = 2.0 * pi * frequency / sampleRate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
    return { (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
}

Biquad Biquad::bandPass (double frequency, double q)
{
    const double w = 2.0 * pi * frequency / sampleRate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
    // The numerator is zero at DC and at Nyquist, and the gain at the centre frequency is exactly
    // one whatever the q.
    return { alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha };
}

Biquad Biquad::highShelf (double frequency, double gainDecibels)
{
    // The square root of the linear gain: the shelf reaches a squared at Nyquist and one at DC.
    // For 6 dB, a is about 1.41 and the top is doubled.
    const double a = std::pow (10.0, gainDecibels / 40.0);
    const double w = 2.0 * pi * frequency / sampleRate, c = std::cos (w);
    const double alpha = std::sin (w) / 2.0 * std::sqrt (2.0); // shelf slope 1
    const double root = 2.0 * std::sqrt (a) * alpha;
    return { a * ((a + 1.0) + (a - 1.0) * c + root),
             -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
             a * ((a + 1.0) + (a - 1.0) * c - root),
             (a + 1.0) - (a - 1.0) * c + root,
             2.0 * ((a - 1.0) - (a + 1.0) * c),
             (a + 1.0) - (a - 1.0) * c - root };
}

double Biquad::process (double x) noexcept
{
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The history shifts oldest first; overwriting x1 or y1 earlier would lose the value that x2
    // or y2 needs.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

void Biquad::processInPlace (std::vector<double>& signal)
{
    for (auto& sample : signal)
        sample = process (sample);
}

// Box-Muller transform: two uniform draws give two independent normal values, one returned now and
// the other kept for the next call.
double GaussianNoise::next()
{
    if (hasSpare)
    {
        hasSpare = false;
        return spare;
    }

    double u = 0.0;
    // The logarithm of zero is minus infinity, so a draw at or next to zero is repeated.
    while (u <= 1.0e-300)
        u = random.nextDouble();
    const double v = random.nextDouble();
    const double radius = std::sqrt (-2.0 * std::log (u));
    spare = radius * std::sin (2.0 * pi * v);
    hasSpare = true;
    return radius * std::cos (2.0 * pi * v);
}

// Returns the RT60 in seconds for a frequency. With (2.0, 1.15, 5000, 0.5), 125 Hz gives 2.3 s, 1
// kHz gives 2.0 s and 8 kHz gives 2.0 * sqrt (5000 / 8000), about 1.58 s. The parameters are
// captured by value, so the curve may outlive this call.
DecayCurve makeDecayCurve (double midSeconds, double lowFactor, double dampingFrequency, double dampingSlope)
{
    return [=] (double frequency)
    {
        double factor = 1.0;

        if (frequency <= 150.0)
            factor = lowFactor;
        else if (frequency < 300.0)
            factor = lowFactor + (1.0 - lowFactor) * std::log2 (frequency / 150.0);

        if (frequency > dampingFrequency)
            factor *= std::pow (dampingFrequency / frequency, dampingSlope);

        return midSeconds * factor;
    };
}

// Sums one noise band per centre frequency, each with its own decay time and level. buildUp must
// be above zero, since the first audible sample would otherwise compute 0 / 0.
std::vector<double> DiffuseTail::render() const
{
    const int total = toSamples (length);
    const int first = toSamples (start);
    std::vector<double> sum ((size_t)total, 0.0);

    for (int band = 0; band < numBands; ++band)
    {
        const double centre = bandCentres[band];
        // Multiplying by 1000 keeps the bands of adjacent seeds apart: seeds 101 and 102 use
        // 101000 to 101008 and 102000 to 102008, so left and right stay uncorrelated.
        GaussianNoise noise (seed * 1000 + band);
        auto filter = makeBandFilter (band);
        const double rt60 = decay (centre);
        const double gain = tiltDecibels ? std::pow (10.0, tiltDecibels (centre) / 20.0) : 1.0;

        // The filter runs from the start of the file so it is settled when the band begins.
        for (int n = 0; n < total; ++n)
        {
            double x = noise.next();
            for (auto& section : filter)
                x = section.process (x);

            if (n < first)
                continue;

            const double t = (n - first) / sampleRate;
            // In reverse mode the distance to the peak shrinks with time, so the level rises: with
            // reverseUntil 0.5 and an RT60 of 0.8 s it is 30 dB down at 0.1 s. Past the peak it
            // would keep growing, so the caller has to cut the signal there through finish.
            const double fromPeak = reverseUntil > 0.0 ? reverseUntil - n / sampleRate : t;
            double level = gain * std::exp (-sixtyDecibelsInNepers * fromPeak / rt60) * (1.0 - std::exp (-t / buildUp));

            // The envelope receives time from the start of the file, not from the start of the
            // tail.
            if (envelope)
                level *= envelope (n / sampleRate, centre);

            sum[(size_t)n] += x * level;
        }
    }

    return sum;
}

std::vector<double> renderReflections (const std::vector<Reflection>& reflections, int length, double absorptionFrequency)
{
    std::vector<double> signal ((size_t)length, 0.0);

    for (const auto& reflection : reflections)
    {
        const int n = toSamples (reflection.time);
        // Taps outside the signal are dropped, and taps landing on the same sample add up.
        if (n >= 0 && n < length)
            signal[(size_t)n] += reflection.gain;
    }

    // Zero means no absorption and leaves the taps as single-sample impulses, which the clean
    // delays rely on.
    if (absorptionFrequency > 0.0)
        Biquad::lowPass (absorptionFrequency, juce::MathConstants<double>::sqrt2 / 2.0).processInPlace (signal);

    return signal;
}

std::vector<Reflection> makeReflectionPattern (int count,
                                               double from,
                                               double to,
                                               double firstGain,
                                               double decayDecibelsPerSecond,
                                               juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<Reflection> pattern;

    for (int i = 0; i < count; ++i)
    {
        // The order of the three draws is part of the result: swapping them changes the pattern
        // that a seed produces.
        const double time = from + (to - from) * random.nextDouble();
        const double sign = random.nextBool() ? 1.0 : -1.0;
        const double spread = 0.6 + 0.4 * random.nextDouble();
        // With firstGain 1 and 20 dB per second, a tap 50 ms after `from` is 1 dB down, so its
        // size lies between about 0.53 and 0.89.
        const double gain = firstGain * spread * std::pow (10.0, -decayDecibelsPerSecond * (time - from) / 20.0);
        pattern.push_back ({ time, sign * gain });
    }

    std::sort (pattern.begin(), pattern.end(), [] (auto& a, auto& b)
               { return a.time < b.time; });
    return pattern;
}

// Feeds one impulse into a tape loop and records what the heads play. headDelays must not be
// empty, its last entry must be the longest, and headGains needs an entry for each head.
std::vector<double> TapeLoop::render() const
{
    const int total = toSamples (length);
    std::vector<double> tape ((size_t)total, 0.0);
    std::vector<double> output ((size_t)total, 0.0);

    // A q of 0.6 gives no resonant peak, so neither filter lifts the loop gain above `feedback`,
    // and the repeats die away while that is below one.
    auto loopLow = Biquad::lowPass (loopLowPass, 0.6);
    auto loopHigh = Biquad::highPass (loopHighPass, 0.6);
    auto playback = Biquad::lowPass (playbackLowPass, 0.7);
    const double longest = headDelays.back();

    for (int n = 0; n < total; ++n)
    {
        const double t = n / sampleRate;
        // Speed variations stretch every head's delay in proportion to its distance.
        const double speed = wowDepth * std::sin (2.0 * pi * wowRate * t)
                             + flutterDepth * std::sin (2.0 * pi * flutterRate * t + 1.3);

        double heads = 0.0, lastHead = 0.0;
        for (size_t h = 0; h < headDelays.size(); ++h)
        {
            const double delay = headDelays[h] + speed * headDelays[h] / longest;
            // The tape is read before sample n is written, and the interpolation looks up to two
            // samples ahead, so every delay must stay longer than that even at the extremes of wow
            // and flutter.
            const double read = cubicHermite (tape, n - delay * sampleRate);
            heads += headGains[h] * read;
            lastHead = read;
        }

        const double input = n == 0 ? 1.0 : 0.0;
        // Only the last head feeds the loop. Each trip applies the feedback and both loop filters
        // once more: at 0.78 the third repeat is at 0.61 before filter losses, and duller than the
        // second.
        tape[(size_t)n] = input + feedback * loopHigh.process (loopLow.process (lastHead));
        // The output takes the heads alone, never the input, which keeps the response wet-only.
        output[(size_t)n] = playback.process (heads);
    }

    return output;
}

// The high-pass must run before the fade and cut, or its ringing would spill into the part that
// has to be silent.
void finish (std::vector<double>& signal, double fadeOutSeconds, double endSeconds)
{
    Biquad::highPass (20.0, juce::MathConstants<double>::sqrt2 / 2.0).processInPlace (signal);

    const int total = static_cast<int> (signal.size());
    const int end = endSeconds > 0.0 ? std::min (total, toSamples (endSeconds)) : total;
    const int fade = std::min (end, toSamples (fadeOutSeconds));

    for (int i = 0; i < fade; ++i)
    {
        // A fade of four samples has gains of about 0.85, 0.5, 0.15 and 0.
        const double x = (i + 1.0) / fade; // reaches 1 at the last sample of the fade
        signal[(size_t)(end - fade + i)] *= 0.5 * (1.0 + std::cos (pi * x));
    }

    std::fill (signal.begin() + end, signal.end(), 0.0);

    // A short response ends before the high-pass has settled, which leaves a
    // little DC. Take it out in proportion to the signal's own slow envelope,
    // so the correction lies under the response, below 100 Hz, and vanishes
    // where the response is silent (its start and its faded end).
    const int window = toSamples (0.01);
    std::vector<double> envelope ((size_t)total, 0.0);
    double energy = 0.0;
    // Running energy of a 10 ms window, stored half a window back so that the envelope is centred
    // on its sample. The loop overruns the signal by that half to fill the last entries.
    for (int n = 0; n < total + window / 2; ++n)
    {
        if (n < total)
            energy += signal[(size_t)n] * signal[(size_t)n];
        if (n - window >= 0)
            energy -= signal[(size_t)(n - window)] * signal[(size_t)(n - window)];
        // Rounding in the running subtraction can leave a tiny negative energy, whose square root
        // would be NaN.
        if (n - window / 2 >= 0)
            envelope[(size_t)(n - window / 2)] = std::sqrt (std::max (0.0, energy) / window);
    }

    double sum = 0.0, weight = 0.0;
    for (int n = 0; n < total; ++n)
    {
        sum += signal[(size_t)n];
        weight += envelope[(size_t)n];
    }

    // The subtracted amounts add up to `sum`, which brings the total to zero. A silent signal has
    // no weight and is left alone.
    if (weight > 0.0)
        for (int n = 0; n < total; ++n)
            signal[(size_t)n] -= sum * envelope[(size_t)n] / weight;
}

juce::AudioBuffer<float> toBuffer (const std::vector<std::vector<double>>& channels)
{
    double peak = 0.0;
    for (const auto& channel : channels)
        for (const double sample : channel)
            peak = std::max (peak, std::abs (sample));

    // One gain for all channels preserves their balance and puts the highest peak at -1 dBFS,
    // about 0.891. Silence keeps a gain of one to avoid dividing by zero.
    const double scale = peak > 0.0 ? std::pow (10.0, -1.0 / 20.0) / peak : 1.0;
    // The first channel sets the length, so there must be at least one channel and none may be
    // shorter than the first.
    const auto length = static_cast<int> (channels.front().size());
    juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), length);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < length; ++n)
            buffer.setSample (c, n, static_cast<float> (channels[(size_t)c][(size_t)n] * scale));

    return buffer;
}

} // namespace irsynth
