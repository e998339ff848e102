#pragma once

namespace vx::dsp
{
/** A zip image in read-only memory, opened in place (never copied), whose
    entries are decoded on demand through the program's format manager.

    Read-only after construction. Lookups and loads take the read lock, so
    several loads may run at once (the preparing thread and the reload job);
    juce::ZipFile serialises their reads of the one image stream itself.
    Never on the audio thread: loads inflate, decipher and decode.
*/
class EmbeddedZipHelper
{
public:
    /** The decoded samples of an entry with its file's sample rate. */
    struct LoadedAudio
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
    };

    /** Opens the archive and collects the entry names. An archive without
        entries is a failed check. */
    EmbeddedZipHelper (const void* image, size_t imageSize);
    ~EmbeddedZipHelper();

    /** The number of entries. */
    int getNumNames() const;

    /** The entry's file name at `index`, in directory order; empty when there is none. */
    juce::String getName (int index) const;

    /** A stream of the inflated content of the entry named exactly `name`
        (case matters). A missing entry is a failed check. */
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& name);

    /** The whole entry decoded to float samples, as the file holds them (no
        resampling, no level change). An entry that no format reads, or a failed
        read, is a failed check. */
    LoadedAudio loadAudio (const juce::String& name);

private:
    juce::ReadWriteLock lock;
    juce::MemoryInputStream imageStream;
    juce::ZipFile zipFile;
    juce::StringArray names;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedZipHelper)
};

} // namespace vx::dsp
