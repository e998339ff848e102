/*
 * Checks that processBlock makes no heap allocation on the thread that calls it: with moving
 * levels, with block sizes that differ from the prepared one, bypassed, across a switch-off and
 * switch-on, and on a thread's first block. The fixture first brings the processor to a steady
 * state, with its background reloads finished, and the tests then hold a counter around the
 * processing calls. The last test checks the counter itself, since a counter stuck at zero would
 * let the others pass.
 */
#include "OfflineRender.h"
#include <AllocationCounter.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace
{
class AudioPathAllocation : public ::testing::Test
{
protected:
    // Skipping here also skips the body of the test.
    void SetUp() override
    {
        if (! ScopedAllocationCount::countsMalloc())
            GTEST_SKIP() << "the sanitizer owns malloc in this build: buffers would go uncounted";

        prepare (256);
    }

    // The block before the wait and the 64 after it keep one-time work of preparing and of the
    // first blocks out of the counts. Tests may call this again for another block size; SetUp has
    // already prepared for 256.
    void prepare (int blockSize)
    {
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        vantor::test::processSilence (processor, blockSize, 1);
        ASSERT_TRUE (vantor::test::waitForReloads (processor));
        vantor::test::processSilence (processor, blockSize, 64);
    }

    /** Allocations inside processBlock over 2000 host blocks of noise, with
        level, mix and switch changes between blocks as a host or the editor
        makes them (program changes start a reload and may allocate).
    */
    std::size_t allocationsWithMovingLevels (int blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        // A fixed seed, so that each run sees the same noise and the same level changes.
        juce::Random random (3);

        std::size_t allocations = 0;
        for (int block = 0; block < 2000; ++block)
        {
            // Four parameters change before every 16th block, 125 times in all. No counter is
            // alive at this point, so what the parameter calls allocate is left out.
            if (block % 16 == 0)
            {
                setNormalised ("VantorInput", random.nextFloat());
                setNormalised ("VantorReverb", random.nextFloat());
                setNormalised ("VantorOutput", random.nextFloat());
                setNormalised ("VantorFullWet", random.nextBool() ? 1.0f : 0.0f);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);

            // Lives to the end of this pass only, so its count is added to the sum before it goes.
            const ScopedAllocationCount counter;
            processor.processBlock (buffer, midi);
            allocations += counter.get();
        }

        return allocations;
    }

    // Takes the 0..1 value a host would send, not the parameter's own units. The ID must exist, as
    // the pointer is used unchecked.
    void setNormalised (const juce::String& id, float value)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (value);
    }

    // Declared before the processor, so it is constructed first and destroyed last.
    juce::ScopedJuceInitialiser_GUI framework;
    VantorAudioProcessor processor;
    juce::MidiBuffer midi;
};

TEST_F (AudioPathAllocation, SteadyProcessingWithMovingLevelsAllocatesNothing)
{
    EXPECT_EQ (allocationsWithMovingLevels (256), 0u);
}

TEST_F (AudioPathAllocation, SteadyProcessingAtADeviceBlockThatIsNotAPowerOfTwoAllocatesNothing)
{
    prepare (480);
    EXPECT_EQ (allocationsWithMovingLevels (480), 0u);
}

TEST_F (AudioPathAllocation, HostBlocksOfOtherSizesAndTheirFifoMessagesAllocateNothing)
{
    juce::AudioBuffer<float> small (2, 100), large (2, 400);
    small.clear();
    large.clear();

    const ScopedAllocationCount counter;
    // Every fifth block has 400 samples, more than the prepared 256, and the others 100. Five
    // blocks bring 800 samples, 160 each on average, so the input stays below the prepared rate
    // over time.
    for (int block = 0; block < 200; ++block)
        processor.processBlock (block % 5 == 0 ? large : small, midi);

    EXPECT_EQ (counter.get(), 0u);
}

TEST_F (AudioPathAllocation, TheBypassedEffectAllocatesNothing)
{
    setNormalised ("VantorOn", 0.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();

    const ScopedAllocationCount counter;
    for (int block = 0; block < 500; ++block)
        processor.processBlock (buffer, midi);

    EXPECT_EQ (counter.get(), 0u);
}

TEST_F (AudioPathAllocation, SwitchingTheEffectOffAndOnAgainAllocatesNothing)
{
    // Switching on after input queues a fresh convolver; its build is the job
    // thread's, not counted here.
    const auto before = processor.effect.jobPool.getNumCompletedJobs();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::Random random (5);

    std::size_t allocations = 0;
    for (int block = 0; block < 600; ++block)
    {
        // On with noise for blocks 0 to 99, off with silence for 100 to 199, then on again with
        // silence.
        if (block == 100 || block == 200)
            setNormalised ("VantorOn", block == 100 ? 0.0f : 1.0f);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, block < 100 ? random.nextFloat() - 0.5f : 0.0f);

        {
            // The inner scope ends the counter before the wait below, which may allocate on this
            // thread.
            const ScopedAllocationCount counter;
            processor.processBlock (buffer, midi);
            allocations += counter.get();
        }

        // Waiting right after the switch-on lets blocks 201 to 599 run, and be counted, with the
        // rebuild finished.
        if (block == 200)
            ASSERT_TRUE (vantor::test::waitForReloads (processor));
    }

    EXPECT_EQ (allocations, 0u);
    // Exactly one more job: the switch-on queues one, and neither the switch-off nor steady
    // processing adds another.
    EXPECT_EQ (processor.effect.jobPool.getNumCompletedJobs(), before + 1) << "no fresh convolver was queued at the switch-on";
}

TEST_F (AudioPathAllocation, AnAudioThreadsFirstBlockGivesItAnAlternateSignalStackWithoutAllocating)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();

    std::size_t allocations = 0;
    stack_t stack{};
    // The lambda writes to locals by reference, which holds because the thread is joined within
    // the same statement.
    std::thread ([&]
                 {
                     const ScopedAllocationCount counter;
                     processor.processBlock (buffer, midi);
                     allocations = counter.get();
                     // An alternate signal stack belongs to one thread, so it has to be queried on
                     // this thread before it ends. A new thread starts with none, so a cleared
                     // SS_DISABLE means that processBlock set one.
                     sigaltstack (nullptr, &stack); })
        .join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (stack.ss_flags & SS_DISABLE, 0) << "the audio thread has no alternate signal stack";
}

TEST (AllocationCounter, CountsMallocAlignedAllocationsAndOperatorNewOfTheCallingThread)
{
    if (! ScopedAllocationCount::countsMalloc())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";

    // Called through volatile pointers: the compiler may otherwise move or
    // leave out allocations whose memory is never used.
    static void* (*volatile allocate) (std::size_t) = std::malloc;
    static int (*volatile allocateAligned) (void**, std::size_t, std::size_t) = posix_memalign;
    static void (*volatile release) (void*) = std::free;

    const ScopedAllocationCount counter;
    release (allocate (1000));
    void* aligned = nullptr;
    ASSERT_EQ (allocateAligned (&aligned, 32, 4096), 0);
    release (aligned);
    ::operator delete (::operator new (4000));

    // One each for malloc, posix_memalign and operator new, which reaches malloc; the releases do
    // not count.
    EXPECT_EQ (counter.get(), 3u);
}
} // namespace
