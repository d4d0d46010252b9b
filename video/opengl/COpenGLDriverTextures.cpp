// Texture creation, render-target textures and the shared depth buffers of
// the OpenGL driver.

#include "foundation/os/ulxOs.h"
#include "video/ETextureCreationFlag.h"
#include "video/opengl/COpenGLDriver.h"
#include "video/opengl/COpenGLTexture.h"

namespace ulx::video {

namespace {

// A power of two has one bit set, and v - 1 flips it and all bits below: 64 & 63 is 0, but 96 & 95
// is 64. Zero is excluded explicitly.
bool isPowerOfTwo(u32 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// The largest power of two not above v: 600 gives 512, and 512 stays 512. Both 0 and 1 give 1, so
// a size never becomes zero.
u32 powerOfTwoBelow(u32 v)
{
    if (v < 2)
        return 1;
    u32 p = 1;
    while (p * 2 <= v)
        p *= 2;
    return p;
}

} // namespace

ITexture* COpenGLDriver::createDriverTexture(IImage* image, const char* name)
{
    return new COpenGLTexture(image, name, this);
}

ITexture* COpenGLDriver::addRenderTargetTexture(const core::size2du& size, const char* name)
{
    // Targets are redrawn every frame: software mip levels would be stale.
    const bool mipMaps = textureFlag(ETCF_CREATE_MIP_MAPS);
    setTextureFlag(ETCF_CREATE_MIP_MAPS, false);
    if (!name)
        name = "rt";

    ITexture* result = nullptr;
    if (supportsFeature(22)) {
        auto* target = new COpenGLFBOTexture(size, name, this);
        addTextureToList(target);
        if (ITexture* depth = createDepthTexture(target, true)) {
            static_cast<COpenGLFBODepthTexture*>(depth)->attach(target);
            depth->releaseReference();
        }
        target->releaseReference();
        result = target;
    } else {
        // The back buffer stands in for the target: no larger than the screen.
        core::size2du clamped(size.Width < ScreenSize.Width ? size.Width : ScreenSize.Width,
                              size.Height < ScreenSize.Height ? size.Height : ScreenSize.Height);
        // Tests the requested size, since clamping may have broken the property. A 1024x1024
        // request on an 800x600 screen is clamped to 800x600 and then becomes 512x512.
        if (isPowerOfTwo(size.Width) && isPowerOfTwo(size.Height)) {
            clamped.Width = powerOfTwoBelow(clamped.Width);
            clamped.Height = powerOfTwoBelow(clamped.Height);
        }
        result = addBlankTexture(clamped, name, ECF_A8R8G8B8);
        if (auto* own = dynamic_cast<COpenGLTexture*>(result))
            own->setIsRenderTarget(true);
    }
    // The flag is shared by the whole driver, so the caller's setting is put back.
    setTextureFlag(ETCF_CREATE_MIP_MAPS, mipMaps);
    return result;
}

ITexture* COpenGLDriver::createDepthTexture(ITexture* texture, bool shared)
{
    auto* own = dynamic_cast<COpenGLTexture*>(texture);
    if (!own || !own->isRenderTarget() || !own->isFramebufferTexture())
        return nullptr;
    if (!shared)
        return new COpenGLFBODepthTexture(texture->size(), "depth1", this, false);
    // A shared buffer is reused for any target of exactly the same size. Each call hands the
    // caller one reference, while DepthTextures itself adds none, so an entry must be taken out
    // with removeDepthTexture before its texture dies.
    for (u32 i = 0; i < DepthTextures.size(); ++i)
        if (DepthTextures[i]->size() == texture->size()) {
            DepthTextures[i]->addReference();
            return DepthTextures[i];
        }
    ITexture* depth = new COpenGLFBODepthTexture(texture->size(), "depth1", this, false);
    DepthTextures.append(depth);
    return depth;
}

// Clears pointers by address alone. A stale entry would make setActiveTexture skip a needed bind,
// or setRenderTargetTexture unbind a dead object.
void COpenGLDriver::textureGone(const ITexture* texture)
{
    for (ITexture*& stage : CurrentTexture)
        if (stage == texture)
            stage = nullptr;
    if (BoundRenderTarget == texture)
        BoundRenderTarget = nullptr;
}

void COpenGLDriver::removeDepthTexture(ITexture* texture)
{
    for (u32 i = 0; i < DepthTextures.size(); ++i)
        if (DepthTextures[i] == texture) {
            DepthTextures.erase(i, 1);
            return;
        }
}

} // namespace ulx::video
