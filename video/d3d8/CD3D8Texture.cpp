/*
 * Creates Direct3D 8 textures from images or as render targets, and gives access to their pixels.
 * An image texture gets its size and format first, then its level 0 pixels, and last its mip
 * levels, each filtered from the one above. A render target takes its format from the back buffer
 * and is read through a separate copy surface. Its texture and copy can be released and made again
 * around a device reset while the object itself lives on. A null texture pointer marks failed or
 * released storage, and the methods test for it.
 */
#include "video/d3d8/CD3D8Texture.h"

#include "foundation/os/ulxOs.h"
#include "video/ETextureCreationFlag.h"
#include "video/IImage.h"
#include "video/d3d8/CD3D8Driver.h"

namespace ulx::video {

using namespace d3d9;
using d3d8::IDirect3DSurface8;

namespace {

// Rounds up to a power of two: 300 gives 512, 256 stays 256, and 0 gives 1.
u32 powerOfTwo(u32 v)
{
    u32 p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// The colour format and pitch the driver reports for a Direct3D format.
EColorFormat colourFormatOf(EFormat format, u32 width, u32& pitch)
{
    // The pitch is computed as width times bytes per pixel, without row padding: a width of 256
    // gives 1024, 512 or 768 bytes. Formats with an unused top byte or bit are reported as their
    // alpha counterparts.
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8: pitch = width * 4; return ECF_A8R8G8B8;
    case FMT_R5G6B5: pitch = width * 2; return ECF_R5G6B5;
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5: pitch = width * 2; return ECF_A1R5G5B5;
    case FMT_R8G8B8: pitch = width * 3; return ECF_R8G8B8;
    // The pitch is not written here, so the caller's variable keeps its earlier value.
    default: return ECF_A1R5G5B5;
    }
}

// Reads are clamped to the upper level, so a level one pixel wide or high
// uses its one row or column twice instead of reading past its end.
struct SUpper
{
    const u8* bits;
    // The pitch is in bytes, the width and height in pixels. T must be as large as one pixel of
    // the surface.
    u32 pitch, width, height;
    template <typename T>
    T at(u32 x, u32 y) const
    {
        // With a 4 by 1 upper level, row 1 is asked for and row 0 is read. Neither side may be 0,
        // or the subtraction would wrap.
        x = x < width ? x : width - 1;
        y = y < height ? y : height - 1;
        return reinterpret_cast<const T*>(bits + static_cast<size_t>(y) * pitch)[x];
    }
};

void boxFilter32(const SUpper& up, u8* lower, u32 lowerPitch, u32 width, u32 height)
{
    for (u32 y = 0; y < height; ++y) {
        u32* row = reinterpret_cast<u32*>(lower + static_cast<size_t>(y) * lowerPitch);
        for (u32 x = 0; x < width; ++x) {
            const u32 p[4] = {up.at<u32>(2 * x, 2 * y), up.at<u32>(2 * x + 1, 2 * y), up.at<u32>(2 * x, 2 * y + 1),
                              up.at<u32>(2 * x + 1, 2 * y + 1)};
            u32 out = 0;
            // Each 8-bit channel, alpha included, is summed by itself so that no carry reaches its
            // neighbour. The division drops the remainder: 255, 255, 0 and 0 add up to 510 and
            // give 127.
            for (u32 shift = 0; shift < 32; shift += 8) {
                u32 sum = 0;
                for (u32 v : p)
                    sum += (v >> shift) & 0xff;
                out |= (sum / 4) << shift;
            }
            row[x] = out;
        }
    }
}

// A1R5G5B5: the 5-bit channels averaged as they are; the alpha bit only
// when all four pixels have it.
void boxFilter1555(const SUpper& up, u8* lower, u32 lowerPitch, u32 width, u32 height)
{
    for (u32 y = 0; y < height; ++y) {
        u16* row = reinterpret_cast<u16*>(lower + static_cast<size_t>(y) * lowerPitch);
        for (u32 x = 0; x < width; ++x) {
            const u16 p[4] = {up.at<u16>(2 * x, 2 * y), up.at<u16>(2 * x + 1, 2 * y), up.at<u16>(2 * x, 2 * y + 1),
                              up.at<u16>(2 * x + 1, 2 * y + 1)};
            u32 r = 0, g = 0, b = 0;
            // Starting from the top bit alone, the AND below can leave nothing but that bit, so
            // the colour bits of the pixels do not leak into the result.
            u16 alpha = 0x8000;
            for (u16 v : p) {
                r += (v >> 10) & 0x1f;
                g += (v >> 5) & 0x1f;
                b += v & 0x1f;
                alpha &= v;
            }
            // Channel sums reach at most 124, so a quarter of one fits its 5 bits again: 31, 31,
            // 31 and 0 give 93 / 4 = 23.
            row[x] = static_cast<u16>(alpha | (r / 4) << 10 | (g / 4) << 5 | (b / 4));
        }
    }
}

} // namespace

CD3D8Texture::CD3D8Texture(IImage* image, CD3D8Driver* driver, const char* name)
    : ITexture(name), driver(driver)
{
    device = driver->d3dDevice();
    // The reference is taken before any early return, so the destructor's release matches it even
    // when no texture gets made.
    if (device)
        device->AddRef();
    if (!image || !device)
        return;
    if (!createTexture(image)) {
        os::logMessage("Could not create DIRECT3D8 Texture.", ELL_WARNING);
        return;
    }
    // The mip levels are computed from level 0, so they are built only after its pixels are in
    // place.
    if (copyImageToTexture(image) && driver->textureFlag(ETCF_CREATE_MIP_MAPS)) {
        createMipMaps();
        hasMipMaps = true;
    }
}

CD3D8Texture::CD3D8Texture(CD3D8Driver* driver, const core::size2du& size, const char* name)
    : ITexture(name), driver(driver), askedSize(size), textureSize(size), isRenderTargetFlag(true)
{
    device = driver->d3dDevice();
    if (device)
        device->AddRef();
    // The requested size stays in askedSize, while textureSize is rounded inside this call.
    createRenderTarget();
}

CD3D8Texture::~CD3D8Texture()
{
    // A stage naming this texture would keep a new one at the same address
    // from ever being bound.
    driver->textureGone(this);
    if (texture)
        texture->Release();
    if (lockSurface)
        lockSurface->Release();
    // Released last, after the texture and the surface that were made from this device.
    if (device)
        device->Release();
}

bool CD3D8Texture::createTexture(IImage* image)
{
    askedSize = image->size();
    textureSize = askedSize;
    // Without this feature both sides are rounded up, so an image of 300 by 200 gets a texture of
    // 512 by 256.
    if (!driver->supportsFeature(21)) {
        textureSize.Width = powerOfTwo(askedSize.Width);
        textureSize.Height = powerOfTwo(askedSize.Height);
    }

    EFormat format = FMT_A1R5G5B5;
    // The order decides when several flags are set: speed or 16 bit wins over 32 bit, and that
    // wins over quality. Quality picks 32 bits only for images with 8-bit channels.
    if (driver->textureFlag(ETCF_OPTIMIZED_FOR_SPEED) || driver->textureFlag(ETCF_ALWAYS_16_BIT))
        format = FMT_A1R5G5B5;
    else if (driver->textureFlag(ETCF_ALWAYS_32_BIT))
        format = FMT_A8R8G8B8;
    else if (driver->textureFlag(ETCF_OPTIMIZED_FOR_QUALITY))
        format = image->colorFormat() == ECF_R8G8B8 || image->colorFormat() == ECF_A8R8G8B8 ? FMT_A8R8G8B8 : FMT_A1R5G5B5;
    // Drops alpha but keeps the depth class: the 32-bit format becomes 24-bit, the 16-bit one
    // becomes R5G6B5.
    if (driver->textureFlag(ETCF_NO_ALPHA_CHANNEL))
        format = format == FMT_A8R8G8B8 ? FMT_R8G8B8 : FMT_R5G6B5;

    // Direct3D takes 0 as a request for the full chain down to 1 by 1.
    const u32 levels = driver->textureFlag(ETCF_CREATE_MIP_MAPS) ? 0 : 1;
    Result r = device->CreateTexture(textureSize.Width, textureSize.Height, levels, 0, format, POOL_MANAGED, &texture);
    // A refused 32-bit or 24-bit format is tried once more in 16 bits, with alpha kept or left out
    // as before. A refused 16-bit format has no second try.
    if (failed(r) && (format == FMT_A8R8G8B8 || format == FMT_R8G8B8)) {
        format = format == FMT_A8R8G8B8 ? FMT_A1R5G5B5 : FMT_R5G6B5;
        r = device->CreateTexture(textureSize.Width, textureSize.Height, levels, 0, format, POOL_MANAGED, &texture);
    }
    // Done after the retry, so the reported format is the one last asked for. The pitch is
    // provisional until the first lock supplies the real one.
    colorFormat = colourFormatOf(format, textureSize.Width, texturePitch);
    if (failed(r))
        texture = nullptr;
    return succeeded(r);
}

bool CD3D8Texture::copyImageToTexture(IImage* image)
{
    if (!texture || !image)
        return false;
    SSurfaceDesc desc;
    texture->GetLevelDesc(0, desc);
    textureSize = core::size2du(desc.width, desc.height);
    SLockedRect locked;
    if (failed(texture->LockRect(0, locked, nullptr, 0))) {
        os::logMessage("Could not lock D3D8 Texture.", ELL_ERROR);
        return false;
    }
    // The driver may pad rows, so the locked pitch replaces the computed one before the copy steps
    // from row to row.
    texturePitch = static_cast<u32>(locked.pitch);
    image->copyResized(locked.bits, textureSize.Width, textureSize.Height, colorFormat, texturePitch);
    if (failed(texture->UnlockRect(0))) {
        os::logMessage("Could not unlock D3D8 Texture.", ELL_ERROR);
        return false;
    }
    return true;
}

// `level` must be at least 1. GetSurfaceLevel adds a reference to each surface, so every exit
// releases those obtained so far and unlocks what was locked.
bool CD3D8Texture::filterLevel(u32 level, bool& upperBig)
{
    upperBig = false;
    IDirect3DSurface8* upper = nullptr;
    IDirect3DSurface8* lower = nullptr;
    if (failed(texture->GetSurfaceLevel(level - 1, &upper)) || !upper) {
        os::logMessage("Could not get upper surface level for mip map generation", ELL_WARNING);
        return false;
    }
    if (failed(texture->GetSurfaceLevel(level, &lower)) || !lower) {
        os::logMessage("Could not get lower surface level for mip map generation", ELL_WARNING);
        upper->Release();
        return false;
    }
    SSurfaceDesc upperDesc, lowerDesc;
    upper->GetDesc(upperDesc);
    lower->GetDesc(lowerDesc);
    SLockedRect upperLocked, lowerLocked;
    if (failed(upper->LockRect(upperLocked, nullptr, 0))) {
        os::logMessage("Could not lock upper texture for mip map generation", ELL_WARNING);
        upper->Release();
        lower->Release();
        return false;
    }
    if (failed(lower->LockRect(lowerLocked, nullptr, 0))) {
        os::logMessage("Could not lock lower texture for mip map generation", ELL_WARNING);
        upper->UnlockRect();
        upper->Release();
        lower->Release();
        return false;
    }
    const SUpper up{static_cast<const u8*>(upperLocked.bits), static_cast<u32>(upperLocked.pitch), upperDesc.width,
                    upperDesc.height};
    u8* low = static_cast<u8*>(lowerLocked.bits);
    const u32 lowPitch = static_cast<u32>(lowerLocked.pitch);
    bool filtered = false;
    // Both filters read and write with one pixel type, so the two levels must share a format.
    if (upperDesc.format != lowerDesc.format) {
        os::logMessage("Cannot copy mip maps with different formats.", ELL_WARNING);
    } else if (upperDesc.format == FMT_A8R8G8B8) {
        boxFilter32(up, low, lowPitch, lowerDesc.width, lowerDesc.height);
        filtered = true;
    } else if (upperDesc.format == FMT_A1R5G5B5) {
        boxFilter1555(up, low, lowPitch, lowerDesc.width, lowerDesc.height);
        filtered = true;
    } else {
        os::logMessage("Unsupported mipmap format, cannot copy.", ELL_WARNING);
    }
    // Both unlocks run: a level left locked would refuse every later Reset
    // and Present.
    const bool upperUnlocked = succeeded(upper->UnlockRect());
    const bool lowerUnlocked = succeeded(lower->UnlockRect());
    upper->Release();
    lower->Release();
    // Taken from the upper level: 4 by 4 gives true, while 8 by 2 gives false because one side is
    // already down to 2.
    upperBig = upperDesc.width > 2 && upperDesc.height > 2;
    return filtered && upperUnlocked && lowerUnlocked;
}

void CD3D8Texture::createMipMaps()
{
    if (!texture)
        return;
    const u32 levels = texture->GetLevelCount();
    // The first step always runs; the walk goes on while the upper level is
    // more than 2 pixels in both directions.
    u32 level = 1;
    bool upperBig = false;
    // For 8 by 8 with four levels, this loop fills 1, 2 and 3. For 16 by 2 with five levels it
    // stops after level 1, and the second loop fills 2 to 4.
    while (level < levels) {
        // The next level would be built from this one, so a failure ends the whole job.
        if (!filterLevel(level, upperBig))
            return;
        ++level;
        if (!upperBig)
            break;
    }
    // Levels the walk did not reach get the same filter, so nothing
    // undefined is ever sampled.
    for (; level < levels; ++level)
        if (!filterLevel(level, upperBig))
            return;
}

void CD3D8Texture::rebuildMipLevels()
{
    // Starts again from the present level 0 pixels. Render targets never set this flag, so the
    // call does nothing for them.
    if (hasMipMaps)
        createMipMaps();
}

bool CD3D8Texture::createRenderTarget()
{
    if (!device)
        return false;
    // Rounding an already rounded size changes nothing, so a second call after a reset keeps the
    // same dimensions.
    textureSize = core::size2du(powerOfTwo(textureSize.Width), powerOfTwo(textureSize.Height));
    IDirect3DSurface8* backBuffer = nullptr;
    if (failed(device->GetBackBuffer(0, BACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer) {
        os::logMessage("Could not create RenderTarget texture: could not get BackBuffer.", ELL_WARNING);
        return false;
    }
    SSurfaceDesc desc;
    backBuffer->GetDesc(desc);
    // GetBackBuffer added a reference. A back buffer reference still held would make a device
    // reset fail.
    backBuffer->Release();
    // A back buffer without alpha still gives a target with an alpha channel. Other formats are
    // taken over unchanged.
    const EFormat format = desc.format == FMT_X8R8G8B8 ? FMT_A8R8G8B8 : desc.format;
    colorFormat = colourFormatOf(format, textureSize.Width, texturePitch);
    // One level only. Direct3D accepts render targets in the default pool alone, which is why they
    // must be released before a reset.
    if (failed(device->CreateTexture(textureSize.Width, textureSize.Height, 1, USAGE_RENDERTARGET, format,
                                     POOL_DEFAULT, &texture))) {
        texture = nullptr;
        os::logMessage("Could not create render target texture", ELL_INFORMATION);
        return false;
    }
    return true;
}

void CD3D8Texture::releaseRenderTarget()
{
    if (texture)
        texture->Release();
    // Cleared pointers keep the destructor from releasing twice and make lock() return null until
    // the target is made again.
    texture = nullptr;
    if (lockSurface)
        lockSurface->Release();
    lockSurface = nullptr;
}

IDirect3DSurface8* CD3D8Texture::renderTargetSurface() const
{
    // Null for ordinary textures too. Callers must not release the result or use it after the
    // texture is gone.
    if (!isRenderTargetFlag || !texture)
        return nullptr;
    IDirect3DSurface8* surface = nullptr;
    if (failed(texture->GetSurfaceLevel(0, &surface)) || !surface)
        return nullptr;
    // The texture keeps its level alive.
    surface->Release();
    return surface;
}

void* CD3D8Texture::lock(bool readOnly)
{
    if (!texture)
        return nullptr;
    if (isRenderTargetFlag) {
        // A copy of level 0 in an image surface, made once.
        SSurfaceDesc desc;
        texture->GetLevelDesc(0, desc);
        // The surface is created at the first lock and kept for later ones, until
        // releaseRenderTarget() or the destructor drops it.
        if (!lockSurface && failed(device->CreateImageSurface(desc.width, desc.height, desc.format, &lockSurface))) {
            lockSurface = nullptr;
            os::logMessage("Could not lock DIRECT3D8 Texture.", ELL_ERROR);
            return nullptr;
        }
        IDirect3DSurface8* level = renderTargetSurface();
        SLockedRect locked;
        // The whole level is copied again on each lock, so the caller sees the present contents.
        // The tests run in order: without a level there is no copy, and without a copy no lock.
        if (!level || failed(device->CopyRects(level, nullptr, 0, lockSurface, nullptr))
            || failed(lockSurface->LockRect(locked, nullptr, readOnly ? LOCK_READONLY : LOCK_NONE))) {
            os::logMessage("Could not lock DIRECT3D8 Texture.", ELL_ERROR);
            return nullptr;
        }
        return locked.bits;
    }
    SLockedRect locked;
    // Managed textures can be locked directly. Level 0 stays locked until unlock() is called.
    if (failed(texture->LockRect(0, locked, nullptr, readOnly ? LOCK_READONLY : LOCK_NONE))) {
        os::logMessage("Could not lock DIRECT3D8 Texture.", ELL_ERROR);
        return nullptr;
    }
    return locked.bits;
}

void CD3D8Texture::unlock()
{
    // Must mirror the choice made in lock(): a render target had its copy locked, not the texture.
    // Nothing is copied back, so what was written there does not reach the target.
    if (isRenderTargetFlag) {
        if (lockSurface)
            lockSurface->UnlockRect();
    } else if (texture) {
        texture->UnlockRect(0);
    }
}

} // namespace ulx::video
