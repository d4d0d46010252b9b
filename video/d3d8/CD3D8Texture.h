#pragma once
// A texture of the Direct3D 8 driver, made from an image in the managed
// pool, with its mip levels box-filtered in software. Render targets use the
// device's own depth buffer.

#include "platform/d3d8/ID3D8.h"
#include "video/ITexture.h"

namespace ulx::video {

class CD3D8Driver;
class IImage;

class CD3D8Texture : public ITexture
{
public:
    CD3D8Texture(IImage* image, CD3D8Driver* driver, const char* name);
    // A render target of the back buffer's format in the default pool.
    CD3D8Texture(CD3D8Driver* driver, const core::size2du& size, const char* name);
    ~CD3D8Texture() override;

    void* lock(bool readOnly = false) override;
    void unlock() override;
    const core::size2du& requestedSize() const override { return askedSize; }
    const core::size2du& size() const override { return textureSize; }
    EDriverType driverType() const override { return static_cast<EDriverType>(3); }
    EColorFormat format() const override { return colorFormat; }
    u32 pitch() const override { return texturePitch; }
    bool hasMipLevels() const override { return hasMipMaps; }
    void rebuildMipLevels() override;
    bool isRenderTarget() const override { return isRenderTargetFlag; }

    // Level 0's surface of a render target (no reference kept), or null.
    d3d8::IDirect3DSurface8* renderTargetSurface() const;
    // Makes (after a reset: again) the Direct3D texture of a render target.
    bool createRenderTarget();
    // Before a reset: default-pool objects must go.
    void releaseRenderTarget();

    d3d8::IDirect3DTexture8* d3dTexture() const { return texture; }

private:
    bool createTexture(IImage* image);
    bool copyImageToTexture(IImage* image);
    void createMipMaps();
    // Filters `level` from the one above; false when the walk must end.
    bool filterLevel(u32 level, bool& upperBig);

    d3d8::IDirect3DTexture8* texture = nullptr;
    d3d8::IDirect3DDevice8* device = nullptr;
    CD3D8Driver* driver;
    core::size2du askedSize;
    core::size2du textureSize;
    u32 texturePitch = 0;
    EColorFormat colorFormat = ECF_A1R5G5B5;
    bool hasMipMaps = false;
    bool isRenderTargetFlag = false;
    d3d8::IDirect3DSurface8* lockSurface = nullptr;
};

} // namespace ulx::video
