/*
 * Loads the kernel's list of a process's mappings into the object's own buffer and turns its lines
 * into Mapping entries. read() fills the text and then parses it, so find() has nothing to search
 * before read() has run. Paths stay pointers into that text, so the next read() overwrites what
 * earlier copies point at.
 */
#include "ProcessMaps.h"

#include "SignalSafe.h"

namespace vx::crash
{
bool ProcessMaps::read (pid_t pid) noexcept
{
    char path[64] = "/proc/";
    safe::appendDecimal (path, sizeof (path), static_cast<uint64_t> (pid));
    safe::append (path, sizeof (path), "/maps");

    textLength = safe::readFile (path, text, textCapacity);

    // A map too large for the buffer keeps its complete lines only.
    if (textLength == textCapacity)
        while (textLength > 0 && text[textLength - 1] != '\n')
            --textLength;

    parse();
    return count > 0;
}

void ProcessMaps::parse() noexcept
{
    count = 0;
    const char* p = text;
    const char* const end = text + textLength;

    while (p < end && count < mappingCapacity)
    {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n')
            ++lineEnd;

        // start-end perms offset major:minor inode path
        Mapping m;
        m.start = safe::parseHex (p, lineEnd);
        if (p < lineEnd && *p == '-')
            ++p;
        m.end = safe::parseHex (p, lineEnd);
        // p still stands on the space before the permissions: in " r-xp", p[1] is 'r' and p[3] is
        // 'x', and all five characters are skipped.
        if (p + 5 <= lineEnd)
        {
            m.readable = p[1] == 'r';
            m.executable = p[3] == 'x';
            p += 5;
        }
        while (p < lineEnd && *p == ' ')
            ++p;
        m.offset = safe::parseHex (p, lineEnd);
        while (p < lineEnd && *p == ' ')
            ++p;
        while (p < lineEnd && *p != ' ')
            ++p; // device
        while (p < lineEnd && *p == ' ')
            ++p;
        m.inode = safe::parseDecimal (p, lineEnd);
        while (p < lineEnd && *p == ' ')
            ++p;
        // The path is the rest of the line, spaces included; a mapping without a name gets length
        // zero.
        m.path = p;
        m.pathLength = static_cast<uint32_t> (lineEnd - p);

        if (m.end > m.start)
            mappings[count++] = m;

        p = lineEnd + 1;
    }
}

const Mapping* ProcessMaps::find (uint64_t address) const noexcept
{
    for (size_t i = 0; i < count; ++i)
        if (mappings[i].contains (address))
            return &mappings[i];
    return nullptr;
}
} // namespace vx::crash
