#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <vector>

namespace vx::test
{
/** Creates a new, empty folder in parent whose name starts with prefix, and
    returns it (or an invalid File if it could not be made).

    Test processes run in parallel: a name found free with
    File::getNonexistentChildFile can be taken by two of them at once, and
    each then reads and deletes the other's files. mkdtemp picks the name and
    creates the folder in one step, so no other process is given it.
*/
inline juce::File createUniqueFolder (const juce::File& parent, const juce::String& prefix)
{
    parent.createDirectory();
    const auto pattern = parent.getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();
    std::vector<char> path (pattern.begin(), pattern.end());
    path.push_back (0);

    if (mkdtemp (path.data()) == nullptr)
        return {};

    return juce::File (juce::String (juce::CharPointer_UTF8 (path.data())));
}

/** A new folder in the temporary folder, see createUniqueFolder. */
inline juce::File createUniqueTemporaryFolder (const juce::String& prefix)
{
    return createUniqueFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), prefix);
}
} // namespace vx::test
