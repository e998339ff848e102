/*
 * Enciphers and deciphers whole memory blocks in place with Blowfish. Both directions share one
 * block walker that loads two 32-bit words, applies the operation and stores them back;
 * enciphering pads before the walk, deciphering cuts the padding after it. The default constructor
 * takes its key from the build's hex string.
 */
#include "ImpulseResponseCipher.h"

// The key is a setting of the build, handed to this one source file only.
#ifndef VX_DSP_IR_KEY_HEX
    #error "VX_DSP_IR_KEY_HEX must be defined by the build (cache variable VANTOR_IR_KEY)"
#endif

namespace vx::dsp
{
namespace
{
// The extra one is the literal's terminating null: 2 * 72 + 1 = 145.
static_assert (sizeof (VX_DSP_IR_KEY_HEX) == 2 * ImpulseResponseCipher::keySize + 1,
               "The impulse-response key must be 72 bytes written as 144 hex digits");

juce::MemoryBlock getKey()
{
    juce::MemoryBlock key;
    key.loadFromHexString (VX_DSP_IR_KEY_HEX);
    // Loading skips characters that are not hex digits, so a literal of the right length can still
    // give a short key.
    VX_ASSERT (key.getSize() == ImpulseResponseCipher::keySize);
    return key;
}

constexpr size_t cipherBlockSize = 8;

void writeLittleEndian (juce::uint8* bytes, juce::uint32 word) noexcept
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<juce::uint8> (word >> (8 * i));
}
} // namespace

ImpulseResponseCipher::ImpulseResponseCipher()
    : blowFish ([]
                {
          const auto key = getKey();
          return juce::BlowFish (key.getData(), static_cast<int> (key.getSize())); }())
{
}

ImpulseResponseCipher::ImpulseResponseCipher (const void* key, int keySizeInBytes)
    : blowFish (key, keySizeInBytes)
{
}

template <typename Operation>
void ImpulseResponseCipher::forEachBlock (juce::MemoryBlock& data, Operation&& operation)
{
    auto* bytes = static_cast<juce::uint8*> (data.getData());

    for (size_t offset = 0; offset + cipherBlockSize <= data.getSize(); offset += cipherBlockSize)
    {
        auto* block = bytes + offset;
        auto left = juce::ByteOrder::littleEndianInt (block);
        auto right = juce::ByteOrder::littleEndianInt (block + 4);
        operation (left, right);
        writeLittleEndian (block, left);
        writeLittleEndian (block + 4, right);
    }
}

void ImpulseResponseCipher::encipher (juce::MemoryBlock& data) const
{
    // 13 bytes get three bytes of value 3 and become 16; 16 bytes get a full block of eights and
    // become 24, so the last byte always tells how much to cut.
    const auto length = data.getSize();
    const auto padding = cipherBlockSize - length % cipherBlockSize;
    data.setSize (length + padding);
    std::memset (static_cast<char*> (data.getData()) + length, static_cast<int> (padding), padding);

    forEachBlock (data, [this] (juce::uint32& left, juce::uint32& right)
                  { blowFish.encrypt (left, right); });
}

void ImpulseResponseCipher::decipher (juce::MemoryBlock& data) const
{
    const auto length = data.getSize();

    if (length % cipherBlockSize != 0)
        return;

    forEachBlock (data, [this] (juce::uint32& left, juce::uint32& right)
                  { blowFish.decrypt (left, right); });

    // An empty block passes the multiple-of-8 test, and reading the last byte below would index
    // before its start.
    if (length == 0)
        return;

    const auto padding = static_cast<size_t> (static_cast<const juce::uint8*> (data.getData())[length - 1]);

    if (padding >= 1 && padding <= cipherBlockSize && padding <= length)
        data.setSize (length - padding);
}

} // namespace vx::dsp
