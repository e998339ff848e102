#include "Programs.h"

#include "Synthesis.h"

#include <cmath>

using namespace irsynth;

namespace
{
using Channels = std::vector<std::vector<double>>;

double rms (const std::vector<double>& signal, double from, double to)
{
    const auto first = (size_t)toSamples (from), last = std::min (signal.size(), (size_t)toSamples (to));
    double sum = 0.0;
    for (auto n = first; n < last; ++n)
        sum += signal[n] * signal[n];
    return last > first ? std::sqrt (sum / double (last - first)) : 0.0;
}

void scale (std::vector<double>& signal, double factor)
{
    for (auto& sample : signal)
        sample *= factor;
}

void addInto (std::vector<double>& target, const std::vector<double>& source)
{
    for (size_t n = 0; n < std::min (target.size(), source.size()); ++n)
        target[n] += source[n];
}

/** A spectral balance that is flat up to 1 kHz and falls by `decibelsPerOctave`
    above. The tail's energy per hertz then follows its decay time, as in a real
    space excited by a flat source, instead of piling up in the bass. */
std::function<double (double)> slope (double decibelsPerOctave)
{
    return [decibelsPerOctave] (double frequency)
    {
        return frequency > 1000.0 ? -decibelsPerOctave * std::log2 (frequency / 1000.0) : 0.0;
    };
}

/** A space: a diffuse tail scaled to unit RMS just after it has built up, with
    early reflections whose energy is `reflectionEnergyRatio` times the tail's
    over the reflections' window. */
struct Space
{
    DiffuseTail tail;
    int reflectionCount = 0;
    double reflectionsFrom = 0.0, reflectionsTo = 0.0;
    double reflectionEnergyRatio = 0.0;
    double absorptionFrequency = 8000.0;
    double fadeOut = 0.2;
    double end = 0.0; // seconds; silence after it (0: the end of the tail)

    std::vector<double> renderChannel (juce::int64 seed) const
    {
        auto channelTail = tail;
        channelTail.seed = seed;
        auto signal = channelTail.render();

        const double settled = tail.start + 3.0 * tail.buildUp;
        scale (signal, 1.0 / rms (signal, settled, settled + 0.05));

        if (reflectionCount > 0)
        {
            auto pattern = makeReflectionPattern (reflectionCount, reflectionsFrom, reflectionsTo, 1.0, 20.0, seed + 77);
            auto reflections = renderReflections (pattern, (int)signal.size(), absorptionFrequency);
            const double window = reflectionsTo - reflectionsFrom;
            const double wanted = reflectionEnergyRatio * window * sampleRate; // tail energy there is about 1 per sample
            const double energy = std::pow (rms (reflections, reflectionsFrom, reflectionsTo + 0.002), 2.0) * (window + 0.002) * sampleRate;
            scale (reflections, std::sqrt (wanted / energy));
            addInto (signal, reflections);
        }

        finish (signal, fadeOut, end);
        return signal;
    }

