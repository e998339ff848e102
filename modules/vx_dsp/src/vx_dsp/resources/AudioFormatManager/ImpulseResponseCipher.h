#pragma once

namespace vx::dsp
{
/** The Blowfish cipher of the ".hyir" impulse-response format, set up with the
    72-byte key that the build provides (the setting VANTOR_IR_KEY, also used by
    the tool that enciphers the embedded archive, so both sides always agree).

    ECB over 8-byte blocks, each taken as two little-endian 32-bit words with the
    first four bytes as the left half; padding as in RFC 2898, section 6.1.1.
    Stateless after construction: any thread, one object per thread.
*/
class ImpulseResponseCipher
{
public:
    /** The cipher with the build's key. */
    ImpulseResponseCipher();

    /** The cipher with another key (1 to 72 bytes), for tests of the format. */
    ImpulseResponseCipher (const void* key, int keySizeInBytes);

    /** Pads `data` with p bytes of value p (p = 1 .. 8, never 0) and enciphers
        it in place. */
    void encipher (juce::MemoryBlock& data) const;

    /** Deciphers `data` in place and drops its padding. A length that is not a
        multiple of 8 leaves the data as it is; a last byte outside 1 .. 8 (or
        longer than the data) leaves the deciphered bytes uncut. */
    void decipher (juce::MemoryBlock& data) const;

    static constexpr size_t keySize = 72;

private:
    template <typename Operation>
    static void forEachBlock (juce::MemoryBlock& data, Operation&& operation);

    juce::BlowFish blowFish;
};

} // namespace vx::dsp
