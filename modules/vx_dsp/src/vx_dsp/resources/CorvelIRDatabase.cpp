/*
 * Fetches the archive's address and size together, then delegates to a second constructor, because
 * the base class needs both before this object's own body runs.
 */
#include "CorvelIRDatabase.h"

namespace vx::dsp
{
JUCE_IMPLEMENT_SINGLETON (CorvelIRDatabase)

CorvelIRDatabase::CorvelIRDatabase()
    : CorvelIRDatabase (getImage())
{
}

CorvelIRDatabase::CorvelIRDatabase (Image image)
    : EmbeddedZipHelper (image.data, image.size)
{
}

CorvelIRDatabase::~CorvelIRDatabase()
{
    clearSingletonInstance();
}

CorvelIRDatabase::Image CorvelIRDatabase::getImage() noexcept
{
    Image image;
    getEmbeddedImpulseResponseArchive (image.data, image.size);
    return image;
}

} // namespace vx::dsp
