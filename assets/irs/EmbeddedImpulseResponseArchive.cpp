/*
 * Gives the caller the address and byte count of the embedded zip without copying, so callers must
 * not free it.
 */
#include <vx_dsp/resources/EmbeddedImpulseResponseArchive.h>

#include "VantorImpulseResponses.h"

namespace vx::dsp
{
void getEmbeddedImpulseResponseArchive (const void*& data, size_t& sizeInBytes) noexcept
{
    data = VantorImpulseResponses::ImpulseResponses_zip;
    sizeInBytes = static_cast<size_t> (VantorImpulseResponses::ImpulseResponses_zipSize);
}
} // namespace vx::dsp
