/*
 * Keeps a block of pixels in a 16-, 24- or 32-bit colour format, draws into it and copies it to
 * other images or raw memory. The constructors settle format, size and pitch in initFormat first,
 * then allocate or adopt the block; a size that is too large or a failed allocation leaves a 0 x 0
 * image, which the later bounds checks reject. Copies, blends and rectangle fills go through blit,
 * which clips, locks the images and hands the remaining rectangle to a row kernel. Lines, single
 * pixels and scaling read or write the block directly.
 */
#include "video/CImage.h"

#include "foundation/os/ulxOs.h"
#include "video/BlitKernels.h"
#include "video/ColorConversion.h"
#include "video/PixelAccess.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace ulx::video {

using namespace pixel;

// The new pixels are not initialised, so write them, for example with fill, before reading any.
CImage::CImage(EColorFormat format, const core::size2du& size)
{
    initFormat(format, size);
    allocatePixels(false);
}

// Foreign memory is used in place and must hold tightly packed rows for the whole size. With
// deleteMemory set the destructor frees it with delete[], so it must come from a matching array
// new. Otherwise the data is copied, and null data gives a zeroed image.
CImage::CImage(EColorFormat format, const core::size2du& size, void* data, bool useForeignMemory, bool deleteMemory)
{
    initFormat(format, size);
    if (useForeignMemory) {
        pixels = static_cast<u8*>(data);
        deletePixels = deleteMemory;
        return;
    }
    // A copy is ours whatever the flag says; keeping it would only leak it.
    if (allocatePixels(data == nullptr) && data)
        std::memcpy(pixels, data, dataSizeInBytes());
}

// Converts through blit, so source may have another format. The block is zeroed first because blit
// may write nothing, as when no kernel exists for the pair of formats. A null source gives an
// empty image.
CImage::CImage(EColorFormat format, IImage* source)
{
    initFormat(format, source ? source->size() : core::size2du());
    if (!source)
        return;
    if (allocatePixels(true))
        blit(EBO_COPY, this, nullptr, nullptr, source, nullptr, 0);
}

// Cuts a region out of source in the source's own format. Parts of the region outside the source
// stay 0: with position.X = -2 and width 8, source columns 0 to 5 land in columns 2 to 7.
CImage::CImage(IImage* source, const core::position2di& position, const core::size2du& size)
{
    initFormat(source ? source->colorFormat() : ECF_A8R8G8B8, source ? size : core::size2du());
    if (!source)
        return;
    if (!allocatePixels(true))
        return;
    // Uses imageSize, not size, since initFormat may have reset it. The sum is taken in 64 bits
    // and only its upper end needs clamping, as adding an unsigned extent cannot go below
    // position.
    const s64 x1 = static_cast<s64>(position.X) + imageSize.Width;
    const s64 y1 = static_cast<s64>(position.Y) + imageSize.Height;
    const auto clampInt = [](s64 v) { return static_cast<s32>(v > INT32_MAX ? INT32_MAX : v); };
    const core::recti region(position.X, position.Y, clampInt(x1), clampInt(y1));
    blit(EBO_COPY, this, nullptr, nullptr, source, &region, 0);
}

// Adopted memory that the caller kept ownership of is left alone.
CImage::~CImage()
{
    if (deletePixels)
        delete[] pixels;
}

