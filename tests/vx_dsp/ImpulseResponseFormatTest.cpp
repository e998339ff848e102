/*
 * Checks the block cipher, the enciphered audio format built on it, and the manager that chooses a
 * format for a stream. The cipher tests use JUCE's BlowFish as an independent reference, and the
 * format tests use JUCE's FLAC in the same way. Shared helpers make a repeatable signal, write it
 * to memory and read it back through the manager, so most format tests cover the whole path from
 * samples to bytes to samples.
 */
#include <vx_dsp/vx_dsp.h>

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

// The fixed seed gives the same samples on every call with the same arguments. Peaks stay within
// 0.9, so nothing clips when written as integers, and the envelope falls to about 37% after 2000
// samples.
juce::AudioBuffer<float> testSignal (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (7);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, 0.9f * (2.0f * random.nextFloat() - 1.0f) * std::exp (-i / 2000.0f));
    return buffer;
}

juce::MemoryBlock write (juce::AudioFormat& format, const juce::AudioBuffer<float>& buffer, int bits = 24)
{
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        new juce::MemoryOutputStream (bytes, false), rate, (unsigned int)buffer.getNumChannels(), bits, {}, 5));
    EXPECT_NE (writer, nullptr);
    EXPECT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    // The writer owns the memory stream. Both must be gone before the bytes are returned, since
    // destroying them finishes the encoding and trims the block to the length written.
    writer.reset();
    return bytes;
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> buffer ((int)reader.numChannels, (int)reader.lengthInSamples);
    EXPECT_TRUE (reader.read (&buffer, 0, buffer.getNumSamples(), 0, true, true));
    return buffer;
}

std::unique_ptr<juce::AudioFormatReader> readWithManager (const juce::MemoryBlock& bytes)
{
    // The stream takes its own copy of the bytes, so the reader stays valid when the caller passes
    // a temporary block.
    return std::unique_ptr<juce::AudioFormatReader> (
        vx::dsp::AudioFormatManager::getInstance()->createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, true)));
}

// Compares samples exactly, with no tolerance. The ASSERT macros need a function returning void,
// and a failure leaves only this helper, not the calling test.
void expectEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
}

// The cipher and the reference BlowFish are both built from these bytes, so the expected values
// don't depend on which key is chosen.
const juce::uint8 testKey[] = { 'a', 'n', 'y', ' ', 'k', 'e', 'y' };
} // namespace

TEST (ImpulseResponseCipher, TakesEachBlockAsTwoLittleEndianWordsLeftHalfFirst)
{
    const juce::uint8 plain[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    juce::MemoryBlock data (plain, 8);
    vx::dsp::ImpulseResponseCipher (testKey, sizeof (testKey)).encipher (data);
    // Eight bytes already fill a block, so a whole block of padding follows. Only the first block
    // is compared below.
    ASSERT_EQ (data.getSize(), 16u);

    // Bytes 1, 2, 3, 4 read as a little-endian word give 0x04030201; the next four form the right
    // half.
    juce::uint32 left = 0x04030201, right = 0x08070605;
    juce::BlowFish (testKey, sizeof (testKey)).encrypt (left, right);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (data.begin()), left);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (data.begin() + 4), right);
}

TEST (ImpulseResponseCipher, PadsWithOneToEightBytesOfTheirOwnCount)
{
    const vx::dsp::ImpulseResponseCipher cipher (testKey, sizeof (testKey));
    const juce::BlowFish blowFish (testKey, sizeof (testKey));

    // Covers empty data, lengths just below and exactly on a block boundary, and one inside a
    // second block.
    for (const size_t length : { size_t (0), size_t (1), size_t (7), size_t (8), size_t (13), size_t (16) })
    {
        juce::MemoryBlock data (length, true);
        for (size_t i = 0; i < length; ++i)
            data[i] = static_cast<char> (i + 1);
        const auto original = data;

        cipher.encipher (data);
        // Ranges from 1 to 8, never 0: length 13 gets 3 bytes and length 16 gets 8.
        const auto padding = 8 - length % 8;
        ASSERT_EQ (data.getSize(), length + padding) << "length " << length;

        // Deciphered by hand with the reference, because the cipher's own decipher removes the
        // padding that has to be inspected here.
        auto raw = data;
        for (size_t offset = 0; offset < raw.getSize(); offset += 8)
        {
            auto left = juce::ByteOrder::littleEndianInt (raw.begin() + offset);
            auto right = juce::ByteOrder::littleEndianInt (raw.begin() + offset + 4);
            blowFish.decrypt (left, right);
            for (int b = 0; b < 4; ++b)
            {
                // Writes each word back low byte first, the reverse of how it was read.
                raw[offset + (size_t)b] = static_cast<char> (left >> (8 * b));
                raw[offset + 4 + (size_t)b] = static_cast<char> (right >> (8 * b));
            }
        }
        // Each added byte must hold the padding count, so length 13 ends in 3, 3, 3.
        for (size_t i = length; i < raw.getSize(); ++i)
            EXPECT_EQ (static_cast<size_t> (static_cast<juce::uint8> (raw[i])), padding) << "length " << length;

        cipher.decipher (data);
        EXPECT_EQ (data, original) << "length " << length;
    }
}

