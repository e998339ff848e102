// Measures every embedded program against what its name promises to an
// engineer who knows studio effects units. The figures are printed, so a
// deliberate change of a sound shows what it changed; re-render by building
// (tools/ir_renderer runs as part of the build) and adjust the table below.

#include <vx_dsp/vx_dsp.h>

#include "ImpulseResponseAnalysis.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace iranalysis;

namespace
{
constexpr double fs = 48000.0;

// "About" in a description is read as within 15 %: three times the just
// noticeable difference of reverberation time (about 5 %).
constexpr double decayTolerance = 0.15;

// Decodes a program on its first request and serves it from a static map afterwards, so the tests
// share one decode per sound. The returned reference stays valid while others are loaded, because
// std::map never moves its elements on insertion. The sample rate is checked only on that first
// load, so a mismatch fails in whichever test asks first.
const juce::AudioBuffer<float>& program (const juce::String& name)
{
    static std::map<juce::String, juce::AudioBuffer<float>> loaded;
    auto found = loaded.find (name);
    if (found == loaded.end())
    {
        auto audio = vx::dsp::CorvelIRDatabase::getInstance()->loadAudio (name + ".flac");
        EXPECT_EQ (audio.sampleRate, fs);
        found = loaded.emplace (name, std::move (audio.buffer)).first;
    }
    return found->second;
}

Signal side (const juce::String& name, int index)
{
    return channel (program (name), index);
}

// Level above 4 kHz minus the full level, in dB over the window from..to in seconds. Overall gain
// cancels: -30 dB of highs in a -18 dB signal gives -12 dB, and a figure nearer 0 is brighter. The
// filter runs over the whole signal before the window is cut, so a window's edge does not excite
// it.
double highShare (const Signal& signal, double from, double to)
{
    return level (highPassed (signal, 4000.0, fs), from, to, fs) - level (signal, from, to, fs);
}

// Pads the name to nine columns so that the figures of different programs line up in the log.
void report (const juce::String& name, const juce::String& figures)
{
    std::cout << "[ figures  ] " << name.paddedRight (' ', 9) << " " << figures << std::endl;
}
} // namespace

TEST (ImpulseResponsePrograms, AreSafeToShipFromStartToEnd)
{
    for (const auto& name : vx::dsp::getSoundNames())
    {
        SCOPED_TRACE (name);
        const auto& buffer = program (name);
        // Seven seconds at 48 kHz are 336000 samples.
        EXPECT_LE (buffer.getNumSamples(), (int)(7.0 * fs));
        EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 0.9f); // peak-safe, -1 dBFS by design

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            SCOPED_TRACE (c);
            const auto signal = side (name, c);
            const double length = (double)signal.size() / fs;
            // Treats the energy of the whole response as if it sat in a single 10 ms window, which
            // no real window can exceed. For a 2 s response that adds 10 log10 (200), about 23 dB,
            // to the mean level. The start and end checks below are relative to this figure, so
            // they hold for quiet and loud programs alike.
            const double loudest10ms = level (signal, 0.0, length, fs) + 10.0 * std::log10 (length / 0.01); // upper bound

            EXPECT_LT (dcGain (signal), -40.0);
            EXPECT_LT (std::abs (signal.front()), 1.0e-5);
            EXPECT_LT (std::abs (signal.back()), 1.0e-5);
            EXPECT_LT (level (signal, 0.0, 0.001, fs), loudest10ms - 40.0);            // no click at the start
            EXPECT_LT (level (signal, length - 0.01, length, fs), loudest10ms - 50.0); // faded out at the end
        }
    }
}

TEST (ImpulseResponsePrograms, SpacesDecayAtTheirDescribedTimesWithHighsDyingFaster)
{
    // Decay times in seconds; with the 15 % tolerance HALL 2, for instance, may measure 2.98 to
    // 4.02 s.
    const std::pair<const char*, double> spaces[] = {
        { "HALL 1", 2.0 },
        { "HALL 2", 3.5 },
        { "ROOM", 0.6 },
        { "PLATE", 2.5 },
        { "COSMIC", 6.0 },
    };

    for (const auto& [name, described] : spaces)
    {
        SCOPED_TRACE (name);
        juce::String figures;
        for (int c = 0; c < 2; ++c)
        {
            const auto signal = side (name, c);
            const double mid = midReverberationTime (signal, fs);
            // The 125 Hz figure is only printed; the limits below apply to the mid and 8 kHz
            // times.
            const double low = reverberationTime (octaveBand (signal, 125.0, fs), fs);
            const double high = reverberationTime (octaveBand (signal, 8000.0, fs), fs);

            EXPECT_NEAR (mid, described, described * decayTolerance);
            EXPECT_LT (high, 0.85 * mid);
            figures << "RT60 mid " << juce::String (mid, 2) << " s, 125 Hz " << juce::String (low, 2) << " s, 8 kHz "
                    << juce::String (high, 2) << " s; ";
        }

        // The 10 s end lies beyond the 7 s limit on program length, so the figure takes in the
        // whole response.
        const double rho = correlation (side (name, 0), side (name, 1), 0.0, 10.0, fs);
        EXPECT_LT (std::abs (rho), 0.2); // decorrelated stereo
        report (name, figures + "L/R correlation " + juce::String (rho, 3));
    }
}

