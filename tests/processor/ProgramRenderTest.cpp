#include "OfflineRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

// Each program's response to an impulse at 48 kHz / 256, with the default
// levels, is checked against figures stored in ProgramFigures.json. When a
// program's sound changes on purpose, write new figures with
//   VANTOR_REGENERATE_PROGRAM_FIGURES=1 build/release/tests/processor/processor_tests --gtest_filter='ProgramRenders.*'
// and commit the file.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double seconds = 4.0;
constexpr double tailStartSeconds = 0.25;

// Edges of the energy envelope, in seconds after the impulse: the programs'
// levels are normalised, so their total energies are close, and the envelope
// per channel is what tells them apart (decay, echoes, panning).
constexpr double envelopeEdges[] = { 0.0, 0.025, 0.05, 0.1, 0.2, 0.4, 0.8, 1.6, 3.2, seconds };

juce::var measure (const juce::AudioBuffer<float>& response)
{
    double peak = 0, energy = 0, tailEnergy = 0;
    const auto tailStart = (int)(tailStartSeconds * sampleRate);
    juce::Array<juce::var> envelope;

    for (int c = 0; c < response.getNumChannels(); ++c)
    {
        juce::Array<juce::var> windows;
        for (size_t w = 0; w + 1 < std::size (envelopeEdges); ++w)
        {
            double windowEnergy = 0;
            const auto end = juce::jmin (response.getNumSamples(), (int)(envelopeEdges[w + 1] * sampleRate));
            for (int i = (int)(envelopeEdges[w] * sampleRate); i < end; ++i)
                windowEnergy += juce::square ((double)response.getSample (c, i));
            windows.add (windowEnergy);
        }
        envelope.add (windows);

        for (int i = 0; i < response.getNumSamples(); ++i)
        {
            const double x = response.getSample (c, i);
            peak = std::max (peak, std::abs (x));
            energy += x * x;
            if (i >= tailStart)
                tailEnergy += x * x;
        }
    }

    auto* figures = new juce::DynamicObject();
    figures->setProperty ("peak", peak);
    figures->setProperty ("rms", std::sqrt (energy / (response.getNumChannels() * (double)response.getNumSamples())));
    figures->setProperty ("tailEnergy", tailEnergy);
    figures->setProperty ("envelope", envelope);
    return juce::var (figures);
}

// The dry path is exact; the wet path differs between runs and machines only
// by the FFT convolution's single-precision rounding, chosen by the partition
// plan and FFTW's algorithms: some 5e-6 of the response's peak per sample, so
// a few 1e-5 relative on an energy. Ten times that still misses any audible
// change (0.01 dB is 2.3e-3 in energy). Energies below 1e-10 (-100 dB of the
// dry impulse) are compared against that floor instead.
constexpr double relativeTolerance = 2e-4;
constexpr double energyFloor = 1e-10;

void expectClose (const juce::var& got, const juce::var& want, const juce::String& what)
{
    if (want.isArray())
    {
        ASSERT_TRUE (got.isArray()) << what;
        ASSERT_EQ (got.size(), want.size()) << what;
        for (int i = 0; i < want.size(); ++i)
            expectClose (got[i], want[i], what + "[" + juce::String (i) + "]");
        return;
    }

    const auto expected = (double)want;
    EXPECT_NEAR ((double)got, expected, relativeTolerance * std::abs (expected) + energyFloor) << what;
}

juce::MemoryBlock stateForProgram (int index)
{
    VantorAudioProcessor processor;
    auto* sound = processor.parameters.getParameter ("VantorSound");
    sound->setValueNotifyingHost (sound->convertTo0to1 ((float)index));
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

const juce::File figuresFile{ VANTOR_PROGRAM_FIGURES };

bool regenerating()
{
    const auto* value = std::getenv ("VANTOR_REGENERATE_PROGRAM_FIGURES");
    return value != nullptr && juce::String (value) == "1";
}

class ProgramRenders : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
};

TEST_F (ProgramRenders, EveryProgramSoundsAsItsStoredFigures)
{
    const auto names = vx::dsp::getSoundNames();
    juce::Array<juce::var> measured;

    for (int index = 0; index < names.size(); ++index)
    {
        const auto response = vantor::test::renderImpulseResponse (stateForProgram (index), sampleRate, blockSize, seconds);
        ASSERT_GT (response.getNumSamples(), 0) << names[index] << ": the reload did not finish";

        auto figures = measure (response);
        figures.getDynamicObject()->setProperty ("name", names[index]);
        measured.add (figures);
    }

    if (regenerating())
    {
        auto* root = new juce::DynamicObject();
        root->setProperty ("sampleRate", sampleRate);
        root->setProperty ("blockSize", blockSize);
        root->setProperty ("seconds", seconds);
        root->setProperty ("tailStartSeconds", tailStartSeconds);
        root->setProperty ("envelopeEdges", juce::Array<juce::var> (envelopeEdges, (int)std::size (envelopeEdges)));
        root->setProperty ("programs", measured);
        ASSERT_TRUE (figuresFile.replaceWithText (juce::JSON::toString (juce::var (root)) + "\n"));
        GTEST_SKIP() << "figures written to " << figuresFile.getFullPathName();
    }

    const auto stored = juce::JSON::parse (figuresFile);
    const auto* programs = stored["programs"].getArray();
    ASSERT_NE (programs, nullptr) << "no figures in " << figuresFile.getFullPathName();
    ASSERT_EQ (programs->size(), names.size());

    for (int index = 0; index < names.size(); ++index)
    {
        const auto& want = programs->getReference (index);
        const auto& got = measured.getReference (index);
        SCOPED_TRACE (names[index]);
        EXPECT_EQ (want["name"].toString(), names[index]);

        for (const auto* key : { "peak", "rms", "tailEnergy", "envelope" })
            expectClose (got[key], want[key], key);
    }
}

} // namespace
