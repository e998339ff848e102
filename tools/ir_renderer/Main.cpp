// Renders the twelve programs' impulse responses and packs them into the zip
// archive that the program embeds: each entry a 24-bit FLAC stream enciphered
// by the ".hyir" writer, deflated, in program order.
//
//   ir_renderer <archive.zip> [--wav <folder>]
//
// --wav also writes every response as a plain WAV file, for listening.

#include "Programs.h"

#include <vx_dsp/vx_dsp.h>

#include <iostream>

namespace
{
constexpr double renderRate = 48000.0;
constexpr int bitsPerSample = 24;
constexpr int deflateLevel = 9;

// Fixed so that the archive is byte-for-byte the same on every build.
const juce::Time entryTime (2024, 0, 1, 0, 0, 0, 0, true);

juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& buffer)
{
    juce::MemoryBlock bytes;
    const auto qualityIndex = format.getQualityOptions().size() - 1; // smallest files

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                             renderRate,
                                                                             static_cast<unsigned int> (buffer.getNumChannels()),
                                                                             bitsPerSample,
                                                                             {},
                                                                             qualityIndex));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        return {};

    writer.reset(); // completes the stream
    return bytes;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file),
                                                                          renderRate,
                                                                          static_cast<unsigned int> (buffer.getNumChannels()),
                                                                          bitsPerSample,
                                                                          {},
                                                                          0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

int fail (const juce::String& message)
{
    std::cerr << "ir_renderer: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2 && ! (argc == 4 && juce::String (argv[2]) == "--wav"))
        return fail ("usage: ir_renderer <archive.zip> [--wav <folder>]");

    const juce::File archive (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File wavFolder = argc == 4 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]) : juce::File();

    const auto recipes = getProgramRecipes();
    const auto names = vx::dsp::getSoundNames();

    if ((int)recipes.size() != names.size())
        return fail ("the recipes do not match the programs");

    vx::dsp::HYIRAudioFormat format;
    juce::ZipFile::Builder builder;

    for (size_t index = 0; index < recipes.size(); ++index)
    {
        const auto& recipe = recipes[index];
        if (recipe.name != names[(int)index])
            return fail ("recipe " + recipe.name + " is not program " + names[(int)index]);

        const auto buffer = recipe.render();
        auto bytes = encode (format, buffer);
        if (bytes.isEmpty())
            return fail ("could not encode " + recipe.name);

        if (wavFolder != juce::File() && ! (wavFolder.createDirectory() && writeWav (wavFolder.getChildFile (recipe.name + ".wav"), buffer)))
            return fail ("could not write the WAV file of " + recipe.name);

        builder.addEntry (new juce::MemoryInputStream (std::move (bytes)), deflateLevel, recipe.name + ".flac", entryTime);
    }

    // Written beside the target and moved into place, so an interrupted build
    // never leaves a half-written archive that looks current.
    juce::TemporaryFile temporary (archive);
    {
        juce::FileOutputStream stream (temporary.getFile());
        if (! stream.openedOk() || ! builder.writeToStream (stream, nullptr))
            return fail ("could not write " + archive.getFullPathName());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("could not replace " + archive.getFullPathName());

    return 0;
}