TEST (ImpulseResponsePrograms, HallOneIsBrighterThanHallTwo)
{
    // Each window outlasts the decay time listed for its hall (2.0 and 3.5 s), so nearly all of
    // the energy counts. The 3 dB demanded below mean about twice the share of high-frequency
    // energy.
    const double bright = highShare (side ("HALL 1", 0), 0.0, 3.0);
    const double dark = highShare (side ("HALL 2", 0), 0.0, 5.0);
    report ("HALL 1/2", "energy above 4 kHz " + juce::String (bright, 1) + " dB vs " + juce::String (dark, 1) + " dB");
    EXPECT_GT (bright - dark, 3.0);
}

TEST (ImpulseResponsePrograms, RoomsAndHallsOpenWithDiscreteReflectionsAndThePlateWithout)
{
    // Discrete reflections stand far out of their surroundings; a dense
    // Gaussian onset peaks at about four times its RMS over this window.
    const std::pair<const char*, bool> onsets[] = { { "HALL 1", true }, { "HALL 2", true }, { "ROOM", true }, { "PLATE", false } };

    for (const auto& [name, reflections] : onsets)
    {
        // Only the left channel is measured, over 3840 samples. The limits leave a gap between 5.5
        // and 7.0, so an onset that falls between the two kinds fails whichever way it is listed.
        const double crest = crestFactor (side (name, 0), 0.0, 0.08, fs);
        report (name, "crest factor of the first 80 ms " + juce::String (crest, 1));
        if (reflections)
            EXPECT_GT (crest, 7.0) << name;
        else
            EXPECT_LT (crest, 5.5) << name;
    }
}

TEST (ImpulseResponsePrograms, GateHoldsADenseBurstThenStopsAtThreeHundredMilliseconds)
{
    for (int c = 0; c < 2; ++c)
    {
        const auto signal = side ("GATE", c);
        // The late window closes 10 ms before the cut at 300 ms and the next one opens 5 ms after
        // it, so neither straddles the edge. Together the limits ask for a burst that loses less
        // than 10 dB while it is held and then drops more than 50 dB within 15 ms.
        const double early = level (signal, 0.02, 0.06, fs);
        const double late = level (signal, 0.25, 0.29, fs);
        const double after = level (signal, 0.305, 0.32, fs);
        const double end = tailEnd (signal, 60.0, fs);
        report ("GATE", "burst " + juce::String (early, 1) + " dB early, " + juce::String (late, 1) + " dB late, " + juce::String (after, 1) + " dB after the cut, ends at " + juce::String (end * 1000.0, 0) + " ms");

        EXPECT_GT (late, early - 10.0);
        EXPECT_LT (after, late - 50.0);
        EXPECT_NEAR (end, 0.3, 0.015);
    }
    EXPECT_LT (std::abs (correlation (side ("GATE", 0), side ("GATE", 1), 0.0, 1.0, fs)), 0.2);
}

TEST (ImpulseResponsePrograms, ReverseSwellsForFiveHundredMillisecondsAndStops)
{
    for (int c = 0; c < 2; ++c)
    {
        const auto signal = side ("REVERSE", c);
        // Both windows keep 10 ms away from the ends of the swell, so the onset and the stop do
        // not colour the rise.
        const double first = level (signal, 0.01, 0.1, fs);
        const double last = level (signal, 0.4, 0.49, fs);
        const double end = tailEnd (signal, 60.0, fs);
        report ("REVERSE", "rises " + juce::String (last - first, 1) + " dB, ends at " + juce::String (end * 1000.0, 0) + " ms");

        EXPECT_GT (last - first, 20.0);
        EXPECT_NEAR (end, 0.5, 0.015);

        // Compares neighbouring 50 ms slices. A slice may fall up to 1 dB below the one before it,
        // which leaves room for the fluctuation of a noise-like signal, while the 20 dB check
        // above secures the overall rise.
        for (double t = 0.05; t < 0.45; t += 0.05)
            EXPECT_GT (level (signal, t, t + 0.05, fs), level (signal, t - 0.05, t, fs) - 1.0) << "at " << t << " s";
    }
}

