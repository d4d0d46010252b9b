/*
 * Scales a rectangle of a bitmap to the target size by picking one source pixel for each target
 * pixel, without blending. The arguments are checked and the rectangle clipped before the loops,
 * which therefore index the source without further tests. One SChannel per mask then pulls its
 * channel out of the raw pixel and widens it to 8 bits.
 */
#include "platform/window/ulxStretchBitmap.h"

#include <cstring>

namespace ulx::os {

namespace {

struct SChannel
{
    u32 mask = 0;
    s32 shift = 0;
    u32 max = 0;

    explicit SChannel(u32 m) : mask(m)
    {
        if (!m)
            return;
        // Ends only because a zero mask has already returned. For 0x07E0 the shift becomes 5 and
        // max 63.
        while (!((m >> shift) & 1))
            ++shift;
        max = m >> shift;
    }

    u32 widen(u32 pixel, u32 absent) const
    {
        if (!mask)
            return absent;
        const u32 v = (pixel & mask) >> shift;
        // Adding half of max rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. The product
        // is 64-bit because a wide mask would overflow 32 bits.
        return static_cast<u32>((static_cast<u64>(v) * 255u + max / 2) / max);
    }
};

} // namespace

bool stretchBitmapToArgb(const SBitmapDesc& bitmap, const void* pixels, const core::recti& source, u32* target,
                         s32 targetWidth, s32 targetHeight, u32 targetPitchPixels)
{
    const s32 bytesPerPixel = bitmap.bitsPerPixel / 8;
    const s32 width = bitmap.width;
    // This value has no positive counterpart, so negating it below would overflow.
    if (bitmap.height == INT32_MIN)
        return false;
    const s32 height = bitmap.height < 0 ? -bitmap.height : bitmap.height;
    if (!pixels || !target || (bytesPerPixel != 2 && bytesPerPixel != 3 && bytesPerPixel != 4) || width <= 0 ||
        height <= 0 || bitmap.pitch < static_cast<u64>(width) * bytesPerPixel ||
        targetWidth <= 0 || targetHeight <= 0 || targetPitchPixels < static_cast<u32>(targetWidth))
        return false;

    core::recti src = source;
    src.clipTo(core::recti(0, 0, width, height));
    const s32 sw = src.width();
    const s32 sh = src.height();
    if (sw <= 0 || sh <= 0)
        return false;

    const SChannel red(bitmap.redMask), green(bitmap.greenMask), blue(bitmap.blueMask), alpha(bitmap.alphaMask);
    const u8* bytes = static_cast<const u8*>(pixels);
    const bool topDown = bitmap.height < 0;

    for (s32 y = 0; y < targetHeight; ++y) {
        // As y stays below targetHeight, the quotient stays below sh: two rows onto four gives 0,
        // 0, 1, 1.
        const s32 sy = src.UpperLeftCorner.Y + static_cast<s32>(static_cast<s64>(y) * sh / targetHeight);
        // In a bottom-up bitmap of height 4, row 0 of the picture is stored row 3.
        const s32 row = topDown ? sy : height - 1 - sy;
        const u8* line = bytes + static_cast<u64>(row) * bitmap.pitch;
        u32* out = target + static_cast<u64>(y) * targetPitchPixels;
        for (s32 x = 0; x < targetWidth; ++x) {
            const s32 sx = src.UpperLeftCorner.X + static_cast<s32>(static_cast<s64>(x) * sw / targetWidth);
            const u8* p = line + static_cast<u64>(sx) * bytesPerPixel;
            u32 value = 0;
            if (bytesPerPixel == 2)
                value = static_cast<u32>(p[0] | (p[1] << 8));
            else if (bytesPerPixel == 3)
                value = static_cast<u32>(p[0] | (p[1] << 8) | (p[2] << 16));
            else
                std::memcpy(&value, p, 4);
            out[x] = (alpha.widen(value, 255) << 24) | (red.widen(value, 0) << 16) | (green.widen(value, 0) << 8) |
                     blue.widen(value, 0);
        }
    }
    return true;
}

} // namespace ulx::os
