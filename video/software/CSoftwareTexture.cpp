/*
 * Keeps a texture's pixels at the source size for locking and 2D copies, and at power-of-two size
 * for the triangle renderers. If the source size already fits, both pointers share one image with
 * a reference each, so the destructor treats them alike. Otherwise, pixels written after lock()
 * reach the enlarged image only through unlock().
 */
#include "video/software/CSoftwareTexture.h"

#include "foundation/os/ulxOs.h"
#include "video/CImage.h"

namespace ulx::video {

u32 CSoftwareTexture::nextPowerOfTwo(u32 value)
{
    u32 p = 1;
    // The second test stops at 0x80000000, since one more shift would give 0 and the loop would
    // not end.
    while (p < value && p < 0x80000000u)
        p <<= 1;
    return p;
}

CSoftwareTexture::CSoftwareTexture(IImage* image, const char* name, bool renderTarget)
    : ITexture(name), renderTarget(renderTarget)
{
    setDebugName("CSoftwareTexture");
    if (!image)
        return;

    sourceSize = image->size();
    const core::size2du powerOfTwo(nextPowerOfTwo(sourceSize.Width), nextPowerOfTwo(sourceSize.Height));
    copy = new CImage(ECF_A1R5G5B5, image);
    if (powerOfTwo == sourceSize) {
        powerOfTwoCopy = copy;
        powerOfTwoCopy->addReference();
    } else {
        powerOfTwoCopy = new CImage(ECF_A1R5G5B5, powerOfTwo);
        copy->copyResized(powerOfTwoCopy);
    }
}

CSoftwareTexture::~CSoftwareTexture()
{
    if (copy)
        copy->releaseReference();
    if (powerOfTwoCopy)
        powerOfTwoCopy->releaseReference();
}

void* CSoftwareTexture::lock(bool)
{
    return copy ? copy->lock() : nullptr;
}

void CSoftwareTexture::unlock()
{
    if (!copy)
        return;
    if (powerOfTwoCopy != copy) {
        os::logMessage("Performance warning, slow unlock of non power of 2 texture.", ELL_WARNING);
        copy->copyResized(powerOfTwoCopy);
    }
    copy->unlock();
}

const core::size2du& CSoftwareTexture::size() const
{
    return copy ? copy->size() : sourceSize;
}

u32 CSoftwareTexture::pitch() const
{
    return copy ? copy->size().Width * 2 : 0;
}

} // namespace ulx::video
