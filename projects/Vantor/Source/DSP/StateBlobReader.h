#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads a processor state block: the framework's binary value-tree encoding,
    as juce::ValueTree::writeToStream writes it.

    For every block the framework's reader handles, the result is the same tree.
    The framework's reader trusts the counts and sizes in the bytes: a damaged
    block can make it reserve gigabytes, loop for billions of rounds or recurse
    until the stack overflows. This reader never reserves more than the bytes
    left can fill, stops where the bytes end, and refuses nesting deeper than
    maxDepth, treating each of those like the framework treats corrupted data:
    the tree read so far is returned.
*/
struct StateBlobReader
{
    static constexpr int maxDepth = 64;

    /** Any thread. Returns an invalid tree when the bytes do not start with one. */
    static juce::ValueTree read (const void* data, size_t numBytes);
};
