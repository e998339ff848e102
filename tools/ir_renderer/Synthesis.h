#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

/** Building blocks of the impulse-response recipes. Everything is computed in
    double precision at 48 kHz from fixed seeds, so a render is the same on every
    run and every machine.
*/
namespace irsynth
{
constexpr double sampleRate = 48000.0;

inline int toSamples (double seconds)
{
    return static_cast<int> (std::lround (seconds * sampleRate));
}

/** One second-order section (RBJ cookbook coefficients), direct form I. */
class Biquad
{
public:
    static Biquad lowPass (double frequency, double q);
    static Biquad highPass (double frequency, double q);
    static Biquad bandPass (double frequency, double q);
    static Biquad highShelf (double frequency, double gainDecibels);

    double process (double x) noexcept;
    void processInPlace (std::vector<double>& signal);

private:
    Biquad (double b0, double b1, double b2, double a0, double a1, double a2);

    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

/** Deterministic Gaussian noise (juce::Random with a fixed seed, Box-Muller). */
class GaussianNoise
{
public:
    explicit GaussianNoise (juce::int64 seed)
        : random (seed)
    {
    }
    double next();

private:
    juce::Random random;
    bool hasSpare = false;
    double spare = 0.0;
};

/** Decay time (RT60, seconds) as a function of frequency (Hz). */
using DecayCurve = std::function<double (double frequency)>;

/** A gain over time as a function of time in seconds (and of the band's centre
    frequency, for effects whose bands move differently). */
using Envelope = std::function<double (double seconds, double frequency)>;

/** RT60 that is `midSeconds` between 300 Hz and `dampingFrequency`, `lowFactor`
    times that below 150 Hz (blended in between), and falls as
    (dampingFrequency / f)^`dampingSlope` above `dampingFrequency`. */
DecayCurve makeDecayCurve (double midSeconds, double lowFactor, double dampingFrequency, double dampingSlope);

/** The diffuse tail of a space: octave bands of independent Gaussian noise, each
    fading with its own decay time from `start` on and shaped by `envelope`,
    then summed with per-band `tilt` (dB as a function of frequency).
    Returns `length` samples. */
struct DiffuseTail
{
    double start = 0.0;                          // seconds
    double length = 1.0;                         // seconds
    double buildUp = 0.01;                       // seconds: the density rises as 1 - exp(-t / buildUp)
    double reverseUntil = 0.0;                   // seconds; when set, every band rises towards this time instead of decaying
    DecayCurve decay;                            // RT60 per band
    Envelope envelope;                           // extra shaping (build-up, modulation); may be empty
    std::function<double (double)> tiltDecibels; // spectral balance; may be empty
    juce::int64 seed = 1;

    std::vector<double> render() const;
};

/** Discrete reflections: a sample-exact tap per entry, then one low-pass over
    all of them (the absorption of the walls; none when the frequency is 0). */
struct Reflection
{
    double time; // seconds
    double gain;
};

std::vector<double> renderReflections (const std::vector<Reflection>& reflections,
                                       int length,
                                       double absorptionFrequency);

/** A pattern of reflections at random times in [from, to), with gains falling
    by `decayDecibelsPerSecond` and random signs. */
std::vector<Reflection> makeReflectionPattern (int count,
                                               double from,
                                               double to,
                                               double firstGain,
                                               double decayDecibelsPerSecond,
                                               juce::int64 seed);

/** A tape loop: heads at `headDelays` (seconds) with `headGains`, the last head
    fed back with `feedback` through the loop's tone filters, slow wow and
    faster flutter on the tape speed. Returns the response to a unit impulse. */
struct TapeLoop
{
    std::vector<double> headDelays;
    std::vector<double> headGains;
    double feedback = 0.5;
    double loopLowPass = 4000.0; // Hz, per pass through the loop
    double loopHighPass = 120.0; // Hz, per pass
    double playbackLowPass = 9000.0;
    double wowDepth = 0.0004;      // seconds
    double wowRate = 0.6;          // Hz
    double flutterDepth = 0.00004; // seconds
    double flutterRate = 7.0;      // Hz
    double length = 2.0;           // seconds

    std::vector<double> render() const;
};

/** Makes a recipe's signal safe to ship: a 20 Hz high-pass, a raised-cosine
    fade over the `fadeOutSeconds` before `endSeconds` (the end of the signal
    when 0) with silence after it, and what DC the high-pass left taken out,
    so the response ends at exactly zero and passes no DC. */
void finish (std::vector<double>& signal, double fadeOutSeconds, double endSeconds = 0.0);

/** Copies channels into a float buffer scaled so that its peak is -1 dBFS. */
juce::AudioBuffer<float> toBuffer (const std::vector<std::vector<double>>& channels);

} // namespace irsynth
