#pragma once
// A texture of the Direct3D 9 driver, made from an image in the managed
// pool, with its mip levels box-filtered in software.

#include "platform/d3d9/ID3D9.h"
#include "video/ITexture.h"

namespace ulx::video {

class CD3D9Driver;
class IImage;

class CD3D9Texture : public ITexture
{
public:
    CD3D9Texture(IImage* image, CD3D9Driver* driver, const char* name);
    // A render target of the back buffer's format in the default pool.
    CD3D9Texture(CD3D9Driver* driver, const core::size2du& size, const char* name);
    ~CD3D9Texture() override;

    void* lock(bool readOnly = false) override;
    void unlock() override;
    const core::size2du& requestedSize() const override { return askedSize; }
    const core::size2du& size() const override { return textureSize; }
    EDriverType driverType() const override { return static_cast<EDriverType>(4); }
    EColorFormat format() const override { return colorFormat; }
    u32 pitch() const override { return texturePitch; }
    bool hasMipLevels() const override { return hasMipMaps; }
    void rebuildMipLevels() override;
    bool isRenderTarget() const override { return isRenderTargetFlag; }

    // Level 0's surface of a render target (no reference kept), or null.
    d3d9::IDirect3DSurface9* renderTargetSurface() const;
    // Makes (after a reset: again) the Direct3D texture of a render target.
    bool createRenderTarget();
    // Before a reset: default-pool objects must go.
    void releaseRenderTarget();
    struct SDepthSurface* depthSurface = nullptr;

    d3d9::IDirect3DTexture9* d3dTexture() const { return texture; }

private:
    bool createTexture(IImage* image);
    bool copyImageToTexture(IImage* image);
    bool createMipMaps(u32 level = 1);

    d3d9::IDirect3DTexture9* texture = nullptr;
    d3d9::IDirect3DDevice9* device = nullptr;
    CD3D9Driver* driver;
    core::size2du askedSize;
    core::size2du textureSize;
    u32 texturePitch = 0;
    EColorFormat colorFormat = ECF_A1R5G5B5;
    bool hasMipMaps = false;
    bool isRenderTargetFlag = false;
    d3d9::IDirect3DSurface9* lockSurface = nullptr;
};

} // namespace ulx::video