TEST (ImpulseResponseCipher, LeavesUnpaddedOrRaggedDataUncut)
{
    const vx::dsp::ImpulseResponseCipher cipher (testKey, sizeof (testKey));

    // Deciphers to a block whose last byte is 0: not a padding count.
    juce::uint32 left = 0x11111111, right = 0x00222222;
    // The top byte of the right word is 0 and is stored last, so it lands in block[7], where a
    // padding count would be.
    juce::BlowFish (testKey, sizeof (testKey)).encrypt (left, right);
    juce::MemoryBlock block (8, true);
    for (int b = 0; b < 4; ++b)
    {
        block[(size_t)b] = static_cast<char> (left >> (8 * b));
        block[4 + (size_t)b] = static_cast<char> (right >> (8 * b));
    }
    // The block is still deciphered, but with no valid count its size must stay at 8.
    cipher.decipher (block);
    EXPECT_EQ (block.getSize(), 8u);
    EXPECT_EQ (static_cast<juce::uint8> (block[7]), 0);

    // Ten bytes are not a whole number of blocks, so even the first eight must come back
    // unchanged.
    const juce::MemoryBlock ragged ("0123456789", 10);
    auto copy = ragged;
    cipher.decipher (copy);
    EXPECT_EQ (copy, ragged);
}

TEST (ImpulseResponseFormat, DescribesItselfAsHalyardIrWithTheFlacCapabilities)
{
    vx::dsp::HYIRAudioFormat format;
    juce::FlacAudioFormat flac;

    EXPECT_EQ (format.getFormatName(), "Halyard IR");
    EXPECT_EQ (format.getFileExtensions(), juce::StringArray (".hyir"));
    // Compared with JUCE's FLAC format rather than a fixed list, so the two must agree whatever
    // rates the library offers.
    EXPECT_EQ (format.getPossibleSampleRates(), flac.getPossibleSampleRates());
    EXPECT_EQ (format.getPossibleBitDepths(), juce::Array<int> ({ 16, 24 }));
    EXPECT_EQ (format.getQualityOptions().size(), 9);
    EXPECT_TRUE (format.canDoStereo());
    EXPECT_TRUE (format.canDoMono());
    EXPECT_TRUE (format.isCompressed());
}

TEST (ImpulseResponseFormat, WritesAStreamThatReadsBackLosslessly)
{
    vx::dsp::HYIRAudioFormat format;
    juce::FlacAudioFormat flac;

    for (const int channels : { 1, 2, 4 })
    {
        const auto signal = testSignal (channels, 10000);
        const auto enciphered = write (format, signal);
        const auto plain = write (flac, signal);

        EXPECT_EQ (enciphered.getSize() % 8, 0u);
        // The enciphered stream is the FLAC stream plus padding: 1001 plain bytes would become
        // 1008, and 1000 would also become 1008.
        EXPECT_EQ (enciphered.getSize(), plain.getSize() + 8 - plain.getSize() % 8);

        auto reader = readWithManager (enciphered);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "Halyard IR");
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->numChannels, (unsigned int)channels);

        std::unique_ptr<juce::AudioFormatReader> flacReader (flac.createReaderFor (new juce::MemoryInputStream (plain, true), true));
        // The reference is the decoded FLAC, not the original signal, because rounding to 24 bits
        // already changes the float samples.
        expectEqual (readAll (*reader), readAll (*flacReader));
    }
}

TEST (ImpulseResponseFormat, WritesNoStreamForABitDepthFlacCannotHold)
{
    vx::dsp::HYIRAudioFormat format;
    juce::MemoryOutputStream destination;
    // When no writer is created the stream remains the caller's, which is why a local object can
    // be passed here.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (&destination, rate, 2, 32, {}, 0));
    EXPECT_EQ (writer, nullptr);
    EXPECT_EQ (destination.getDataSize(), 0u);
}

TEST (ImpulseResponseFormatManager, RegistersTheStandardFormatsThenHalyardIrLast)
{
    auto* manager = vx::dsp::AudioFormatManager::getInstance();
    ASSERT_NE (manager, nullptr);
    // Repeated calls must return the same instance.
    EXPECT_EQ (manager, vx::dsp::AudioFormatManager::getInstance());

    juce::StringArray names;
    for (int i = 0; i < manager->getNumKnownFormats(); ++i)
        names.add (manager->getKnownFormat (i)->getFormatName());

    // Order matters because the manager offers a stream to its formats in turn and takes the first
    // reader it gets.
    EXPECT_EQ (names, juce::StringArray ({ "WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file", "Halyard IR" }));
    EXPECT_EQ (manager->getDefaultFormat()->getFormatName(), "WAV file");
}

TEST (ImpulseResponseFormatManager, GivesAPlainFlacStreamToTheFlacFormat)
{
    juce::FlacAudioFormat flac;
    auto reader = readWithManager (write (flac, testSignal (2, 1000)));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "FLAC file");
}

TEST (ImpulseResponseFormatManager, GivesAnEncipheredStreamToHalyardIrOnlyAfterTheOthersDeclineIt)
{
    vx::dsp::HYIRAudioFormat format;
    const auto bytes = write (format, testSignal (2, 1000));

    auto* manager = vx::dsp::AudioFormatManager::getInstance();
    // Stops before the last format, which is the one expected to accept the stream.
    for (int i = 0; i < manager->getNumKnownFormats() - 1; ++i)
    {
        // A fresh stream for each format, so that each starts reading at the first byte.
        juce::MemoryInputStream stream (bytes, false);
        std::unique_ptr<juce::AudioFormatReader> reader (manager->getKnownFormat (i)->createReaderFor (&stream, false));
        EXPECT_EQ (reader, nullptr) << manager->getKnownFormat (i)->getFormatName().toStdString();
        if (reader != nullptr)
            reader->input = nullptr;
    }

    auto reader = readWithManager (bytes);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "Halyard IR");
}

TEST (ImpulseResponseFormatManager, EndsTheProcessForAStreamThatNoFormatReads)
{
    // The death test runs the call in a child process, which must end with an error output
    // containing this word. The test process itself carries on.
    EXPECT_DEATH (readWithManager (juce::MemoryBlock ("not audio at all", 16)), "wrapped");
}
