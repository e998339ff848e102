#include "OfflineRender.h"
#include "TestLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <malloc.h>
#include <thread>

namespace
{
using vantor::test::CapturingLogger;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Every reload builds a whole convolver, some 15 ms here and ten times that
// under a sanitizer, which finds its faults in far fewer rounds.
constexpr int programChangesPerRun = sanitized ? 25 : 100;

/** Steady noise: the dry path carries it whatever the program, so a silent
    block out is one that was lost. */
juce::AudioBuffer<float> steadyNoise()
{
    juce::AudioBuffer<float> noise (2, 16 * blockSize);
    juce::Random random (99);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
    return noise;
}

/** The program whose response is the longest, and its length in seconds. */
std::pair<int, double> longestProgram()
{
    auto& library = *vx::dsp::CorvelIRDatabase::getInstance();
    std::pair<int, double> longest{ 0, 0.0 };
    for (int index = 0; index < library.getNumNames(); ++index)
    {
        // The reader's header gives the length; nothing is decoded.
        const auto name = library.getName (index);
        std::unique_ptr<juce::AudioFormatReader> reader (vx::dsp::AudioFormatManager::getInstance()->createReaderFor (library.createInputStream (name)));
        if (reader == nullptr)
        {
            ADD_FAILURE() << "no reader for " << name;
            continue;
        }
        const auto seconds = (double)reader->lengthInSamples / reader->sampleRate;
        if (seconds > longest.second)
            longest = { index, seconds };
    }
    return longest;
}

/** A loud burst whose level falls to the smallest normal floats within a
    quarter of a second, then `silenceSeconds` of silence: the dry path at the
    burst's end, and the reverb tail one response length later, fall through
    the denormal range, where noise at a steady level never comes. The input
    itself holds no denormal: any in the output were made by the processing.
*/
juce::AudioBuffer<float> fadingBurst (double silenceSeconds)
{
    const auto fadeLength = juce::roundToInt (0.25 * sampleRate);
    const auto silenceLength = juce::roundToInt (silenceSeconds * sampleRate);
    const auto blocks = (fadeLength + silenceLength + blockSize - 1) / blockSize;

    juce::AudioBuffer<float> burst (2, blocks * blockSize);
    burst.clear();

    const auto start = 0.5, end = 4.0 * (double)std::numeric_limits<float>::min();
    juce::Random random (99);
    for (int i = 0; i < fadeLength; ++i)
    {
        const auto level = (float)(start * std::pow (end / start, (double)i / (fadeLength - 1)));
        for (int c = 0; c < 2; ++c)
            burst.setSample (c, i, random.nextBool() ? level : -level);
    }
    return burst;
}

/** The audio side of a stress run: a thread that calls processBlock block
    after block with `signal` in, looped, and checks every sample that comes
    out.
*/
class AudioThread
{
public:
    /** Runs `blocksToRun` blocks, or until stop() when it is 0. */
    AudioThread (VantorAudioProcessor& p, int blocksToRun, juce::AudioBuffer<float> signalToLoop)
        : processor (p)
        , numBlocks (blocksToRun)
        , signal (std::move (signalToLoop))
    {
        jassert (signal.getNumSamples() % blockSize == 0);
    }

    ~AudioThread() { join(); }

    void start()
    {
        thread = std::thread ([this]
                              { run(); });
    }

    void stop() { stopRequested = true; }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    bool isRunning() const { return ! finished.load(); }
    int blocksDone() const { return done.load(); }

    std::atomic<int> nonFinite{ 0 }, denormal{ 0 }, nearlyDenormal{ 0 }, silentBlocks{ 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; numBlocks == 0 ? ! stopRequested.load() : block < numBlocks; ++block)
        {
            const auto offset = (block * blockSize) % signal.getNumSamples();
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, signal, c, offset, blockSize);

            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
            {
                const auto* samples = buffer.getReadPointer (c);
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto kind = std::fpclassify (samples[i]);
                    nonFinite += (kind == FP_NAN || kind == FP_INFINITE) ? 1 : 0;
                    denormal += kind == FP_SUBNORMAL ? 1 : 0;
                    nearlyDenormal += kind == FP_NORMAL && std::abs (samples[i]) < 1.0e-30f ? 1 : 0;
                }
            }

            // The first block out is the processor's block of latency.
            silentBlocks += block > 0 && buffer.getMagnitude (0, blockSize) == 0.0f ? 1 : 0;
            done = block + 1;
        }

        finished = true;
    }

    VantorAudioProcessor& processor;
    const int numBlocks;
    const juce::AudioBuffer<float> signal;
    std::thread thread;
    std::atomic<int> done{ 0 };
    std::atomic<bool> finished{ false }, stopRequested{ false };
};

