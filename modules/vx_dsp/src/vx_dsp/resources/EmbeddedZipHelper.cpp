/*
 * Opens a zip image held in memory, lists its entry names once, and turns an entry into float
 * samples. Loading goes by name to an inflating stream, which the format manager offers to its
 * formats.
 */
#include "EmbeddedZipHelper.h"

namespace vx::dsp
{
// The image is neither copied nor owned, so it must outlive this object. zipFile points at
// imageStream, which is declared first and so destroyed after it.
EmbeddedZipHelper::EmbeddedZipHelper (const void* image, size_t imageSize)
    : imageStream (image, imageSize, false)
    , zipFile (&imageStream, false)
{
    const juce::ScopedWriteLock writeLock (lock);
    VX_ASSERT (zipFile.getNumEntries() > 0);

    for (int index = 0; index < zipFile.getNumEntries(); ++index)
        names.add (zipFile.getEntry (index)->filename);
}

EmbeddedZipHelper::~EmbeddedZipHelper() = default;

int EmbeddedZipHelper::getNumNames() const
{
    const juce::ScopedReadLock readLock (lock);
    return names.size();
}

juce::String EmbeddedZipHelper::getName (int index) const
{
    const juce::ScopedReadLock readLock (lock);
    return names[index];
}

std::unique_ptr<juce::InputStream> EmbeddedZipHelper::createInputStream (const juce::String& name)
{
    const juce::ScopedReadLock readLock (lock);

    // An unknown name gives index -1, for which no stream is created, so the check below catches
    // it.
    std::unique_ptr<juce::InputStream> mis (zipFile.createStreamForEntry (zipFile.getIndexOfFileName (name, false)));
    VX_ASSERT (mis);
    return mis;
}

EmbeddedZipHelper::LoadedAudio EmbeddedZipHelper::loadAudio (const juce::String& name)
{
    // createInputStream takes the read lock again on this thread, which ReadWriteLock permits.
    const juce::ScopedReadLock readLock (lock);

    auto* manager = AudioFormatManager::getInstance();
    VX_ASSERT (manager);

    std::unique_ptr<juce::AudioFormatReader> reader (manager->createReaderFor (createInputStream (name)));
    VX_ASSERT (reader);

    LoadedAudio loaded;
    const auto length = static_cast<int> (reader->lengthInSamples);
    loaded.buffer.setSize (static_cast<int> (reader->numChannels), length);
    const bool result = reader->read (&loaded.buffer, 0, length, 0, true, true);
    VX_ASSERT (result);

    loaded.sampleRate = reader->sampleRate;
    return loaded;
}

} // namespace vx::dsp
