#pragma once

namespace vx::dsp
{
/** An audio format whose files are another format's bytes, enciphered as a whole
    (see ImpulseResponseCipher). There is no header of its own: a stream is
    recognised only by deciphering it and opening the result with the wrapped
    format.

    Reading deciphers the whole file into memory at once; the impulse responses
    are small. A stream that does not decipher into the wrapped format is a
    failed check, never an empty reader: this format is registered last, so it
    only ever sees the embedded archive's entries, and a damaged entry must not
    run on silently.

    Stateless: any thread may create readers and writers at the same time; each
    reader and writer is used by one thread.
*/
template <typename WrappedFormat>
class DRMAudioFormat : public juce::AudioFormat
{
public:
    DRMAudioFormat (const juce::String& formatName, const juce::String& fileExtension)
        : juce::AudioFormat (formatName, fileExtension)
    {
    }

    juce::Array<int> getPossibleSampleRates() override { return wrapped.getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return wrapped.getPossibleBitDepths(); }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }
    bool isChannelLayoutSupported (const juce::AudioChannelSet& layout) override
    {
        return wrapped.isChannelLayoutSupported (layout);
    }
    juce::StringArray getQualityOptions() override { return wrapped.getQualityOptions(); }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override
    {
        auto plain = std::make_unique<juce::MemoryBlock>();
        source->readIntoMemoryBlock (*plain);
        ImpulseResponseCipher().decipher (*plain);

        auto memoryStream = std::make_unique<juce::MemoryInputStream> (*plain, true);
        plain.reset();

        std::unique_ptr<juce::AudioFormatReader> wrappedReader (wrapped.createReaderFor (memoryStream.get(), false));

        if (wrappedReader != nullptr)
        {
            memoryStream.release(); // the wrapped reader owns it now
            delete source;
        }
        else if (deleteStreamIfOpeningFails)
        {
            delete source;
        }

        return new DRMAudioFormatReader (std::move (wrappedReader), getFormatName());
    }

    using juce::AudioFormat::createWriterFor;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* destination,
                                              double sampleRate,
                                              unsigned int numberOfChannels,
                                              int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override
    {
        auto block = std::make_unique<juce::MemoryBlock>();
        auto memoryStream = std::make_unique<juce::MemoryOutputStream> (*block, false);

        std::unique_ptr<juce::AudioFormatWriter> wrappedWriter (wrapped.createWriterFor (
            memoryStream.get(), sampleRate, numberOfChannels, bitsPerSample, metadataValues, qualityOptionIndex));

        if (wrappedWriter == nullptr)
            return nullptr;

        auto* mos = memoryStream.release(); // owned by the wrapped writer from here on
        return new DRMAudioFormatWriter (destination,
                                         getFormatName(),
                                         sampleRate,
                                         numberOfChannels,
                                         bitsPerSample,
                                         std::move (wrappedWriter),
                                         mos,
                                         std::move (block));
    }

private:
    class DRMAudioFormatReader : public juce::AudioFormatReader
    {
    public:
        DRMAudioFormatReader (std::unique_ptr<juce::AudioFormatReader> wrappedReader, const juce::String& name)
            : juce::AudioFormatReader (nullptr, name)
            , wrapped (std::move (wrappedReader))
        {
            VX_ASSERT (wrapped);

            sampleRate = wrapped->sampleRate;
            bitsPerSample = wrapped->bitsPerSample;
            lengthInSamples = wrapped->lengthInSamples;
            numChannels = wrapped->numChannels;
            usesFloatingPointData = wrapped->usesFloatingPointData;
            metadataValues = wrapped->metadataValues;
        }

        bool readSamples (int* const* destChannels,
                          int numDestChannels,
                          int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile,
                          int numSamples) override
        {
            return wrapped->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> wrapped;
    };

    class DRMAudioFormatWriter : public juce::AudioFormatWriter
    {
    public:
        DRMAudioFormatWriter (juce::OutputStream* destination,
                              const juce::String& name,
                              double rate,
                              unsigned int channels,
                              int bits,
                              std::unique_ptr<juce::AudioFormatWriter> wrappedWriter,
                              juce::MemoryOutputStream* memoryStream,
                              std::unique_ptr<juce::MemoryBlock> plainBytes)
            : juce::AudioFormatWriter (destination, name, rate, channels, bits)
            , wrapped (std::move (wrappedWriter))
            , mos (memoryStream)
            , block (std::move (plainBytes))
        {
            usesFloatingPointData = false;
        }

        /** Completes the wrapped stream, then enciphers it and writes it out. */
        ~DRMAudioFormatWriter() override
        {
            wrapped.reset(); // finishes the stream in `block` and deletes `mos`

            const ImpulseResponseCipher cipher;
            VX_ASSERT (mos);
            cipher.encipher (*block);
            VX_ASSERT (output);
            output->write (block->getData(), block->getSize());
            block.reset();
        }

        bool write (const int** samplesToWrite, int numSamples) override
        {
            return wrapped->write (samplesToWrite, numSamples);
        }

        bool flush() override { return wrapped->flush(); }

    private:
        std::unique_ptr<juce::AudioFormatWriter> wrapped;
        juce::MemoryOutputStream* mos;
        std::unique_ptr<juce::MemoryBlock> block;
    };

    WrappedFormat wrapped;
};

/** The format of the embedded impulse responses: enciphered FLAC, "Halyard IR". */
class HYIRAudioFormat : public DRMAudioFormat<juce::FlacAudioFormat>
{
public:
    HYIRAudioFormat();
    ~HYIRAudioFormat() override;
};

} // namespace vx::dsp