TEST (ImpulseResponsePrograms, DelaysRepeatCleanlyAtTheirSpacingAndFallAway)
{
    const std::pair<const char*, double> delays[] = { { "DELAY 1", 0.25 }, { "DELAY 2", 0.4 } };

    for (const auto& [name, spacing] : delays)
    {
        SCOPED_TRACE (name);
        const auto left = side (name, 0);
        const auto echoes = findEchoes (left, 0.05, 40.0, fs);
        // Has to be an ASSERT: the code below reads echoes.front(), which an empty list does not
        // have.
        ASSERT_GE (echoes.size(), 4u);

        juce::String figures;
        for (size_t k = 0; k < echoes.size(); ++k)
        {
            // The first echo belongs at one spacing, not at time zero, hence k + 1: for DELAY 2
            // the echo at index 2 belongs at 1.2 s.
            EXPECT_NEAR (echoes[k].time, (double)(k + 1) * spacing, 0.0005); // sample-exact repeats
            if (k > 0)
            {
                EXPECT_LT (echoes[k].level, echoes[k - 1].level - 3.0);
                // Clean: every repeat has the shape of the first, only quieter.
                const auto window = [&] (size_t e)
                { return echoes[e].time - 0.001; };
                // Both cuts start 1 ms ahead of their echo, to keep the onset, and last 20 ms (960
                // samples), far less than either spacing, so no cut reaches the next repeat.
                Signal first (left.begin() + (long)(window (0) * fs), left.begin() + (long)((window (0) + 0.02) * fs));
                Signal later (left.begin() + (long)(window (k) * fs), left.begin() + (long)((window (k) + 0.02) * fs));
                EXPECT_GT (correlation (first, later, 0.0, 1.0, fs), 0.999) << "repeat " << k + 1;
            }
            figures << juce::String (echoes[k].time * 1000.0, 1) << " ms " << juce::String (echoes[k].level, 1) << " dB, ";
        }

        // ... and the first is the input itself: flat from 100 Hz to 16 kHz.
        constexpr int order = 12, size = 1 << order;
        // JUCE's frequency-only transform works in place and needs room for twice the transform
        // size, although only the first half is filled here.
        std::vector<float> spectrum (2 * size, 0.0f);
        // 4096 samples last about 85 ms, so even at the 250 ms spacing the transform sees the
        // first echo alone. A second one inside the window would comb the spectrum and spoil the
        // ripple figure.
        const auto start = (size_t)((echoes.front().time - 0.001) * fs);
        for (size_t n = 0; n < (size_t)size; ++n)
            spectrum[n] = (float)left[start + n];
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (spectrum.data());
        float lowest = 1e9f, highest = 0.0f;
        // One bin is 48000 / 4096, about 11.7 Hz, wide, so the loop covers bins 8 to 1365.
        for (int bin = (int)(100.0 * size / fs); bin <= (int)(16000.0 * size / fs); ++bin)
        {
            lowest = std::min (lowest, spectrum[(size_t)bin]);
            highest = std::max (highest, spectrum[(size_t)bin]);
        }
        // The ratio of the strongest to the weakest bin; 1 dB allows a factor of about 1.12.
        const double ripple = 20.0 * std::log10 (highest / lowest);
        EXPECT_LT (ripple, 1.0);

        EXPECT_GT (correlation (left, side (name, 1), 0.0, 10.0, fs), 0.999);
        report (name, figures + "ripple " + juce::String (ripple, 2) + " dB");
    }
}

