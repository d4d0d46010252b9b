/*
 * Rewrites pixels from one colour format or row layout to another, with no state kept between
 * calls. convertPixels picks the byte steps and a one-pixel function for a pair of formats, and a
 * shared loop walks both arrays with them. The functions for reading images work row by row: they
 * skip the source padding and ask a common helper where each row lands, which is how flipping is
 * done. The functions for writing images check their arguments once and use the same loop, or a
 * plain copy. The colour arithmetic itself lives in the header's constexpr functions.
 */
#include "video/ColorConversion.h"

#include "video/PixelAccess.h"

#include <cstring>

namespace ulx::video {

using namespace pixel;

namespace {

// convertPixels works pair by pair so each inner loop is a plain function of
// one pixel.
template <typename F>
void convertEach(const u8* s, u32 sourceStep, u8* d, u32 targetStep, s32 count, F convert)
{
    // Steps are in bytes. Each pixel is written before the next is read, so converting in place is
    // not possible when pixels grow: going from 2 to 4 bytes, the first write covers the second
    // source pixel.
    for (s32 i = 0; i < count; ++i, s += sourceStep, d += targetStep)
        convert(s, d);
}

} // namespace

void convertPixels(const void* source, EColorFormat sourceFormat, s32 count, void* target, EColorFormat targetFormat)
{
    const u32 sb = bytesPerPixelOf(sourceFormat);
    const u32 tb = bytesPerPixelOf(targetFormat);
    // A format with zero bytes per pixel counts as unknown. After this test count is positive, so
    // the cast to size_t below is exact.
    if (!source || !target || count < 1 || sb == 0 || tb == 0)
        return;
    const u8* s = static_cast<const u8*>(source);
    u8* d = static_cast<u8*>(target);
    if (sourceFormat == targetFormat) {
        // memmove and not memcpy, because equal formats are the one case in which the ranges may
        // overlap.
        std::memmove(d, s, static_cast<size_t>(count) * sb);
        return;
    }

    // The outer switch takes the source and the inner one the target. A new format needs an outer
    // case and an entry in each existing inner switch; a pair without an entry leaves the target
    // untouched and reports nothing.
    switch (sourceFormat) {
    case ECF_A1R5G5B5:
        switch (targetFormat) {
        case ECF_R5G6B5:
            convertEach(s, 2, d, 2, count, [](const u8* p, u8* q) { store16(q, colorA1R5G5B5ToR5G6B5(load16(p))); });
            break;
        case ECF_R8G8B8:
            convertEach(s, 2, d, 3, count, [](const u8* p, u8* q) { storeRGB(q, colorA1R5G5B5ToA8R8G8B8(load16(p))); });
            break;
        case ECF_A8R8G8B8:
            // The low bits are filled from the high ones, so the full range is reached: 31 becomes
            // 255 and 16 becomes 128 | 4 = 132.
            convertEach(s, 2, d, 4, count, [](const u8* p, u8* q) { store32(q, colorA1R5G5B5ToA8R8G8B8(load16(p))); });
            break;
        default:
            break;
        }
        break;
    case ECF_R5G6B5:
        switch (targetFormat) {
        case ECF_A1R5G5B5:
            convertEach(s, 2, d, 2, count, [](const u8* p, u8* q) { store16(q, colorR5G6B5ToA1R5G5B5(load16(p))); });
            break;
        case ECF_R8G8B8:
            convertEach(s, 2, d, 3, count, [](const u8* p, u8* q) { storeRGB(q, colorR5G6B5ToA8R8G8B8(load16(p))); });
            break;
        case ECF_A8R8G8B8:
            // Low bits stay 0 here, so white 0xffff becomes 0xfff8fcf8 and not full white.
            convertEach(s, 2, d, 4, count, [](const u8* p, u8* q) { store32(q, colorR5G6B5ToA8R8G8B8(load16(p))); });
            break;
        default:
            break;
        }
        break;
    case ECF_R8G8B8:
        switch (targetFormat) {
        case ECF_A1R5G5B5:
            // The target takes its alpha from bit 31, so full alpha is added first; without it the
            // pixels could come out transparent. Pure red becomes 0xffff0000 and then 0xfc00.
            convertEach(s, 3, d, 2, count,
                        [](const u8* p, u8* q) { store16(q, colorA8R8G8B8ToA1R5G5B5(0xff000000u | loadRGB(p))); });
            break;
        case ECF_R5G6B5:
            // R5G6B5 has no alpha bit, so none is added.
            convertEach(s, 3, d, 2, count, [](const u8* p, u8* q) { store16(q, colorA8R8G8B8ToR5G6B5(loadRGB(p))); });
            break;
        case ECF_A8R8G8B8:
            convertEach(s, 3, d, 4, count, [](const u8* p, u8* q) { store32(q, 0xff000000u | loadRGB(p)); });
            break;
        default:
            break;
        }
        break;
    case ECF_A8R8G8B8:
        switch (targetFormat) {
        case ECF_A1R5G5B5:
            // Alpha shrinks to its top bit: 0x80 and above stay opaque, while 0x7f and below
            // become transparent.
            convertEach(s, 4, d, 2, count, [](const u8* p, u8* q) { store16(q, colorA8R8G8B8ToA1R5G5B5(load32(p))); });
            break;
        case ECF_R5G6B5:
            convertEach(s, 4, d, 2, count, [](const u8* p, u8* q) { store16(q, colorA8R8G8B8ToR5G6B5(load32(p))); });
            break;
        case ECF_R8G8B8:
            convertEach(s, 4, d, 3, count, [](const u8* p, u8* q) { storeRGB(q, load32(p)); });
            break;
        default:
            break;
        }
        break;
    }
}

// ---- row readers -----------------------------------------------------------

namespace {

bool rowArgumentsUsable(const void* source, const void* target, s32 width, s32 height, s32 padding)
{
    // Rejecting sizes below 1 and negative padding here matters because the callers cast them to
    // size_t, where a negative number would become a huge row length.
    return source && target && width > 0 && height > 0 && padding >= 0;
}

// Target row of source row y: bottom-up when flipped.
u8* targetRow(void* target, s32 y, s32 height, size_t rowBytes, bool flip)
{
    // With flip and a height of 4, source row 0 goes to row 3 and source row 3 to row 0. The
    // target has no padding, so it must hold height * rowBytes bytes.
    const s32 row = flip ? height - 1 - y : y;
    return static_cast<u8*>(target) + static_cast<size_t>(row) * rowBytes;
}

} // namespace

void rows1BitToA1R5G5B5(const void* source, void* target, s32 width, s32 height, s32 padding, bool flip)
{
    if (!rowArgumentsUsable(source, target, width, height, padding))
        return;
    const u8* s = static_cast<const u8*>(source);
    // The width is rounded up to whole bytes before the padding is added: 10 pixels take 17 / 8 =
    // 2 bytes, and 2 bytes of padding make a row of 4.
    const size_t sourceRow = (static_cast<size_t>(width) + 7) / 8 + static_cast<size_t>(padding);
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    for (s32 y = 0; y < height; ++y, s += sourceRow) {
        u8* d = targetRow(target, y, height, rowBytes, flip);
        for (s32 x = 0; x < width; ++x, d += 2) {
            // Pixel 10 lies in byte 10 >> 3 = 1, at bit 7 - (10 & 7) = 5, counted from the lowest
            // bit.
            const bool set = (s[x >> 3] >> (7 - (x & 7))) & 1;
            // Both values carry the alpha bit, so the pixels are opaque white or opaque black.
            store16(d, set ? 0xffff : 0x8000);
        }
    }
}

void rows4BitToA1R5G5B5(const void* source, void* target, s32 width, s32 height, s32 padding, bool flip,
                        const u32* palette)
{
    if (!palette || !rowArgumentsUsable(source, target, width, height, padding))
        return;
    const u8* s = static_cast<const u8*>(source);
    // An odd width leaves the last low nibble unused: 5 pixels take 3 bytes.
    const size_t sourceRow = (static_cast<size_t>(width) + 1) / 2 + static_cast<size_t>(padding);
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    for (s32 y = 0; y < height; ++y, s += sourceRow) {
        u8* d = targetRow(target, y, height, rowBytes, flip);
        for (s32 x = 0; x < width; ++x, d += 2) {
            // Even pixels sit in the high nibble and odd ones in the low nibble. The index runs
            // from 0 to 15, so the palette needs 16 entries.
            const u32 index = (x & 1) ? (s[x >> 1] & 0x0f) : (s[x >> 1] >> 4);
            // The alpha bit is forced, so the alpha stored in the palette has no effect.
            store16(d, static_cast<u16>(0x8000 | colorA8R8G8B8ToA1R5G5B5(palette[index])));
        }
    }
}

void rows8BitToA1R5G5B5(const void* source, void* target, s32 width, s32 height, s32 padding, bool flip,
                        const u32* palette)
{
    if (!palette || !rowArgumentsUsable(source, target, width, height, padding))
        return;
    const u8* s = static_cast<const u8*>(source);
    const size_t sourceRow = static_cast<size_t>(width) + static_cast<size_t>(padding);
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    for (s32 y = 0; y < height; ++y, s += sourceRow) {
        u8* d = targetRow(target, y, height, rowBytes, flip);
        // A source byte can be anything from 0 to 255 and is not checked against the palette,
        // which therefore needs 256 entries even if the image uses fewer.
        for (s32 x = 0; x < width; ++x, d += 2)
            store16(d, static_cast<u16>(0x8000 | colorA8R8G8B8ToA1R5G5B5(palette[s[x]])));
    }
}

void rows16Bit(const void* source, void* target, s32 width, s32 height, s32 padding, bool flip)
{
    if (!rowArgumentsUsable(source, target, width, height, padding))
        return;
    const u8* s = static_cast<const u8*>(source);
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    // Padding is counted in pixels here: a width of 3 with padding 1 copies 6 bytes and advances
    // the source by 8.
    const size_t sourceRow = rowBytes + static_cast<size_t>(padding) * 2;
    for (s32 y = 0; y < height; ++y, s += sourceRow)
        std::memcpy(targetRow(target, y, height, rowBytes, flip), s, rowBytes);
}

void rows24Bit(const void* source, void* target, s32 width, s32 height, s32 padding, bool flip, bool swap)
{
    if (!rowArgumentsUsable(source, target, width, height, padding))
        return;
    const u8* s = static_cast<const u8*>(source);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // Padding is counted in bytes, unlike the 16- and 32-bit versions: a width of 3 with padding 3
    // advances by 12.
    const size_t sourceRow = rowBytes + static_cast<size_t>(padding);
    for (s32 y = 0; y < height; ++y, s += sourceRow) {
        u8* d = targetRow(target, y, height, rowBytes, flip);
        if (!swap) {
            std::memcpy(d, s, rowBytes);
            continue;
        }
        // Source and target must be separate blocks: d[i] is written before s[i] is read, so
        // swapping in place would lose the first byte of the pixel.
        for (size_t i = 0; i < rowBytes; i += 3) {
            d[i] = s[i + 2];
            d[i + 1] = s[i + 1];
            d[i + 2] = s[i];
        }
    }
}

void rows32Bit(const void* source, void* target, s32 width, s32 height, s32 padding, bool flip)
{
    if (!rowArgumentsUsable(source, target, width, height, padding))
        return;
    const u8* s = static_cast<const u8*>(source);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Padding is again in whole pixels, so a padding of 1 skips 4 bytes.
    const size_t sourceRow = rowBytes + static_cast<size_t>(padding) * 4;
    for (s32 y = 0; y < height; ++y, s += sourceRow)
        std::memcpy(targetRow(target, y, height, rowBytes, flip), s, rowBytes);
}

// ---- row converters --------------------------------------------------------

namespace {

template <typename F>
void convertRow(const void* source, s32 count, void* target, u32 sourceStep, u32 targetStep, F convert)
{
    // convertEach does not check its pointers, so the test is made here once for all the
    // converters built on it.
    if (!source || !target || count < 1)
        return;
    convertEach(static_cast<const u8*>(source), sourceStep, static_cast<u8*>(target), targetStep, count, convert);
}

void storeBGR(u8* p, u32 c)
{
    // Lowest byte first: 0x112233 is stored as 33, 22, 11 in hex. The top byte, alpha, is dropped.
    p[0] = static_cast<u8>(c);
    p[1] = static_cast<u8>(c >> 8);
    p[2] = static_cast<u8>(c >> 16);
}

void copyRow(const void* source, s32 count, void* target, size_t bytesPerPixel)
{
    // memmove allows the two rows to overlap, which the converting functions do not.
    if (source && target && count > 0)
        std::memmove(target, source, static_cast<size_t>(count) * bytesPerPixel);
}

} // namespace

void A1R5G5B5ToR8G8B8(const void* source, s32 count, void* target)
{
    // Goes through the 32-bit colour, so the widening is the same as in convertPixels; the alpha
    // bit is lost on the way to three bytes.
    convertRow(source, count, target, 2, 3, [](const u8* p, u8* q) { storeRGB(q, colorA1R5G5B5ToA8R8G8B8(load16(p))); });
}

void A1R5G5B5ToB8G8R8(const void* source, s32 count, void* target)
{
    convertRow(source, count, target, 2, 3, [](const u8* p, u8* q) { storeBGR(q, colorA1R5G5B5ToA8R8G8B8(load16(p))); });
}

void A8R8G8B8ToR8G8B8(const void* source, s32 count, void* target)
{
    convertRow(source, count, target, 4, 3, [](const u8* p, u8* q) { storeRGB(q, load32(p)); });
}

void A8R8G8B8ToB8G8R8(const void* source, s32 count, void* target)
{
    // Differs from A8R8G8B8ToR8G8B8 only in the store function, which decides the byte order in
    // the file.
    convertRow(source, count, target, 4, 3, [](const u8* p, u8* q) { storeBGR(q, load32(p)); });
}

void R5G6B5ToR8G8B8(const void* source, s32 count, void* target)
{
    convertRow(source, count, target, 2, 3, [](const u8* p, u8* q) { storeRGB(q, colorR5G6B5ToA8R8G8B8(load16(p))); });
}

void R5G6B5ToA1R5G5B5(const void* source, s32 count, void* target)
{
    convertRow(source, count, target, 2, 2, [](const u8* p, u8* q) { store16(q, colorR5G6B5ToA1R5G5B5(load16(p))); });
}

void copyRow16Bit(const void* source, s32 count, void* target) { copyRow(source, count, target, 2); }
void copyRow24Bit(const void* source, s32 count, void* target) { copyRow(source, count, target, 3); }
void copyRow32Bit(const void* source, s32 count, void* target) { copyRow(source, count, target, 4); }

} // namespace ulx::video
