#pragma once

namespace vx::dsp
{
/** The library of the twelve programs' impulse responses: the embedded
    archive, its entry names in program order ("HALL 1.flac" .. "PAN ECHO.flac")
    and their decoding.

    Created on first use (from the first prepare of the effect) and deleted at
    shutdown; read-only after creation. Any thread but the audio thread.
*/
class CorvelIRDatabase : public EmbeddedZipHelper, private juce::DeletedAtShutdown
{
public:
    CorvelIRDatabase();
    ~CorvelIRDatabase() override;

    JUCE_DECLARE_SINGLETON (CorvelIRDatabase, false)

private:
    struct Image
    {
        const void* data = nullptr;
        size_t size = 0;
    };

    explicit CorvelIRDatabase (Image image);
    static Image getImage() noexcept;
};

} // namespace vx::dsp
