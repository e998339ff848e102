#include <vx_dsp/vx_dsp.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
vx::dsp::CorvelIRDatabase& library()
{
    auto* instance = vx::dsp::CorvelIRDatabase::getInstance();
    EXPECT_NE (instance, nullptr);
    return *instance;
}

struct ArchiveImage
{
    const juce::uint8* data = nullptr;
    size_t size = 0;

    ArchiveImage()
    {
        const void* image = nullptr;
        vx::dsp::getEmbeddedImpulseResponseArchive (image, size);
        data = static_cast<const juce::uint8*> (image);
    }

    int read16 (size_t offset) const { return juce::ByteOrder::littleEndianShort (data + offset); }
    size_t read32 (size_t offset) const { return juce::ByteOrder::littleEndianInt (data + offset); }

    /** The compression method of every central-directory record, in order. */
    std::vector<int> compressionMethods() const
    {
        size_t end = size - 22;
        while (end > 0 && read32 (end) != 0x06054b50)
            --end;

        std::vector<int> methods;
        size_t record = read32 (end + 16);
        for (int i = 0; i < read16 (end + 10); ++i)
        {
            EXPECT_EQ (read32 (record), 0x02014b50u);
            methods.push_back (read16 (record + 10));
            record += 46 + (size_t)read16 (record + 28) + (size_t)read16 (record + 30) + (size_t)read16 (record + 32);
        }
        return methods;
    }
};
} // namespace

TEST (ImpulseResponseLibrary, ListsTheTwelveProgramsInProgramOrder)
{
    const auto sounds = vx::dsp::getSoundNames();
    ASSERT_EQ (library().getNumNames(), sounds.size());

    for (int index = 0; index < sounds.size(); ++index)
        EXPECT_EQ (library().getName (index), sounds[index] + ".flac");

    EXPECT_EQ (library().getName (12), "");
    EXPECT_EQ (library().getName (-1), "");
}

TEST (ImpulseResponseLibrary, EmbedsASmallArchiveOfDeflatedEntries)
{
    const ArchiveImage image;
    EXPECT_LT (image.size, size_t (4) << 20);
    EXPECT_EQ (image.compressionMethods(), std::vector<int> (12, 8)); // 8: deflate
}

TEST (ImpulseResponseLibrary, LoadsTheFirstAndTheLastProgramByIndex)
{
    const auto first = library().loadAudio (library().getName (0));
    EXPECT_EQ (library().getName (0), "HALL 1.flac");
    EXPECT_EQ (first.sampleRate, 48000.0);
    EXPECT_EQ (first.buffer.getNumChannels(), 2);
    EXPECT_GT (first.buffer.getMagnitude (0, first.buffer.getNumSamples()), 0.5f);

    const auto last = library().loadAudio (library().getName (11));
    EXPECT_EQ (library().getName (11), "PAN ECHO.flac");
    EXPECT_EQ (last.sampleRate, 48000.0);
    EXPECT_EQ (last.buffer.getNumChannels(), 4);
}

TEST (ImpulseResponseLibrary, GivesEqualSamplesToTwoThreadsLoadingAtOnce)
{
    const juce::String name = "ROOM.flac";
    vx::dsp::EmbeddedZipHelper::LoadedAudio a, b;
    std::thread other ([&]
                       { a = library().loadAudio (name); });
    b = library().loadAudio (name);
    other.join();

    ASSERT_EQ (a.buffer.getNumChannels(), b.buffer.getNumChannels());
    ASSERT_EQ (a.buffer.getNumSamples(), b.buffer.getNumSamples());
    for (int c = 0; c < a.buffer.getNumChannels(); ++c)
        EXPECT_EQ (std::memcmp (a.buffer.getReadPointer (c), b.buffer.getReadPointer (c), sizeof (float) * (size_t)a.buffer.getNumSamples()), 0);
}

TEST (ImpulseResponseLibrary, FindsEntriesOnlyByTheirExactName)
{
    EXPECT_NE (library().createInputStream ("ROOM.flac"), nullptr);
    EXPECT_DEATH (library().createInputStream ("room.flac"), "mis");
}
