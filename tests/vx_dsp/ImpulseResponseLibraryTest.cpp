#include <vx_dsp/vx_dsp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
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
/** A format that reads nothing and makes the loads that ask it meet: each one
    waits in it until `loadsToMeet` loads are there at once (ten seconds at
    the most), then it declines, and the load goes on to the program's own
    formats.
*/
class MeetingPoint : public juce::AudioFormat
{
public:
    explicit MeetingPoint (int loadsToMeet)
        : juce::AudioFormat ("Meeting point", ".meet")
        , expected (loadsToMeet)
    {
    }

    /** Whether all the loads came, and none gave up waiting for the others. */
    bool allMet() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return arrived == expected && ! timedOut;
    }

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return false; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream*, bool) override
    {
        std::unique_lock<std::mutex> lock (mutex);
        ++arrived;
        allThere.notify_all();

        if (! allThere.wait_for (lock, std::chrono::seconds (10), [this]
                                 { return arrived >= expected; }))
            timedOut = true;

        return nullptr;
    }

    using juce::AudioFormat::createWriterFor;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    const int expected;
    mutable std::mutex mutex;
    std::condition_variable allThere;
    int arrived = 0;
    bool timedOut = false;
};

/** While it lives, the program's format manager asks a meeting point first,
    then the program's formats in their own order. */
class FormatsAfterAMeetingPoint
{
public:
    explicit FormatsAfterAMeetingPoint (int loadsToMeet)
        : meetingPoint (new MeetingPoint (loadsToMeet))
    {
        auto& manager = *vx::dsp::AudioFormatManager::getInstance();
        manager.clearFormats();
        manager.registerFormat (meetingPoint, false);
        manager.registerBasicFormats();
        manager.registerFormat (new vx::dsp::HYIRAudioFormat(), false);
    }

    // The next use builds the program's own manager again.
    ~FormatsAfterAMeetingPoint() { vx::dsp::AudioFormatManager::deleteInstance(); }

    const MeetingPoint& meeting() const { return *meetingPoint; }

private:
    MeetingPoint* meetingPoint; // owned by the manager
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
    {
        // Each load waits inside the library for the other before it decodes.
        const FormatsAfterAMeetingPoint formats (2);
        std::thread other ([&]
                           { a = library().loadAudio (name); });
        b = library().loadAudio (name);
        other.join();
        EXPECT_TRUE (formats.meeting().allMet());
    }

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
