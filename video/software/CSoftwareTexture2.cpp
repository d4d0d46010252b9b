/*
 * Stores a texture as 32-bit images, with level 0 reduced to powers of two and the smaller levels
 * scaled from it. lock(), unlock(), size() and pitch() all act on the level at currentLevel, so
 * that index must stay the same between a lock and its unlock. Without a source image the levels
 * are null and these calls give null, zero or nothing.
 */
#include "video/software/CSoftwareTexture2.h"

#include "video/CImage.h"

#include <algorithm>

namespace ulx::video {

namespace {
const core::size2du noSize(0, 0);
}

u32 CSoftwareTexture2::powerOfTwoNotAbove(u32 value)
{
    // Held in 64 bits because the loop may pass 2^31: 0xFFFFFFFF takes p to 2^32 before it is
    // halved. 100 goes up to 128 and back to 64.
    u64 p = 1;
    if (value > 1) {
        while (p < value)
            p <<= 1;
        if (p != value)
            p >>= 1;
    }
    return static_cast<u32>(p);
}

CSoftwareTexture2::CSoftwareTexture2(IImage* image, const char* name, bool hasMipLevels, bool isRenderTarget)
    : ITexture(name), mipMapped(hasMipLevels), renderTarget(isRenderTarget)
{
    setDebugName("CSoftwareTexture2");
    if (image) {
        sourceSize = image->size();
        const core::size2du fitted(powerOfTwoNotAbove(sourceSize.Width), powerOfTwoNotAbove(sourceSize.Height));
        if (fitted == sourceSize) {
            mipLevels[0] = new CImage(ECF_A8R8G8B8, image);
        } else {
            mipLevels[0] = new CImage(ECF_A8R8G8B8, fitted);
            // Converted at full size first, so that the resize runs between two images of the same
            // format.
            CImage* converted = new CImage(ECF_A8R8G8B8, image);
            converted->copyResized(mipLevels[0]);
            converted->releaseReference();
        }
        rebuildMipLevels();
    }
    currentLevel = 0;
}

CSoftwareTexture2::~CSoftwareTexture2()
{
    for (CImage* level : mipLevels)
        if (level)
            level->releaseReference();
}

void* CSoftwareTexture2::lock(bool)
{
    CImage* level = mipLevels[currentLevel];
    return level ? level->lock() : nullptr;
}

void CSoftwareTexture2::unlock()
{
    if (CImage* level = mipLevels[currentLevel])
        level->unlock();
}

const core::size2du& CSoftwareTexture2::size() const
{
    const CImage* level = mipLevels[currentLevel];
    return level ? level->size() : noSize;
}

u32 CSoftwareTexture2::pitch() const
{
    const CImage* level = mipLevels[currentLevel];
    return level ? level->pitch() : 0;
}

void CSoftwareTexture2::rebuildMipLevels()
{
    if (!mipMapped || !mipLevels[0])
        return;
    for (u32 k = 1; k < LevelCount; ++k) {
        if (mipLevels[k])
            mipLevels[k]->releaseReference();
        mipLevels[k] = nullptr;
    }
    for (u32 k = 1; k < LevelCount; ++k) {
        const core::size2du& above = mipLevels[k - 1]->size();
        // Each side halves but stays at least 1: 8 by 2 is followed by 4 by 1, 2 by 1 and 1 by 1,
        // which then repeats for any levels left.
        const core::size2du levelSize(std::max(1u, above.Width >> 1), std::max(1u, above.Height >> 1));
        mipLevels[k] = new CImage(ECF_A8R8G8B8, levelSize);
        // Every level from level 0, not from the one above.
        mipLevels[0]->copyResized(mipLevels[k]);
    }
}

} // namespace ulx::video
