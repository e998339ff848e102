#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Measurements of impulse responses as an acoustician makes them. Times are in
    seconds, levels in dB; every signal is one channel at `sampleRate`. */
namespace iranalysis
{
using Signal = std::vector<double>;

Signal channel (const juce::AudioBuffer<float>& buffer, int index);

/** The octave band around `centre` (fourth-order Butterworth edges at
    centre / sqrt 2 and centre * sqrt 2). */
Signal octaveBand (const Signal& signal, double centre, double sampleRate);

/** Energy above `frequency` (fourth-order Butterworth high-pass). */
Signal highPassed (const Signal& signal, double frequency, double sampleRate);

/** RT60 from Schroeder's backward integration: a straight line fitted to the
    energy decay curve between -5 and -35 dB (T30), extended to 60 dB. */
double reverberationTime (const Signal& signal, double sampleRate);

/** Mean RT60 of the 500 Hz and 1 kHz octaves. */
double midReverberationTime (const Signal& signal, double sampleRate);

/** RMS level over [from, to), in dB re full scale (-400 for silence). */
double level (const Signal& signal, double from, double to, double sampleRate);

/** The ratio of the largest sample to the RMS over [from, to). */
double crestFactor (const Signal& signal, double from, double to, double sampleRate);

/** Pearson correlation of two channels over [from, to). */
double correlation (const Signal& a, const Signal& b, double from, double to, double sampleRate);

/** DC gain relative to the RMS gain over frequency (|sum| / sqrt (sum of squares)), in dB. */
double dcGain (const Signal& signal);

/** The last time at which the 10 ms RMS is within `rangeDecibels` of its largest value. */
double tailEnd (const Signal& signal, double rangeDecibels, double sampleRate);

struct Echo
{
    double time;  // of the echo's peak
    double level; // peak level, dB re full scale
};

/** Peaks at least `minimumSpacing` apart and within `rangeDecibels` of the loudest. */
std::vector<Echo> findEchoes (const Signal& signal, double minimumSpacing, double rangeDecibels, double sampleRate);

} // namespace iranalysis
