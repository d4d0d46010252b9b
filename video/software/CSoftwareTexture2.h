#pragma once
// The Tessel driver's texture: up to eight A8R8G8B8 levels whose sides are
// powers of two, one of them current. The shaders address the current level
// with masks and shifts; lock, unlock, size and pitch follow it.

#include "video/ITexture.h"

namespace ulx::video {

class CImage;
class IImage;

class CSoftwareTexture2 : public ITexture
{
public:
    static constexpr u32 LevelCount = 8;

    // Level 0 is a copy of the image, nearest-pixel scaled down to powers of
    // two when needed; the image is not kept.
    CSoftwareTexture2(IImage* image, const char* name, bool hasMipLevels, bool isRenderTarget);
    ~CSoftwareTexture2() override;

    CSoftwareTexture2(const CSoftwareTexture2&) = delete;
    CSoftwareTexture2& operator=(const CSoftwareTexture2&) = delete;

    // The current level's pixels; the flag is ignored.
    void* lock(bool readOnly = false) override;
    void unlock() override;
    const core::size2du& requestedSize() const override { return sourceSize; }
    const core::size2du& size() const override;
    EDriverType driverType() const override { return EDT_TESSEL; }
    EColorFormat format() const override { return ECF_A8R8G8B8; }
    u32 pitch() const override;
    bool hasMipLevels() const override { return mipMapped; }
    // Levels 1-7 again, each from level 0.
    void rebuildMipLevels() override;
    bool isRenderTarget() const override { return renderTarget; }

    CImage* levelZeroImage() const { return mipLevels[0]; }
    CImage* currentLevelImage() const { return mipLevels[currentLevel]; }
    // Only with mip levels. Callers pass 0..7; a level past the chain is
    // ignored rather than indexing past it.
    void setCurrentMipLevel(u32 level)
    {
        if (mipMapped && level < LevelCount)
            currentLevel = level;
    }
    u32 currentMipLevel() const { return currentLevel; }
    CImage* levelImage(u32 level) const { return level < LevelCount ? mipLevels[level] : nullptr; }

    // The largest power of two not above the value (1 for 0 and 1).
    static u32 powerOfTwoNotAbove(u32 value);

private:
    core::size2du sourceSize;
    CImage* mipLevels[LevelCount] = {};
    u32 currentLevel = 0;
    bool mipMapped;
    bool renderTarget;
};

} // namespace ulx::video
