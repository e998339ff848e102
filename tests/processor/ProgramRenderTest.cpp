#include "OfflineRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

// Each program's response to an impulse at 48 kHz / 256, with the default
// levels, is checked against figures stored in ProgramFigures.json. When a
// program's sound changes on purpose, write new figures with
//   VANTOR_REGENERATE_PROGRAM_FIGURES=1 build/release/tests/processor_tests --gtest_filter='ProgramRenders.*'
// and commit the file.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double seconds = 4.0;
constexpr double tailStartSeconds = 0.25;

struct Figures
{
    double peak = 0, rms = 0, tailEnergy = 0;
};

Figures measure (const juce::AudioBuffer<float>& response)
{
    Figures f;
    double energy = 0;
    const auto tailStart = (int) (tailStartSeconds * sampleRate);

    for (int c = 0; c < response.getNumChannels(); ++c)
    {
        for (int i = 0; i < response.getNumSamples(); ++i)
        {
            const double x = response.getSample (c, i);
            f.peak = std::max (f.peak, std::abs (x));
            energy += x * x;
            if (i >= tailStart)
                f.tailEnergy += x * x;
        }
    }

    f.rms = std::sqrt (energy / (response.getNumChannels() * (double) response.getNumSamples()));
    return f;
}

juce::MemoryBlock stateForProgram (int index)
{
    VantorAudioProcessor processor;
    auto* sound = processor.parameters.getParameter ("VantorSound");
    sound->setValueNotifyingHost (sound->convertTo0to1 ((float) index));
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

const juce::File figuresFile { VANTOR_PROGRAM_FIGURES };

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
        const auto f = measure (response);

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", names[index]);
        entry->setProperty ("peak", f.peak);
        entry->setProperty ("rms", f.rms);
        entry->setProperty ("tailEnergy", f.tailEnergy);
        measured.add (juce::var (entry));
    }

    if (regenerating())
    {
        auto* root = new juce::DynamicObject();
        root->setProperty ("sampleRate", sampleRate);
        root->setProperty ("blockSize", blockSize);
        root->setProperty ("seconds", seconds);
        root->setProperty ("tailStartSeconds", tailStartSeconds);
        root->setProperty ("programs", measured);
        ASSERT_TRUE (figuresFile.replaceWithText (juce::JSON::toString (juce::var (root)) + "\n"));
        GTEST_SKIP() << "figures written to " << figuresFile.getFullPathName();
    }

    const auto stored = juce::JSON::parse (figuresFile);
    const auto* programs = stored["programs"].getArray();
    ASSERT_NE (programs, nullptr) << "no figures in " << figuresFile.getFullPathName();
    ASSERT_EQ (programs->size(), names.size());

    // The dry path is exact; the wet path differs between runs and machines
    // only by the FFT convolution's single-precision rounding, chosen by the
    // partition plan and FFTW's algorithms: some 5e-6 of the response's peak
    // per sample, so a few 1e-5 relative on an energy. Ten times that still
    // misses any audible change (0.01 dB is 2.3e-3 in energy).
    constexpr double tolerance = 2e-4;

    for (int index = 0; index < names.size(); ++index)
    {
        const auto& want = programs->getReference (index);
        const auto& got = measured.getReference (index);
        SCOPED_TRACE (names[index]);
        EXPECT_EQ (want["name"].toString(), names[index]);

        for (const auto* key : { "peak", "rms", "tailEnergy" })
        {
            const auto expected = (double) want[key];
            EXPECT_NEAR ((double) got[key], expected, tolerance * std::abs (expected)) << key;
        }
    }
}

} // namespace
