#pragma once
// The texture of the software drivers and of the null driver: an A1R5G5B5
// copy of the image and, for sizes that are not powers of two, a second copy
// enlarged to the next powers of two, which the triangle renderers sample.

#include "video/ITexture.h"

namespace ulx::video {

class IImage;

class CSoftwareTexture : public ITexture
{
public:
    // The name is lower-cased; the image is copied, not kept.
    CSoftwareTexture(IImage* image, const char* name, bool renderTarget);
    ~CSoftwareTexture() override;

    CSoftwareTexture(const CSoftwareTexture&) = delete;
    CSoftwareTexture& operator=(const CSoftwareTexture&) = delete;

    // The pixels of the copy at the image's own size; the flag is ignored.
    void* lock(bool readOnly = false) override;
    // Refreshes the power-of-two copy when it is a separate image.
    void unlock() override;
    const core::size2du& requestedSize() const override { return sourceSize; }
    const core::size2du& size() const override;
    EDriverType driverType() const override { return EDT_SOFTWARE; }
    EColorFormat format() const override { return ECF_A1R5G5B5; }
    u32 pitch() const override;
    bool hasMipLevels() const override { return false; }
    void rebuildMipLevels() override {}
    bool isRenderTarget() const override { return renderTarget; }

    // The copy at the image's size (drawn by the 2D operations).
    IImage* image() const { return copy; }
    // The power-of-two copy (sampled by the renderers, drawn into as a target).
    IImage* powerOfTwoImage() const { return powerOfTwoCopy; }

    // The smallest power of two not below the value (1 for 0 and 1).
    static u32 nextPowerOfTwo(u32 value);

private:
    IImage* copy = nullptr;
    IImage* powerOfTwoCopy = nullptr;
    core::size2du sourceSize;
    bool renderTarget;
};

} // namespace ulx::video