class ProcessorStress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void expectCleanRun (const AudioThread& audio)
    {
        EXPECT_EQ (audio.nonFinite.load(), 0);
        EXPECT_EQ (audio.denormal.load(), 0);

        // With host blocks of the prepared size no block may be dropped.
        processor.flushAudioThreadLog();
        EXPECT_TRUE (logger.lines().isEmpty()) << logger.lines().joinIntoString (" | ");
    }

    static int blocksFor (double seconds) { return juce::roundToInt (seconds * sampleRate / blockSize); }

    CapturingLogger logger;
    juce::ScopedJuceInitialiser_GUI framework;
    VantorAudioProcessor processor;
    juce::Random random{ 4711 };
};

TEST_F (ProcessorStress, RandomParameterChangesFromAnotherThreadKeepTheOutputFiniteAndWithoutDropouts)
{
    AudioThread audio (processor, blocksFor (20.0), steadyNoise());
    audio.start();

    // Levels, mix and switches, as host automation sends them; Sound stays.
    auto& parameters = processor.getParameters();
    while (audio.isRunning())
    {
        parameters[random.nextInt (5)]->setValueNotifyingHost (random.nextFloat());
        std::this_thread::yield();
    }

    audio.join();
    expectCleanRun (audio);
}

TEST_F (ProcessorStress, ProgramChangesEveryFewBlocksKeepTheOutputCleanAndTheMemoryFlat)
{
    auto* sound = processor.parameters.getParameter ("VantorSound");

    // Audio runs flat out; the program changes every four blocks, or as soon
    // after as the reload before it has started: more than one reload waiting
    // would only queue work, not stress anything new.
    const auto run = [&] (int programChanges)
    {
        AudioThread audio (processor, 0, steadyNoise());
        audio.start();

        for (int changes = 0, next = 4; changes < programChanges;)
        {
            if (audio.blocksDone() >= next && processor.effect.jobPool.getNumOutstandingJobs() <= 1)
            {
                sound->setValueNotifyingHost ((float)((changes * 5 + 1) % 12) / 11.0f);
                next = audio.blocksDone() + 4;
                ++changes;
            }
            std::this_thread::yield();
        }

        audio.stop();
        audio.join();
        sound->setValueNotifyingHost (0.0f);
        vantor::test::processSilence (processor, blockSize, 1);
        EXPECT_TRUE (vantor::test::waitForReloads (processor));

        expectCleanRun (audio);
        // The dry path carries the noise whatever the program: a silent block
        // is one that was lost.
        EXPECT_EQ (audio.silentBlocks.load(), 0);
        EXPECT_GT (audio.blocksDone(), 4 * programChanges);
    };

    // The first run settles the allocator's pools and the libraries' caches;
    // a second, as long, must not need more memory.
    run (programChangesPerRun);
    const auto inUseAfterFirst = mallinfo2().uordblks;
    run (programChangesPerRun);
    const auto inUseAfterSecond = mallinfo2().uordblks;

    if (! sanitized)
    {
        // One leaked convolver or impulse response (a stereo program of 3 s at
        // 48 kHz is over 1 MB) would show; allocator bookkeeping stays far below.
        EXPECT_LT ((long long)inUseAfterSecond - (long long)inUseAfterFirst, 256 * 1024);
    }
    // Under a sanitizer the allocator keeps freed memory in quarantine; its
    // leak checker covers what the figure would.
}

TEST_F (ProcessorStress, StateSavedAndRestoredWhileAudioRunsNeverTearsTheState)
{
    AudioThread audio (processor, blocksFor (10.0), steadyNoise());
    audio.start();

    juce::MemoryBlock saved;
    int rounds = 0;
    while (audio.isRunning())
    {
        processor.getParameters()[random.nextInt (5)]->setValueNotifyingHost (random.nextFloat());
        processor.getStateInformation (saved);

        auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
        ASSERT_TRUE (tree.getChildWithName ("uiState").isValid());
        ASSERT_EQ (tree.getNumChildren(), 7);

        processor.setStateInformation (saved.getData(), (int)saved.getSize());
        ++rounds;
    }

    audio.join();
    expectCleanRun (audio);
    EXPECT_GT (rounds, 10);
}

TEST_F (ProcessorStress, ATailFadingThroughTheDenormalRangeComesOutWithoutADenormal)
{
    // The longest program, with silence as long as its response: the reverb
    // tail of the burst's quietest part, the last to cross, is heard out.
    const auto [program, seconds] = longestProgram();
    auto* sound = processor.parameters.getParameter ("VantorSound");
    sound->setValueNotifyingHost (sound->convertTo0to1 ((float)program));
    vantor::test::processSilence (processor, blockSize, 1);
    ASSERT_TRUE (vantor::test::waitForReloads (processor));

    auto burst = fadingBurst (seconds);
    const auto blocks = burst.getNumSamples() / blockSize;
    AudioThread audio (processor, blocks, std::move (burst));
    audio.start();
    audio.join();

    expectCleanRun (audio);
    // The output came within a few decades of the range, where a denormal
    // would have shown.
    EXPECT_GT (audio.nearlyDenormal.load(), 0);
}
} // namespace