// Must run before allocatePixels, which takes its byte count from the size and pitch set here.
// Formats without alpha keep an alpha mask of 0.
void CImage::initFormat(EColorFormat newFormat, const core::size2du& size)
{
    format = newFormat;
    imageSize = size;
    bitsPerPixelValue = bitsPerPixelOf(newFormat);
    bytesPerPixelValue = bitsPerPixelValue / 8;
    redMaskValue = greenMaskValue = blueMaskValue = alphaMaskValue = 0;
    switch (newFormat) {
    case ECF_A1R5G5B5:
        alphaMaskValue = 0x8000;
        redMaskValue = 0x7c00;
        greenMaskValue = 0x03e0;
        blueMaskValue = 0x001f;
        break;
    case ECF_R5G6B5:
        redMaskValue = 0xf800;
        greenMaskValue = 0x07e0;
        blueMaskValue = 0x001f;
        break;
    case ECF_R8G8B8:
        redMaskValue = 0xff0000;
        greenMaskValue = 0x00ff00;
        blueMaskValue = 0x0000ff;
        break;
    case ECF_A8R8G8B8:
        alphaMaskValue = 0xff000000;
        redMaskValue = 0xff0000;
        greenMaskValue = 0x00ff00;
        blueMaskValue = 0x0000ff;
        break;
    }
    const u64 rowBytes = static_cast<u64>(size.Width) * bytesPerPixelValue;
    const u64 total = rowBytes * size.Height;
    if (total > 0xffffffffu) {
        // Sizes from files reach here: a size whose byte count does not fit
        // the 32-bit data size must not wrap into a small allocation.
        os::logMessage("Image too large", ELL_ERROR);
        imageSize = core::size2du();
        pitchValue = 0;
        return;
    }
    // Rows are packed without padding: a 24-bit image 3 pixels wide has a pitch of 9, so rows need
    // not start on a 4-byte border.
    pitchValue = static_cast<u32>(rowBytes);
}

// Returns true only when there is a block to write to, so callers skip their copy for an empty
// image as well as after a failed allocation.
bool CImage::allocatePixels(bool zeroed)
{
    deletePixels = true;
    const u32 bytes = dataSizeInBytes();
    if (bytes == 0)
        return false;
    pixels = zeroed ? new (std::nothrow) u8[bytes]() : new (std::nothrow) u8[bytes];
    if (!pixels) {
        os::logMessage("Could not allocate image pixels", ELL_ERROR);
        // With the size at 0 x 0, getPixel and putPixel turn down every coordinate instead of
        // reaching a null block.
        imageSize = core::size2du();
        pitchValue = 0;
        return false;
    }
    return true;
}

// A position outside the image gives colour 0 rather than an error; copyScaledTo relies on this
// where its blocks hang over the right or bottom edge.
SColor CImage::getPixel(u32 x, u32 y) const
{
    if (x >= imageSize.Width || y >= imageSize.Height || !pixels)
        return SColor(0);
    // The factors are widened before multiplying so that the offset is computed in size_t, not in
    // 32 bits.
    const u8* p = pixels + static_cast<size_t>(y) * pitchValue + static_cast<size_t>(x) * bytesPerPixelValue;
    switch (format) {
    case ECF_A1R5G5B5:
        return colorA1R5G5B5ToA8R8G8B8(load16(p));
    case ECF_R5G6B5:
        return colorR5G6B5ToA8R8G8B8(load16(p));
    case ECF_R8G8B8:
        // The format stores no alpha, so the pixel is reported as opaque.
        return 0xff000000u | loadRGB(p);
    case ECF_A8R8G8B8:
        return load32(p);
    }
    return SColor(0);
}

// Writes outside the image are dropped silently. The colour is reduced to the image's format, so
// reading it back may give a different value.
void CImage::putPixel(u32 x, u32 y, const SColor& color)
{
    if (x >= imageSize.Width || y >= imageSize.Height || !pixels)
        return;
    u8* p = pixels + static_cast<size_t>(y) * pitchValue + static_cast<size_t>(x) * bytesPerPixelValue;
    switch (format) {
    case ECF_A1R5G5B5:
        store16(p, colorA8R8G8B8ToA1R5G5B5(color.color));
        break;
    case ECF_R5G6B5:
        store16(p, colorA8R8G8B8ToR5G6B5(color.color));
        break;
    case ECF_R8G8B8:
        storeRGB(p, color.color);
        break;
    case ECF_A8R8G8B8:
        store32(p, color.color);
        break;
    }
}