TEST (ImpulseResponsePrograms, TapeEchoesRepeatOnTheirHeadsAndLoseHighs)
{
    const std::pair<const char*, double> echoesByHead[] = { { "ECHO 1", 0.32 }, { "ECHO 2", 0.12 } };

    for (const auto& [name, head] : echoesByHead)
    {
        SCOPED_TRACE (name);
        const auto left = side (name, 0);
        // The second argument scales with the head, 192 ms for ECHO 1 and 72 ms for ECHO 2, and so
        // stays below the shortest spacing expected.
        const auto echoes = findEchoes (left, 0.6 * head, 40.0, fs);
        ASSERT_GE (echoes.size(), 5u);

        juce::String figures;
        for (const auto& echo : echoes)
        {
            // On the grid of the shortest head, give or take the tape's wow.
            const double onGrid = std::round (echo.time / head) * head;
            // An echo at 0.361 s with a 0.12 s head rounds to the third grid point, 0.36 s, and is
            // 1 ms off. Grid points without an echo are accepted, and so is a first echo on a
            // later point, which is why the first time of ECHO 1 is checked separately after the
            // loop.
            EXPECT_NEAR (echo.time, onGrid, 0.003);
            figures << juce::String (echo.time * 1000.0, 1) << " ms, ";
        }

        // Windows of 40 ms around the first and the last echo found. Being shares of each echo's
        // own level, the two figures compare tone and not loudness.
        const double firstHighs = highShare (left, echoes.front().time - 0.02, echoes.front().time + 0.02);
        const double lastHighs = highShare (left, echoes.back().time - 0.02, echoes.back().time + 0.02);
        EXPECT_LT (lastHighs, firstHighs - 6.0);
        EXPECT_LT (echoes.back().level, echoes.front().level - 10.0);
        EXPECT_GT (correlation (left, side (name, 1), 0.0, 10.0, fs), 0.999);
        report (name, figures + "highs " + juce::String (firstHighs, 1) + " dB first, " + juce::String (lastHighs, 1) + " dB last");
    }

    // A single head repeats at one spacing; several heads fill in between.
    EXPECT_NEAR (findEchoes (side ("ECHO 1", 0), 0.2, 40.0, fs).front().time, 0.32, 0.003);
}

TEST (ImpulseResponsePrograms, PanEchoAlternatesBetweenLeftAndRight)
{
    const auto& buffer = program ("PAN ECHO");
    // Stops the test before channels 2 and 3 are read from a buffer that may lack them.
    ASSERT_EQ (buffer.getNumChannels(), 4); // left->left, left->right, right->left, right->right

    const auto leftToLeft = side ("PAN ECHO", 0), leftToRight = side ("PAN ECHO", 1);
    const auto rightToLeft = side ("PAN ECHO", 2), rightToRight = side ("PAN ECHO", 3);
    // Exact sample equality: swapping the inputs must mirror the outputs without any difference.
    EXPECT_EQ (leftToLeft, rightToRight);
    EXPECT_EQ (leftToRight, rightToLeft);

    juce::String figures;
    constexpr double spacing = 0.3;
    for (int k = 1; k <= 6; ++k)
    {
        const double t = k * spacing;
        const double same = level (leftToLeft, t - 0.01, t + 0.01, fs);
        const double opposite = level (leftToRight, t - 0.01, t + 0.01, fs);
        // Positive when the repeat is on the expected side. For k = 1 with the opposite side at
        // -20 dB and the same side at -60 dB it is 40 dB; were the sides swapped, it would be -40
        // dB and fail.
        const double separation = k % 2 == 1 ? opposite - same : same - opposite;
        EXPECT_GT (separation, 30.0) << "repeat " << k; // odd repeats cross over, even ones come back
        // The letter names the side where a left input should be heard, and the larger of the two
        // levels is printed.
        figures << (k % 2 == 1 ? "R " : "L ") << juce::String (std::max (same, opposite), 1) << " dB, ";
    }
    report ("PAN ECHO", figures);
}

TEST (ImpulseResponsePrograms, CosmicBloomsAndKeepsChangingColour)
{
    const auto left = side ("COSMIC", 0);
    // The early window lies before the bloom and the later one within it; the highs must gain more
    // than 3 dB relative to the full level.
    const double earlyHighs = highShare (left, 0.1, 0.4);
    const double bloomedHighs = highShare (left, 1.5, 2.0);
    EXPECT_GT (bloomedHighs, earlyHighs + 3.0);

    // Starting values outside any real level, so that the first slice replaces both.
    double lowest = 1e9, highest = -1e9;
    for (double t = 1.0; t < 4.0; t += 0.25)
    {
        // The 2 kHz octave relative to the full level of the same slice, which takes the decay out
        // of the figure. Twelve slices from 1 to 4 s are compared, and a tail of constant colour
        // would give nearly the same share in each.
        const double share = level (octaveBand (left, 2000.0, fs), t, t + 0.25, fs) - level (left, t, t + 0.25, fs);
        lowest = std::min (lowest, share);
        highest = std::max (highest, share);
    }
    EXPECT_GT (highest - lowest, 3.0);
    report ("COSMIC", "highs " + juce::String (earlyHighs, 1) + " dB early, " + juce::String (bloomedHighs, 1) + " dB bloomed; 2 kHz share moves over " + juce::String (highest - lowest, 1) + " dB");
}
