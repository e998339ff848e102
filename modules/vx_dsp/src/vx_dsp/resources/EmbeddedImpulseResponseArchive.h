#pragma once

#include <cstddef>

namespace vx::dsp
{
/** The zip image of the twelve programs' impulse responses, embedded in the
    executable.

    Defined by the asset library that embeds the archive (assets/irs), not by
    this module: the tool that renders the archive links this module without
    it, because the archive is what that tool makes. Only CorvelIRDatabase
    refers to it, from a source file of its own that the tool never pulls in.
*/
void getEmbeddedImpulseResponseArchive (const void*& data, size_t& sizeInBytes) noexcept;

} // namespace vx::dsp