void CImage::fill(const SColor& color)
{
    u32 value = 0;
    switch (format) {
    case ECF_A1R5G5B5:
        value = colorA8R8G8B8ToA1R5G5B5(color.color);
        // Two equal pixels share one 32-bit word, so 0x7c00 becomes 0x7c007c00 and each word
        // written sets two pixels.
        value |= value << 16;
        break;
    case ECF_R5G6B5:
        value = colorA8R8G8B8ToR5G6B5(color.color);
        value |= value << 16;
        break;
    case ECF_A8R8G8B8:
        value = color.color;
        break;
    default:
        return;
    }
    if (!pixels)
        return;
    // Filling the block as one run works because rows have no padding. A 3 x 1 image of 16 bits
    // has 6 bytes: one word, then the last pixel at offset 4.
    const u32 bytes = dataSizeInBytes();
    const u32 words = bytes / 4;
    fillWords(pixels, value, words);
    // A 16-bit image with an odd pixel count ends in half a word.
    if (bytes & 2)
        store16(pixels + static_cast<size_t>(words) * 4, static_cast<u16>(value));
}

// Equal sizes take the blit path, which needs no scaling. Otherwise the locked memory goes to the
// raw overload, which returns at once on a null pointer, so unlock still follows each lock.
void CImage::copyResized(IImage* target)
{
    if (!target)
        return;
    if (target->size() == imageSize) {
        copyTo(target, core::position2di(0, 0));
        return;
    }
    void* data = target->lock();
    copyResized(data, target->size().Width, target->size().Height, target->colorFormat(), target->pitch());
    target->unlock();
}

// Picks the nearest source pixel without filtering and converts it to targetFormat. A targetPitch
// of 0 means packed rows; the target block must hold targetPitch times height bytes.
void CImage::copyResized(void* target, u32 width, u32 height, EColorFormat targetFormat, u32 targetPitch)
{
    const u32 targetBytes = bytesPerPixelOf(targetFormat);
    if (!target || width == 0 || height == 0 || targetBytes == 0 || !pixels)
        return;
    const u64 rowBytes64 = static_cast<u64>(width) * targetBytes;
    // A row of more than 32 bits is cut short by this cast, and the check below then refuses it.
    if (targetPitch == 0)
        targetPitch = static_cast<u32>(rowBytes64);
    // A pitch shorter than a row would write past the caller's block.
    if (rowBytes64 > targetPitch)
        return;
    const size_t rowBytes = static_cast<size_t>(rowBytes64);
    u8* t = static_cast<u8*>(target);

    // With equal format and size no conversion is needed, so bytes are copied whole, or row by row
    // when the pitches differ. The row copy also zeroes the padding, including that of the last
    // row.
    if (targetFormat == format && width == imageSize.Width && height == imageSize.Height) {
        if (targetPitch == pitchValue) {
            std::memcpy(t, pixels, dataSizeInBytes());
            return;
        }
        for (u32 y = 0; y < height; ++y, t += targetPitch) {
            std::memcpy(t, pixels + static_cast<size_t>(y) * pitchValue, rowBytes);
            std::memset(t + rowBytes, 0, targetPitch - rowBytes);
        }
        return;
    }

    if (imageSize.Width == 0 || imageSize.Height == 0)
        return;
    // Source pixels per target pixel. Going from 4 columns to 2 gives 2.0 and reads columns 0 and
    // 2; going from 2 to 4 gives 0.5 and reads 0, 0, 1, 1.
    const f32 sx = static_cast<f32>(imageSize.Width) / static_cast<f32>(width);
    const f32 sy = static_cast<f32>(imageSize.Height) / static_cast<f32>(height);
    f32 sourceY = 0.0f;
    for (u32 y = 0; y < height; ++y, sourceY += sy) {
        // Positions are summed in floats; rounding may carry the sum onto the
        // edge, which must not read past the last row or pixel.
        u32 row = static_cast<u32>(sourceY);
        if (row >= imageSize.Height)
            row = imageSize.Height - 1;
        const u8* sourceRow = pixels + static_cast<size_t>(row) * pitchValue;
        u8* d = t + static_cast<size_t>(y) * targetPitch;
        f32 sourceX = 0.0f;
        for (u32 x = 0; x < width; ++x, sourceX += sx, d += targetBytes) {
            u32 column = static_cast<u32>(sourceX);
            if (column >= imageSize.Width)
                column = imageSize.Width - 1;
            convertPixels(sourceRow + static_cast<size_t>(column) * bytesPerPixelValue, format, 1, d, targetFormat);
        }
    }
}

