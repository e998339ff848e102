#include "StateBlobReader.h"

namespace
{
// Type markers of the framework's var encoding.
constexpr int varMarkerArray = 7;
constexpr int varMarkerBinary = 8;

bool exhausted (juce::MemoryInputStream& input)
{
    return input.getNumBytesRemaining() <= 0;
}

juce::var readVar (juce::MemoryInputStream& input, int depth)
{
    const auto start = input.getPosition();
    const auto numBytes = input.readCompressedInt();

    if (numBytes <= 0)
        return {};

    const auto marker = input.readByte();

    if (marker == varMarkerBinary)
    {
        // Only as many bytes as there are left can be read.
        const auto wanted = (juce::int64)numBytes - 1;
        juce::MemoryBlock block ((size_t)juce::jmin (wanted, juce::jmax ((juce::int64)0, input.getNumBytesRemaining())));

        if (block.getSize() > 0)
            block.setSize ((size_t)input.read (block.getData(), (int)block.getSize()));

        return juce::var (block);
    }

    if (marker == varMarkerArray)
    {
        juce::Array<juce::var> elements;

        // Each element takes at least one byte, so a count beyond the whole
        // block's size is damage; up to that size, elements past the end of
        // the bytes are read as void, as the framework reads them.
        const auto count = input.readCompressedInt();
        const auto plausible = (juce::int64)count <= input.getTotalLength();

        if (depth < StateBlobReader::maxDepth)
            for (int i = 0; i < count && (plausible || ! exhausted (input)); ++i)
                elements.add (readVar (input, depth + 1));

        return juce::var (std::move (elements));
    }

    // Every other type is read by the framework itself; none of them trusts a size.
    input.setPosition (start);
    return juce::var::readFromStream (input);
}

juce::ValueTree readTree (juce::MemoryInputStream& input, int depth)
{
    if (depth > StateBlobReader::maxDepth)
        return {};

    const auto type = input.readString();

    if (type.isEmpty())
        return {};

    juce::ValueTree tree (type);

    const auto numProperties = input.readCompressedInt();

    if (numProperties < 0)
        return tree;

    for (int i = 0; i < numProperties && ! exhausted (input); ++i)
    {
        const auto name = input.readString();

        if (name.isNotEmpty())
            tree.setProperty (name, readVar (input, depth), nullptr);
    }

    const auto numChildren = input.readCompressedInt();

    for (int i = 0; i < numChildren; ++i)
    {
        auto child = readTree (input, depth + 1);

        if (! child.isValid())
            return tree;

        tree.appendChild (child, nullptr);
    }

    return tree;
}
} // namespace

juce::ValueTree StateBlobReader::read (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    juce::MemoryInputStream input (data, numBytes, false);
    return readTree (input, 0);
}