    juce::AudioBuffer<float> renderStereo (juce::int64 seed) const
    {
        return toBuffer ({ renderChannel (seed), renderChannel (seed + 1) });
    }
};

juce::AudioBuffer<float> hall1()
{
    Space space;
    space.tail.start = 0.018;
    space.tail.buildUp = 0.03;
    space.tail.length = 2.6;
    space.tail.decay = makeDecayCurve (2.0, 1.15, 5000.0, 0.5);
    space.tail.tiltDecibels = slope (0.5);
    space.reflectionCount = 14;
    space.reflectionsFrom = 0.012;
    space.reflectionsTo = 0.085;
    space.reflectionEnergyRatio = 0.8;
    space.absorptionFrequency = 9000.0;
    space.fadeOut = 0.25;
    return space.renderStereo (101);
}

juce::AudioBuffer<float> hall2()
{
    Space space;
    space.tail.start = 0.045;
    space.tail.buildUp = 0.06;
    space.tail.length = 4.6;
    space.tail.decay = makeDecayCurve (3.5, 1.25, 2500.0, 0.8);
    space.tail.tiltDecibels = slope (2.0);
    space.reflectionCount = 10;
    space.reflectionsFrom = 0.035;
    space.reflectionsTo = 0.14;
    space.reflectionEnergyRatio = 0.6;
    space.absorptionFrequency = 5000.0;
    space.fadeOut = 0.4;
    return space.renderStereo (201);
}

juce::AudioBuffer<float> room()
{
    Space space;
    space.tail.start = 0.004;
    space.tail.buildUp = 0.008;
    space.tail.length = 0.75;
    space.tail.decay = makeDecayCurve (0.6, 1.1, 3000.0, 0.7);
    space.tail.tiltDecibels = slope (1.0);
    space.reflectionCount = 40;
    space.reflectionsFrom = 0.0015;
    space.reflectionsTo = 0.03;
    space.reflectionEnergyRatio = 1.5;
    space.absorptionFrequency = 7000.0;
    space.fadeOut = 0.08;
    return space.renderStereo (301);
}

juce::AudioBuffer<float> plate()
{
    Space space;
    space.tail.start = 0.002;
    space.tail.buildUp = 0.004;
    space.tail.length = 2.8;
    space.tail.decay = makeDecayCurve (2.5, 0.75, 5000.0, 0.6);
    space.tail.tiltDecibels = slope (0.0);
    space.fadeOut = 0.3;
    return space.renderStereo (401);
}

juce::AudioBuffer<float> gate()
{
    Space space;
    space.tail.start = 0.004;
    space.tail.buildUp = 0.006;
    space.tail.length = 0.31;
    space.tail.decay = makeDecayCurve (6.0, 1.0, 3000.0, 1.0);
    space.tail.tiltDecibels = slope (1.0);
    space.reflectionCount = 24;
    space.reflectionsFrom = 0.004;
    space.reflectionsTo = 0.04;
    space.reflectionEnergyRatio = 0.7;
    space.absorptionFrequency = 8000.0;
    space.fadeOut = 0.008; // the gate closing
    space.end = 0.3;
    return space.renderStereo (501);
}

juce::AudioBuffer<float> reverse()
{
    Space space;
    space.tail.start = 0.005;
    space.tail.buildUp = 0.02;
    space.tail.length = 0.51;
    space.tail.reverseUntil = 0.5;
    space.tail.decay = makeDecayCurve (0.8, 1.0, 4000.0, 0.5);
    space.tail.tiltDecibels = slope (1.0);
    space.fadeOut = 0.006;
    space.end = 0.5;
    return space.renderStereo (601);
}

/** Clean repeats of the input, identical on both sides. */
juce::AudioBuffer<float> delay (double spacing, int repeats, double feedback)
{
    std::vector<Reflection> taps;
    for (int k = 1; k <= repeats; ++k)
        taps.push_back ({ k * spacing, std::pow (feedback, k - 1) });

    auto signal = renderReflections (taps, toSamples ((repeats + 0.6) * spacing), 0.0);
    finish (signal, 0.2 * spacing);
    return toBuffer ({ signal, signal });
}

juce::AudioBuffer<float> tapeEcho (TapeLoop loop, double fadeOut)
{
    auto signal = loop.render();
    finish (signal, fadeOut);
    return toBuffer ({ signal, signal });
}

juce::AudioBuffer<float> echo1()
{
    TapeLoop loop;
    loop.headDelays = { 0.32 };
    loop.headGains = { 1.0 };
    loop.feedback = 0.78;
    loop.loopLowPass = 3500.0;
    loop.loopHighPass = 150.0;
    loop.playbackLowPass = 7000.0;
    loop.length = 3.0;
    return tapeEcho (loop, 0.3);
}

juce::AudioBuffer<float> echo2()
{
    TapeLoop loop;
    loop.headDelays = { 0.12, 0.24, 0.36 };
    loop.headGains = { 0.55, 0.45, 0.6 };
    loop.feedback = 0.62;
    loop.loopLowPass = 3200.0;
    loop.loopHighPass = 150.0;
    loop.playbackLowPass = 6500.0;
    loop.length = 2.6;
    return tapeEcho (loop, 0.3);
}

juce::AudioBuffer<float> cosmic()
{
    Space space;
    space.tail.start = 0.05;
    space.tail.buildUp = 0.35;
    space.tail.length = 6.5;
    space.tail.decay = makeDecayCurve (6.0, 1.0, 3000.0, 0.7);
    space.tail.tiltDecibels = [] (double frequency)
    {
        // a lift around 4 to 8 kHz that blooms late: the shimmer
        const double shimmer = frequency >= 3000.0 && frequency <= 9000.0 ? 4.0 : 0.0;
        return (frequency > 1000.0 ? -1.0 * std::log2 (frequency / 1000.0) : 0.0) + shimmer;
    };
    space.tail.envelope = [] (double t, double frequency)
    {
        // Each band swells and ebbs at its own slow rate, so the colour of the
        // tail keeps moving; the upper bands also bloom later than the body.
        const double rate = 0.09 + 0.05 * std::log2 (frequency / 62.5);
        const double phase = 1.7 * std::log2 (frequency);
        const double drift = 1.0 + 0.45 * std::sin (juce::MathConstants<double>::twoPi * rate * t + phase);
        const double bloom = frequency >= 2000.0 ? std::pow (1.0 - std::exp (-t / 1.0), 2.0) : 1.0;
        return drift * bloom;
    };
    space.fadeOut = 0.6;
    return space.renderStereo (1101);
}

/** Echoes that alternate sides: from the left input, odd repeats come out on
    the right and even ones on the left; the right input mirrors it. */
juce::AudioBuffer<float> panEcho()
{
    constexpr double spacing = 0.3;
    constexpr int repeats = 8;

    TapeLoop loop;
    loop.headDelays = { spacing };
    loop.headGains = { 1.0 };
    loop.feedback = 0.6;
    loop.loopLowPass = 9000.0;
    loop.loopHighPass = 40.0;
    loop.playbackLowPass = 16000.0;
    loop.wowDepth = 0.0;
    loop.flutterDepth = 0.0;
    loop.length = (repeats + 0.5) * spacing;
    const auto train = loop.render();

    std::vector<double> same (train.size(), 0.0), opposite (train.size(), 0.0);
    for (size_t n = 0; n < train.size(); ++n)
    {
        // repeat k owns [k - 0.5, k + 0.5) spacings, where the train is silent at both ends
        const auto k = static_cast<int> (std::floor (n / (spacing * sampleRate) + 0.5));
        (k % 2 == 0 ? same : opposite)[n] = train[n];
    }

    finish (same, 0.05);
    finish (opposite, 0.05);
    return toBuffer ({ same, opposite, opposite, same });
}
} // namespace

std::vector<ProgramRecipe> getProgramRecipes()
{
    return {
        { "HALL 1", hall1 },
        { "HALL 2", hall2 },
        { "ROOM", room },
        { "PLATE", plate },
        { "GATE", gate },
        { "REVERSE", reverse },
        { "DELAY 1", []
          { return delay (0.25, 6, 0.56); } },
        { "DELAY 2", []
          { return delay (0.4, 5, 0.5); } },
        { "ECHO 1", echo1 },
        { "ECHO 2", echo2 },
        { "COSMIC", cosmic },
        { "PAN ECHO", panEcho },
    };
}
