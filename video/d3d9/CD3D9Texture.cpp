/*
 * Keeps one Direct3D 9 texture in one of two forms. An image texture is created in the managed
 * pool, filled by locking level 0 and, when mip maps are asked for, given its smaller levels by
 * averaging two by two pixels on the CPU. A render target lives in the default pool, so it has to
 * be released before a device reset and created again afterwards, and reading it goes through a
 * copy in system memory. A failed creation leaves the texture pointer null, which the later
 * methods test before using it.
 */
#include "video/d3d9/CD3D9Texture.h"

#include "foundation/os/ulxOs.h"
#include "video/ETextureCreationFlag.h"
#include "video/IImage.h"
#include "video/d3d9/CD3D9Driver.h"

namespace ulx::video {

using namespace d3d9;

namespace {

// Smallest power of two that is not below v: 300 gives 512, 256 stays 256, and 0 gives 1.
u32 powerOfTwo(u32 v)
{
    u32 p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Reads are clamped to the upper level, so a level one pixel wide or high
// uses its one row or column twice instead of reading past its end.
struct SUpper
{
    const u8* bits;
    u32 pitch, width, height;
    template <typename T>
    T at(u32 x, u32 y) const
    {
        x = x < width ? x : width - 1;
        y = y < height ? y : height - 1;
        // The pitch counts bytes, so the row offset is added to the byte pointer before the cast,
        // and only x is scaled by the pixel size.
        return reinterpret_cast<const T*>(bits + static_cast<size_t>(y) * pitch)[x];
    }
};

// Averages each two by two block of the upper level into one pixel. It treats a pixel as four
// independent bytes, so the order of the channels does not matter.
void boxFilter32(const SUpper& up, u8* lower, u32 lowerPitch, u32 width, u32 height)
{
    for (u32 y = 0; y < height; ++y) {
        u32* row = reinterpret_cast<u32*>(lower + static_cast<size_t>(y) * lowerPitch);
        for (u32 x = 0; x < width; ++x) {
            const u32 p[4] = {up.at<u32>(2 * x, 2 * y), up.at<u32>(2 * x + 1, 2 * y), up.at<u32>(2 * x, 2 * y + 1),
                              up.at<u32>(2 * x + 1, 2 * y + 1)};
            u32 out = 0;
            for (u32 shift = 0; shift < 32; shift += 8) {
                u32 sum = 0;
                for (u32 v : p)
                    sum += (v >> shift) & 0xff;
                // The division truncates: bytes 255, 255, 0 and 1 add up to 511 and give 127. The
                // result never exceeds 255, so it cannot spill into the next channel.
                out |= (sum / 4) << shift;
            }
            row[x] = out;
        }
    }
}

// The 16-bit version of the same filter. Channels do not fall on byte borders here, so each is
// unpacked to an 8-bit scale, averaged and packed again. The flag selects the 5-6-5 layout;
// otherwise it is 1-5-5-5 with alpha in the top bit.
void boxFilter16(const SUpper& up, u8* lower, u32 lowerPitch, u32 width, u32 height, bool r5g6b5)
{
    for (u32 y = 0; y < height; ++y) {
        u16* row = reinterpret_cast<u16*>(lower + static_cast<size_t>(y) * lowerPitch);
        for (u32 x = 0; x < width; ++x) {
            const u16 p[4] = {up.at<u16>(2 * x, 2 * y), up.at<u16>(2 * x + 1, 2 * y), up.at<u16>(2 * x, 2 * y + 1),
                              up.at<u16>(2 * x + 1, 2 * y + 1)};
            u32 a = 0, r = 0, g = 0, b = 0;
            for (u16 v : p) {
                if (r5g6b5) {
                    r += ((v >> 11) & 0x1f) << 3;
                    g += ((v >> 5) & 0x3f) << 2;
                    b += (v & 0x1f) << 3;
                    a += 255;
                } else {
                    r += ((v >> 10) & 0x1f) << 3;
                    g += ((v >> 5) & 0x1f) << 3;
                    b += (v & 0x1f) << 3;
                    // One alpha bit counts as 0 or 255, which turns the average into a vote. Two
                    // opaque pixels of four give 510 / 4 = 127, whose bit 0x80 is clear, so the
                    // result is transparent; three give 191 and stay opaque.
                    a += (v & 0x8000) ? 255 : 0;
                }
            }
            a /= 4;
            r /= 4;
            g /= 4;
            b /= 4;
            if (r5g6b5)
                row[x] = static_cast<u16>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
            else
                row[x] = static_cast<u16>((a & 0x80) << 8 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        }
    }
}

} // namespace

CD3D9Texture::CD3D9Texture(IImage* image, CD3D9Driver* driver, const char* name)
    : ITexture(name), driver(driver)
{
    // The texture holds its own reference to the device, given back in the destructor. The driver
    // is kept as a plain pointer and is still called in the destructor, so it must outlive the
    // texture.
    device = driver->d3dDevice();
    if (device)
        device->AddRef();
    if (!image || !device)
        return;
    if (!createTexture(image)) {
        os::logMessage("Could not create DIRECT3D9 Texture.", ELL_WARNING);
        return;
    }
    // Mip levels are computed from level 0, so they are built only once the image has been copied
    // there.
    if (copyImageToTexture(image) && driver->textureFlag(ETCF_CREATE_MIP_MAPS)) {
        createMipMaps();
        hasMipMaps = true;
    }
}

// The requested size is kept as given, while the texture size may be rounded up during creation.
CD3D9Texture::CD3D9Texture(CD3D9Driver* driver, const core::size2du& size, const char* name)
    : ITexture(name), driver(driver), askedSize(size), textureSize(size), isRenderTargetFlag(true)
{
    device = driver->d3dDevice();
    if (device)
        device->AddRef();
    createRenderTarget();
}

CD3D9Texture::~CD3D9Texture()
{
    // A stage naming this texture would keep a new one at the same address
    // from ever being bound.
    driver->textureGone(this);
    if (texture)
        texture->Release();
    if (lockSurface)
        lockSurface->Release();
    driver->releaseDepthSurface(depthSurface);
    // The device reference goes last, after the objects that were made from the device.
    if (device)
        device->Release();
}

bool CD3D9Texture::createTexture(IImage* image)
{
    askedSize = image->size();
    textureSize = askedSize;
    // Without feature 21 both sides are rounded up separately, so a 300 by 200 image gets a 512 by
    // 256 texture. The image is later stretched to fill it.
    if (!driver->supportsFeature(21)) {
        textureSize.Width = powerOfTwo(askedSize.Width);
        textureSize.Height = powerOfTwo(askedSize.Height);
    }

    EFormat format = FMT_A1R5G5B5;
    // The flags are tested in order of precedence: speed or 16 bits wins over 32 bits, which wins
    // over quality. Only the quality case looks at the image's own format. With none set, the
    // 16-bit default above stays.
    if (driver->textureFlag(ETCF_OPTIMIZED_FOR_SPEED) || driver->textureFlag(ETCF_ALWAYS_16_BIT))
        format = FMT_A1R5G5B5;
    else if (driver->textureFlag(ETCF_ALWAYS_32_BIT))
        format = FMT_A8R8G8B8;
    else if (driver->textureFlag(ETCF_OPTIMIZED_FOR_QUALITY))
        format = image->colorFormat() == ECF_R8G8B8 || image->colorFormat() == ECF_A8R8G8B8 ? FMT_A8R8G8B8 : FMT_A1R5G5B5;
    // Dropping alpha keeps the colour depth chosen so far, so a 32-bit choice becomes R8G8B8 and a
    // 16-bit one R5G6B5.
    if (driver->textureFlag(ETCF_NO_ALPHA_CHANNEL))
        format = format == FMT_A8R8G8B8 ? FMT_R8G8B8 : FMT_R5G6B5;

    // Zero levels asks Direct3D for the whole chain down to one by one; 1 creates level 0 alone.
    const u32 levels = driver->textureFlag(ETCF_CREATE_MIP_MAPS) ? 0 : 1;
    Result r = device->CreateTexture(textureSize.Width, textureSize.Height, levels, 0, format, POOL_MANAGED, &texture);
    // A refused 8-bit-per-channel format is tried once more in 16 bits, with alpha kept or left
    // out as before.
    if (failed(r) && (format == FMT_A8R8G8B8 || format == FMT_R8G8B8)) {
        format = format == FMT_A8R8G8B8 ? FMT_A1R5G5B5 : FMT_R5G6B5;
        r = device->CreateTexture(textureSize.Width, textureSize.Height, levels, 0, format, POOL_MANAGED, &texture);
    }
    // Taken after the retry, because the image copy converts its pixels to this format and the mip
    // filter picks its 16-bit layout by it.
    colorFormat = d3dFormatToColorFormat(format);
    if (failed(r))
        texture = nullptr;
    return succeeded(r);
}

bool CD3D9Texture::copyImageToTexture(IImage* image)
{
    if (!texture || !image)
        return false;
    SSurfaceDesc desc;
    texture->GetLevelDesc(0, desc);
    // The size is read back from the level itself, so the copy below fills exactly what was
    // created.
    textureSize = core::size2du(desc.width, desc.height);
    SLockedRect locked;
    if (failed(texture->LockRect(0, locked, nullptr, 0))) {
        os::logMessageWithHint("Texture data not copied", "Could not LockRect D3D9 Texture.", ELL_ERROR);
        return false;
    }
    // The pitch comes from the lock because rows may be padded beyond width times pixel size.
    texturePitch = static_cast<u32>(locked.pitch);
    image->copyResized(locked.bits, textureSize.Width, textureSize.Height, colorFormat, texturePitch);
    if (failed(texture->UnlockRect(0))) {
        os::logMessageWithHint("Texture data not copied", "Could not UnlockRect D3D9 Texture.", ELL_ERROR);
        return false;
    }
    return true;
}

// Fills `level` from the one above it, then goes on downwards with each result as the next source.
// An 8 by 8 texture gets 4 by 4, 2 by 2 and 1 by 1 in three passes.
bool CD3D9Texture::createMipMaps(u32 level)
{
    if (level == 0)
        return true;
    while (texture) {
        IDirect3DSurface9* upper = nullptr;
        IDirect3DSurface9* lower = nullptr;
        // GetSurfaceLevel adds a reference to each surface, so every way out of the loop below has
        // to release what it got so far.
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
        const SUpper up{static_cast<const u8*>(upperLocked.bits), static_cast<u32>(upperLocked.pitch),
                        upperDesc.width, upperDesc.height};
        u8* low = static_cast<u8*>(lowerLocked.bits);
        const u32 lowPitch = static_cast<u32>(lowerLocked.pitch);
        // A format that cannot be filtered only logs a warning and leaves the lower level
        // unwritten; the unlocks and releases below still run.
        if (upperDesc.format != lowerDesc.format)
            os::logMessage("Cannot copy mip maps with different formats.", ELL_WARNING);
        else if (upperDesc.format == FMT_A8R8G8B8)
            boxFilter32(up, low, lowPitch, lowerDesc.width, lowerDesc.height);
        else if (upperDesc.format == FMT_R5G6B5 || upperDesc.format == FMT_A1R5G5B5)
            boxFilter16(up, low, lowPitch, lowerDesc.width, lowerDesc.height, colorFormat == ECF_R5G6B5);
        else
            os::logMessage("Unsupported mipmap format, cannot copy.", ELL_WARNING);
        // Both unlocks run: a level left locked would refuse every later
        // Reset and Present.
        const bool upperUnlocked = succeeded(upper->UnlockRect());
        const bool lowerUnlocked = succeeded(lower->UnlockRect());
        const bool ok = upperUnlocked && lowerUnlocked;
        upper->Release();
        lower->Release();
        // The pass is the last one when both upper sides are below 4, since the level just written
        // is then one by one. A 4 by 1 upper level still goes on, as its lower level is 2 by 1.
        if (!ok || !(upperDesc.width > 3 || upperDesc.height >= 4))
            return ok;
        ++level;
    }
    return false;
}

// For use after level 0 has been changed through lock. Call unlock first, because the filter locks
// level 0 itself.
void CD3D9Texture::rebuildMipLevels()
{
    if (hasMipMaps)
        createMipMaps();
}

// Overwrites the texture pointer without releasing it, so releaseRenderTarget must come first when
// a texture exists. Repeating the call after a reset keeps the size, as rounding a power of two
// changes nothing.
bool CD3D9Texture::createRenderTarget()
{
    if (!device)
        return false;
    if (!driver->supportsFeature(21)) {
        const core::size2du rounded(powerOfTwo(textureSize.Width), powerOfTwo(textureSize.Height));
        if (rounded != textureSize)
            os::logMessage("RenderTarget size has to be a power of two", ELL_INFORMATION);
        textureSize = rounded;
    }
    colorFormat = driver->backBufferFormat();
    const EFormat format = driver->backBufferD3DFormat();
    texturePitch = textureSize.Width * formatBytesPerPixel(format);
    // Direct3D accepts render target usage only in the default pool, whose contents and objects do
    // not survive a reset.
    const Result r = device->CreateTexture(textureSize.Width, textureSize.Height, 1, USAGE_RENDERTARGET, format,
                                           POOL_DEFAULT, &texture);
    if (failed(r)) {
        texture = nullptr;
        if (r == RES_INVALIDCALL)
            os::logMessageWithHint("Could not create render target texture", "Invalid Call", ELL_INFORMATION);
        else if (r == RES_OUTOFVIDEOMEMORY)
            os::logMessageWithHint("Could not create render target texture", "Out of Video Memory",
                                   ELL_INFORMATION);
        else if (r == RES_OUTOFMEMORY)
            os::logMessageWithHint("Could not create render target texture", "Out of Memory", ELL_INFORMATION);
        else
            os::logMessage("Could not create render target texture", ELL_INFORMATION);
        return false;
    }
    return true;
}

// Both pointers are cleared so that a second call does nothing and lock makes a new copy surface
// when next needed. The sizes stay for the next createRenderTarget.
void CD3D9Texture::releaseRenderTarget()
{
    if (texture)
        texture->Release();
    texture = nullptr;
    if (lockSurface)
        lockSurface->Release();
    lockSurface = nullptr;
}

// The returned pointer is valid only while the texture exists, so it must not be held across
// releaseRenderTarget.
IDirect3DSurface9* CD3D9Texture::renderTargetSurface() const
{
    if (!isRenderTargetFlag || !texture)
        return nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (failed(texture->GetSurfaceLevel(0, &surface)) || !surface)
        return nullptr;
    // The texture keeps its level alive.
    surface->Release();
    return surface;
}

// Returns the first pixel of level 0, or null on failure. For a render target that is a copy: what
// is written there is not carried back to the texture by unlock.
void* CD3D9Texture::lock(bool readOnly)
{
    if (!texture)
        return nullptr;
    if (isRenderTargetFlag) {
        SSurfaceDesc desc;
        texture->GetLevelDesc(0, desc);
        // The copy surface is made on the first lock and reused later. It takes its size and
        // format from level 0 because GetRenderTargetData requires both to match.
        if (!lockSurface
            && failed(device->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, POOL_SYSTEMMEM,
                                                          &lockSurface))) {
            lockSurface = nullptr;
            os::logMessageWithHint("Could not lock DIRECT3D9 Texture", "Offscreen surface creation failed.",
                                   ELL_ERROR);
            return nullptr;
        }
        IDirect3DSurface9* level = nullptr;
        if (failed(texture->GetSurfaceLevel(0, &level)) || !level) {
            os::logMessageWithHint("Could not lock DIRECT3D9 Texture", "Could not get surface.", ELL_ERROR);
            return nullptr;
        }
        const Result copied = device->GetRenderTargetData(level, lockSurface);
        // Released before the result is checked, so that success and failure both give the
        // reference back.
        level->Release();
        if (failed(copied)) {
            os::logMessageWithHint("Could not lock DIRECT3D9 Texture", "Data copy failed.", ELL_ERROR);
            return nullptr;
        }
        SLockedRect locked;
        if (failed(lockSurface->LockRect(locked, nullptr, readOnly ? LOCK_READONLY : LOCK_NONE))) {
            os::logMessageWithHint("Could not lock DIRECT3D9 Texture", "LockRect failed.", ELL_ERROR);
            return nullptr;
        }
        return locked.bits;
    }
    SLockedRect locked;
    if (failed(texture->LockRect(0, locked, nullptr, readOnly ? LOCK_READONLY : LOCK_NONE))) {
        os::logMessage("Could not lock DIRECT3D9 Texture.", ELL_ERROR);
        return nullptr;
    }
    return locked.bits;
}

// Unlocks the same object that lock locked: the system memory copy for a render target, level 0
// otherwise.
void CD3D9Texture::unlock()
{
    if (isRenderTargetFlag) {
        if (lockSurface)
            lockSurface->UnlockRect();
    } else if (texture) {
        texture->UnlockRect(0);
    }
}

} // namespace ulx::video
