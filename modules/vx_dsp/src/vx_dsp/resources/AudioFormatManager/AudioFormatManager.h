#pragma once

namespace vx::dsp
{
/** The program's format manager: the framework's standard formats (WAV first,
    as the default, then AIFF, FLAC and Ogg Vorbis) and, last, the ".hyir" format.
    Offering a stream to every format in turn means an enciphered entry reaches
    the ".hyir" format only after the plain formats have declined it.

    Created on first use and deleted at shutdown; read-only after creation, so
    any thread may ask it for readers.
*/
class AudioFormatManager : public juce::AudioFormatManager, public juce::DeletedAtShutdown
{
public:
    AudioFormatManager();
    ~AudioFormatManager() override;

    JUCE_DECLARE_SINGLETON (AudioFormatManager, false)
};

} // namespace vx::dsp