void CImage::copyTo(IImage* target, const core::position2di& position, const core::recti& sourceRect,
                    const core::recti* clipRect)
{
    blit(EBO_COPY, target, clipRect, &position, this, &sourceRect, 0);
}

void CImage::copyTo(IImage* target, const core::position2di& position)
{
    blit(EBO_COPY, target, nullptr, &position, this, nullptr, 0);
}

// Colour 0xffffffff selects the operation without a colour; any other value, even opaque white
// with less alpha, is passed on to the kernel.
void CImage::copyBlended(IImage* target, const core::position2di& position, const core::recti& sourceRect,
                         const SColor& color, const core::recti* clipRect)
{
    blit(color.color == 0xffffffff ? EBO_COPY_ALPHA : EBO_COPY_ALPHA_COLOR, target, clipRect, &position, this,
         &sourceRect, color.color);
}

// With no source, blit takes only the extent from the rectangle, so its corner is passed
// separately as the destination position. An empty or inverted rectangle draws nothing.
void CImage::fillRect(const core::recti& rect, const SColor& color)
{
    blit(color.alpha() < 255 ? EBO_COLOR_ALPHA : EBO_COLOR, this, nullptr, &rect.UpperLeftCorner, nullptr, &rect,
         color.color);
}

// Clips both ends to the image, then walks the longer axis one pixel at a time with an integer
// error term. Only the A1R5G5B5 and A8R8G8B8 formats are drawn; others return untouched.
void CImage::plotLine(const core::position2di& from, const core::position2di& to, const SColor& color)
{
    if (!pixels || imageSize.Width == 0 || imageSize.Height == 0)
        return;
    if (format != ECF_A1R5G5B5 && format != ECF_A8R8G8B8)
        return;

    // Cohen-Sutherland against (0, 0)-(width - 1, height - 1), in 64 bits so
    // far-away ends cannot overflow the interpolation.
    const s64 xMax = static_cast<s64>(imageSize.Width) - 1;
    const s64 yMax = static_cast<s64>(imageSize.Height) - 1;
    // One bit per side, so a corner region sets two. If both ends share a bit, the whole line lies
    // beyond that side and can be dropped.
    enum : u32 { Below = 1, Above = 2, Left = 4, Right = 8 };
    const auto outcode = [&](s64 x, s64 y) {
        u32 code = 0;
        if (x < 0)
            code |= Left;
        else if (x > xMax)
            code |= Right;
        if (y < 0)
            code |= Above;
        else if (y > yMax)
            code |= Below;
        return code;
    };
    // a × b / c truncated toward zero; the product of two 33-bit spans needs
    // more than 64 bits.
    const auto interpolate = [](s64 a, s64 b, s64 c) {
        return static_cast<s64>(static_cast<__int128>(a) * b / c);
    };
    s64 x0 = from.X, y0 = from.Y, x1 = to.X, y1 = to.Y;
    u32 code0 = outcode(x0, y0);
    u32 code1 = outcode(x1, y1);
    // Each move puts an end on a border it then stays on; a handful of rounds
    // always suffices, the bound only guards the loop.
    for (int round = 0; (code0 | code1) != 0; ++round) {
        if ((code0 & code1) != 0 || round == 8)
            return;
        // The end being moved is (ex, ey), by reference, and the other end (ox, oy) fixes the
        // direction.
        const bool moveFirst = code0 != 0;
        s64& ex = moveFirst ? x0 : x1;
        s64& ey = moveFirst ? y0 : y1;
        const s64 ox = moveFirst ? x1 : x0;
        const s64 oy = moveFirst ? y1 : y0;
        const u32 code = moveFirst ? code0 : code1;
        if (code & (Above | Below)) {
            const s64 y = (code & Above) ? 0 : yMax;
            // The divisor cannot be 0: this end is beyond the border and the other is not beyond
            // the same one, so their Y values differ. The X case below works alike: on a 100 x 100
            // image, (-10, 0) to (10, 20) moves its start to (0, 10).
            ex = interpolate(ox - ex, y - ey, oy - ey) + ex;
            ey = y;
        } else {
            const s64 x = (code & Left) ? 0 : xMax;
            ey = interpolate(oy - ey, x - ex, ox - ex) + ey;
            ex = x;
        }
        (moveFirst ? code0 : code1) = outcode(ex, ey);
    }

    const u32 a = color.alpha();
    // Stretches alpha 0..255 to a factor 0..256, so that 255 becomes 256 and 128 becomes 129.
    // Shifted right by 3 it gives the 0..32 that blend16 expects.
    const u32 f = a + (a >> 7);
    const u32 c16 = colorA8R8G8B8ToA1R5G5B5(color.color);
    // Does no bounds check, so the ends must be clipped before. A factor of 256 stores the colour
    // itself and keeps its alpha, which the blends would clear.
    const auto plot = [&](s64 x, s64 y) {
        u8* p = pixels + static_cast<size_t>(y) * pitchValue + static_cast<size_t>(x) * bytesPerPixelValue;
        if (format == ECF_A8R8G8B8)
            store32(p, f == 256 ? color.color : blend32(load32(p), color.color, f));
        else
            store16(p, f == 256 ? static_cast<u16>(c16) : blend16(load16(p), c16, f >> 3));
    };

    const s64 dx = x1 - x0;
    const s64 dy = y1 - y0;
    const s64 adx = dx < 0 ? -dx : dx;
    const s64 ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    // The loop plots n pixels and stops before (x1, y1), so a line whose ends coincide draws
    // nothing.
    const s64 n = xMajor ? adx : ady;
    const s64 minor = xMajor ? ady : adx;
    const s64 stepX = dx < 0 ? -1 : 1;
    const s64 stepY = dy < 0 ? -1 : 1;
    s64 x = x0, y = y0, error = 0;
    for (s64 i = 0; i < n; ++i) {
        plot(x, y);
        // The error is kept in units of 1/(2n) pixel, and the minor axis steps once it exceeds one
        // half. From (0, 0) to (4, 2), n is 4 and minor 2, which plots (0, 0), (1, 0), (2, 1), (3,
        // 1).
        error += 2 * minor;
        if (error > n) {
            if (xMajor)
                y += stepY;
            else
                x += stepX;
            error -= 2 * n;
        }
        if (xMajor)
            x += stepX;
        else
            y += stepY;
    }
}

