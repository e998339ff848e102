/*
 * Feeds a VantorAudioProcessor state blocks that are damaged, cut short or random, and checks
 * after each load that an editor state and finite parameter values remain. SetUp saves one real
 * state, the tests derive blocks from it or from random bytes, and load() restores and checks
 * them. The processor is not reset between loads, so a round starts from what the last one left.
 * The generator has a fixed seed, so the round in a failure message leads back to the same block.
 */
#include "OfflineRender.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Damaged, truncated and random state blocks, as a state file from the menu
// or a host could bring them. None may crash, and every one must leave a
// state with an editor size and finite parameter values.
class StateFuzz : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the state is saved, so that the block carries varied values.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());

        processor.getStateInformation (valid);
        processor.prepareToPlay (48000.0, 64);
    }

    // The assertions return from load() only, not from the test, so a caller has to check
    // HasFatalFailure() before its next round.
    void load (const juce::MemoryBlock& blob, const juce::String& what)
    {
        processor.setStateInformation (blob.getData(), (int)blob.getSize());

        ASSERT_TRUE (processor.parameters.state.getChildWithName ("uiState").isValid()) << what;

        for (auto* parameter : processor.getParameters())
            ASSERT_TRUE (std::isfinite (parameter->getValue())) << what << ": " << parameter->getName (64);

        // Whatever was loaded can be saved, and the saved block loads again.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        processor.setStateInformation (saved.getData(), (int)saved.getSize());
        ASSERT_TRUE (processor.parameters.state.getChildWithName ("uiState").isValid()) << what << ", saved and loaded again";
    }

    void expectFiniteAudio (const juce::String& what)
    {
        // Must match the 64 samples given to prepareToPlay in SetUp.
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        for (int block = 0; block < 4; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);

            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << what;
        }
    }

    // Works on its own copy, so valid stays whole for later rounds. An empty blob comes back
    // unchanged, as there is no byte to pick.
    juce::MemoryBlock mutate (juce::MemoryBlock blob)
    {
        // Resizing can move the data, so this pointer serves only the bit flips, which keep the
        // size.
        auto* bytes = static_cast<juce::uint8*> (blob.getData());
        const auto kind = random.nextInt (4);

        if (kind == 0 || blob.getSize() < 2)
        {
            for (int flips = 1 + random.nextInt (8); --flips >= 0 && blob.getSize() > 0;)
                bytes[random.nextInt ((int)blob.getSize())] ^= (juce::uint8) (1 << random.nextInt (8));
        }
        else if (kind == 1)
        {
            // Leaves 0 to size - 1 bytes, so at least one is lost.
            blob.setSize ((size_t)random.nextInt ((int)blob.getSize()));
        }
        else if (kind == 2)
        {
            const auto at = (size_t)random.nextInt ((int)blob.getSize());
            juce::uint8 inserted[8];
            const auto count = (size_t)(1 + random.nextInt (8));
            for (auto& b : inserted)
                b = (juce::uint8)random.nextInt (256);
            blob.insert (inserted, count, at);
        }
        else
        {
            // A count or size byte turned into a huge compressed int.
            const auto at = (size_t)random.nextInt ((int)blob.getSize());
            const juce::uint8 huge[] = { 4, 0xff, 0xff, 0xff, 0x7f };
            // Inserted, not written over: the blob grows by five bytes and the rest moves back.
            blob.insert (huge, sizeof (huge), at);
        }

        return blob;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    VantorAudioProcessor processor;
    juce::Random random{ 20240611 };
    juce::MemoryBlock valid;
};

TEST_F (StateFuzz, DamagedCopiesOfARealStateNeverCrashAndAlwaysLeaveAnEditorSize)
{
    for (int round = 0; round < 3000; ++round)
    {
        const auto what = "damaged copy " + juce::String (round);
        // Every third round is damaged twice, for instance cut and then flipped; the first cut may
        // leave nothing at all.
        load (mutate (round % 3 == 0 ? mutate (valid) : valid), what);

        if (round % 50 == 0)
            expectFiniteAudio (what);

        if (HasFatalFailure())
            return;
    }
}

TEST_F (StateFuzz, EveryTruncationOfARealStateLoads)
{
    // Both ends count: the empty block and the whole one.
    for (size_t size = 0; size <= valid.getSize(); ++size)
    {
        load (juce::MemoryBlock (valid.getData(), size), "first " + juce::String ((int)size) + " bytes");

        if (HasFatalFailure())
            return;
    }
}

TEST_F (StateFuzz, RandomBytesNeverCrashAndAlwaysLeaveAnEditorSize)
{
    for (int round = 0; round < 3000; ++round)
    {
        // 0 to 599 bytes, so empty blocks occur too.
        juce::MemoryBlock blob ((size_t)random.nextInt (600));
        random.fillBitsRandomly (blob.getData(), blob.getSize());

        // Half of them start like a tree, so the reader goes further in.
        if (round % 2 == 0 && blob.getSize() > 6)
            blob.copyFrom ("STATE", 0, 6);

        const auto what = "random block " + juce::String (round);
        load (blob, what);

        if (round % 50 == 0)
            expectFiniteAudio (what);

        if (HasFatalFailure())
            return;
    }
}
} // namespace