// Fills the target by summing a block of source pixels for each target pixel and scaling the sum
// down with a shift. The bias is then added to all four channels, alpha included.
void CImage::copyScaledTo(IImage* target, s32 bias)
{
    if (!target || !pixels)
        return;
    const core::size2du targetSize = target->size();
    if (targetSize.Width == 0 || targetSize.Height == 0 || imageSize.Width == 0 || imageSize.Height == 0)
        return;
    const f32 sx = static_cast<f32>(imageSize.Width) / static_cast<f32>(targetSize.Width);
    const f32 sy = static_cast<f32>(imageSize.Height) / static_cast<f32>(targetSize.Height);
    // Rounded up, so blocks may overlap: 10 columns onto 4 give a step of 2.5 and blocks 3 wide,
    // starting at columns 0, 2, 5 and 7. When enlarging, a block is a single pixel.
    const u32 blockW = static_cast<u32>(std::ceil(sx));
    const u32 blockH = static_cast<u32>(std::ceil(sy));
    const u64 blockPixels = static_cast<u64>(blockW) * blockH;
    // Ends as the largest shift whose power of two does not exceed the block's pixel count; a 3 x
    // 3 block gives 3, a division by 8.
    u32 shift = 0;
    while ((u64(2) << shift) <= blockPixels)
        ++shift;

    const auto channel = [&](u64 sum, u32 position) {
        // Signed, so that a negative bias can go below 0 before clamping. The upper clamp is
        // needed even without bias: nine values of 255 shifted by 3 give 286, which would spill
        // into the next channel.
        const s64 v = static_cast<s64>((sum >> shift)) + bias;
        return static_cast<u32>(v < 0 ? 0 : (v > 255 ? 255 : v)) << position;
    };

    target->lock();
    f32 sourceY = 0.0f;
    for (u32 j = 0; j < targetSize.Height; ++j, sourceY += sy) {
        const u32 y0 = static_cast<u32>(sourceY);
        f32 sourceX = 0.0f;
        for (u32 i = 0; i < targetSize.Width; ++i, sourceX += sx) {
            const u32 x0 = static_cast<u32>(sourceX);
            u64 a = 0, r = 0, g = 0, b = 0;
            for (u32 y = 0; y < blockH; ++y) {
                for (u32 x = 0; x < blockW; ++x) {
                    // Pixels outside the image read 0.
                    const SColor c = getPixel(x0 + x, y0 + y);
                    a += c.alpha();
                    r += c.red();
                    g += c.green();
                    b += c.blue();
                }
            }
            target->putPixel(i, j, channel(a, 24) | channel(r, 16) | channel(g, 8) | channel(b, 0));
        }
    }
    target->unlock();
}

// Returns 1 after running a kernel and 0 when there was nothing to draw, no kernel for the
// formats, or no pixels behind a lock. It works only on the images passed in; coordinates are
// reduced to a visible rectangle before either image is locked.
s32 CImage::blit(EBlitOperation operation, IImage* dest, const core::recti* destClip,
                 const core::position2di* destPosition, IImage* source, const core::recti* sourceRect, u32 color)
{
    if (!dest)
        return 0;
    // Fills look only at the destination.
    if (operation == EBO_COLOR || operation == EBO_COLOR_ALPHA)
        source = nullptr;
    const BlitKernel kernel =
        findBlitKernel(operation, source ? static_cast<s32>(source->colorFormat()) : -1, dest->colorFormat());
    if (!kernel)
        return 0;

    // Corners in 64 bits: positions far out must not overflow into view.
    s64 sx0, sy0, sx1, sy1;
    if (sourceRect) {
        sx0 = sourceRect->UpperLeftCorner.X;
        sy0 = sourceRect->UpperLeftCorner.Y;
        sx1 = sourceRect->LowerRightCorner.X;
        sy1 = sourceRect->LowerRightCorner.Y;
    } else {
        // Without a rectangle the whole source is meant, or the whole destination for a fill.
        const core::size2du whole = source ? source->size() : dest->size();
        sx0 = sy0 = 0;
        sx1 = whole.Width;
        sy1 = whole.Height;
    }
    s64 px = destPosition ? destPosition->X : 0;
    s64 py = destPosition ? destPosition->Y : 0;

    // Never read outside the source: its rectangle is clipped to the image
    // and the destination position follows the moved start.
    if (source) {
        const core::size2du ss = source->size();
        // Moving both starts together keeps each source pixel on its place: a rectangle starting
        // at -4 and drawn at 10 now starts at 0 and is drawn at 14.
        if (sx0 < 0) {
            px -= sx0;
            sx0 = 0;
        }
        if (sy0 < 0) {
            py -= sy0;
            sy0 = 0;
        }
        sx1 = sx1 < static_cast<s64>(ss.Width) ? sx1 : static_cast<s64>(ss.Width);
        sy1 = sy1 < static_cast<s64>(ss.Height) ? sy1 : static_cast<s64>(ss.Height);
    }
    // Catches inverted rectangles as well as those lying wholly outside the source.
    if (sx1 <= sx0 || sy1 <= sy0)
        return 0;

    // The clip never reaches outside the destination image either.
    const core::size2du ds = dest->size();
    s64 cx0 = 0, cy0 = 0, cx1 = ds.Width, cy1 = ds.Height;
    if (destClip) {
        cx0 = destClip->UpperLeftCorner.X > 0 ? destClip->UpperLeftCorner.X : 0;
        cy0 = destClip->UpperLeftCorner.Y > 0 ? destClip->UpperLeftCorner.Y : 0;
        cx1 = destClip->LowerRightCorner.X < cx1 ? destClip->LowerRightCorner.X : cx1;
        cy1 = destClip->LowerRightCorner.Y < cy1 ? destClip->LowerRightCorner.Y : cy1;
    }

    // Intersects the placed rectangle with the clip; the right and bottom edges are exclusive.
    const s64 dx0 = px > cx0 ? px : cx0;
    const s64 dy0 = py > cy0 ? py : cy0;
    const s64 dx1 = (px + (sx1 - sx0)) < cx1 ? (px + (sx1 - sx0)) : cx1;
    const s64 dy1 = (py + (sy1 - sy0)) < cy1 ? (py + (sy1 - sy0)) : cy1;
    if (dx1 <= dx0 || dy1 <= dy0)
        return 0;
    // Skips the source pixels that the clip cut off at the left and top. A source 10 wide drawn at
    // X = -3 gets dx0 = 0 and dx1 = 7, so reading starts at column 3 and the width is 7.
    sx0 += dx0 - px;
    sy0 += dy0 - py;

    SBlitRequest r;
    r.destX0 = static_cast<s32>(dx0);
    r.destY0 = static_cast<s32>(dy0);
    r.destX1 = static_cast<s32>(dx1);
    r.destY1 = static_cast<s32>(dy1);
    r.sourceX0 = static_cast<s32>(sx0);
    r.sourceY0 = static_cast<s32>(sy0);
    r.sourceX1 = static_cast<s32>(sx0 + (dx1 - dx0));
    r.sourceY1 = static_cast<s32>(sy0 + (dy1 - dy0));
    r.color = color;
    r.width = static_cast<u32>(dx1 - dx0);
    r.height = static_cast<u32>(dy1 - dy0);
    r.destPitch = dest->pitch();
    r.destBytesPerPixel = dest->bytesPerPixel();

    // From here on, each way out must release the locks already taken, even when lock returned
    // null.
    u8* destPixels = static_cast<u8*>(dest->lock());
    if (!destPixels) {
        dest->unlock();
        return 0;
    }
    // Points at the first visible pixel, not at the start of the image, so the clipped offset is
    // already included.
    r.dest = destPixels + static_cast<size_t>(dy0) * r.destPitch + static_cast<size_t>(dx0) * r.destBytesPerPixel;

    if (source) {
        const u8* sourcePixels = static_cast<const u8*>(source->lock());
        if (!sourcePixels) {
            source->unlock();
            dest->unlock();
            return 0;
        }
        r.sourcePitch = source->pitch();
        r.sourceBytesPerPixel = source->bytesPerPixel();
        r.source = sourcePixels + static_cast<size_t>(sy0) * r.sourcePitch +
                   static_cast<size_t>(sx0) * r.sourceBytesPerPixel;
    } else {
        r.sourcePitch = r.destBytesPerPixel * r.width;
    }

    kernel(r);

    if (source)
        source->unlock();
    dest->unlock();
    return 1;
}

} // namespace ulx::video
