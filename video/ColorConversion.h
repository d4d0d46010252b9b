#pragma once
// Colour conversions: single colours (pixel access, the blitter, drivers),
// pixel arrays between the four formats, the row readers the image loaders
// use and the row converters the image writers use.
//
// Pixel pointers need no particular alignment: 16- and 32-bit values are
// read and written byte-wise, so loaders may hand in any offset of a file
// buffer.

#include "video/EColorFormat.h"

namespace ulx::video {

// Alpha bit = bit 31; red, green and blue = the top 5 bits of each channel.
constexpr u16 colorA8R8G8B8ToA1R5G5B5(u32 c)
{
    return static_cast<u16>(((c >> 16) & 0x8000) | ((c >> 9) & 0x7c00) | ((c >> 6) & 0x03e0) | ((c >> 3) & 0x001f));
}

// The top 5 bits of red, 6 of green, 5 of blue.
constexpr u16 colorA8R8G8B8ToR5G6B5(u32 c)
{
    return static_cast<u16>(((c >> 8) & 0xf800) | ((c >> 5) & 0x07e0) | ((c >> 3) & 0x001f));
}

// Each 5-bit channel v becomes (v << 3) | (v >> 2); alpha 255 or 0.
constexpr u32 colorA1R5G5B5ToA8R8G8B8(u16 c)
{
    const u32 r = (c >> 10) & 0x1f;
    const u32 g = (c >> 5) & 0x1f;
    const u32 b = c & 0x1f;
    return ((c & 0x8000) ? 0xff000000u : 0u) | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) |
           ((b << 3) | (b >> 2));
}

// Red v << 3, green v << 2, blue v << 3, low bits left 0; alpha 255.
constexpr u32 colorR5G6B5ToA8R8G8B8(u16 c)
{
    return 0xff000000u | ((c & 0xf800u) << 8) | ((c & 0x07e0u) << 5) | ((c & 0x001fu) << 3);
}

// The 16-bit layouts into each other.
constexpr u16 colorA1R5G5B5ToR5G6B5(u16 c) { return static_cast<u16>(((c & 0x7fe0) << 1) | (c & 0x001f)); }
constexpr u16 colorR5G6B5ToA1R5G5B5(u16 c) { return static_cast<u16>(0x8000 | ((c >> 1) & 0x7fe0) | (c & 0x001f)); }

// Converts count pixels between any two of the four formats (equal formats
// copy). Unknown formats or a null pointer do nothing. The ranges must not
// overlap unless the formats are equal.
void convertPixels(const void* source, EColorFormat sourceFormat, s32 count, void* target, EColorFormat targetFormat);

// ---- row readers for the image loaders ------------------------------------
// Each reads height rows of width pixels plus `padding` after each row, and
// writes rows of width pixels with no gap. With flip set the first source
// row becomes the last target row (files stored bottom-up). A null pointer
// or a width or height below 1 does nothing; so does a negative padding.
// The caller makes sure the source holds height padded rows.

// 1 bit per pixel, most significant bit first: set bits 0xffff, clear bits
// 0x8000. Rows are ceil(width / 8) bytes, then `padding` bytes.
void rows1BitToA1R5G5B5(const void* source, void* target, s32 width, s32 height, s32 padding, bool flip);

// 4 bits per pixel, high nibble first, indexing a palette of 16 A8R8G8B8
// colours; each becomes its A1R5G5B5 form with the alpha bit set. Rows are
// ceil(width / 2) bytes, then `padding` bytes.
void rows4BitToA1R5G5B5(const void* source, void* target, s32 width, s32 height, s32 padding, bool flip,
                        const u32* palette);

// 8 bits per pixel indexing a palette of 256 A8R8G8B8 colours; each becomes
// its A1R5G5B5 form with the alpha bit set. `padding` bytes after each row.
void rows8BitToA1R5G5B5(const void* source, void* target, s32 width, s32 height, s32 padding, bool flip,
                        const u32* palette);

// 16-bit pixels copied; `padding` counts 2-byte pixels.
void rows16Bit(const void* source, void* target, s32 width, s32 height, s32 padding, bool flip);

// 24-bit pixels copied, or with swap set the first and third byte of each
// pixel exchanged; `padding` counts bytes.
void rows24Bit(const void* source, void* target, s32 width, s32 height, s32 padding, bool flip, bool swap);

// 32-bit pixels copied; `padding` counts 4-byte pixels.
void rows32Bit(const void* source, void* target, s32 width, s32 height, s32 padding, bool flip);

// ---- row converters for the image writers ---------------------------------
// count pixels of an image row into the byte order of a file. A null
// pointer or a count below 1 does nothing.

// Bytes red, green, blue; 5-bit channels widened as colorA1R5G5B5ToA8R8G8B8.
void A1R5G5B5ToR8G8B8(const void* source, s32 count, void* target);
// Bytes blue, green, red; 5-bit channels widened as colorA1R5G5B5ToA8R8G8B8.
void A1R5G5B5ToB8G8R8(const void* source, s32 count, void* target);
void A8R8G8B8ToR8G8B8(const void* source, s32 count, void* target);
void A8R8G8B8ToB8G8R8(const void* source, s32 count, void* target);
// Bytes red, green, blue with red v << 3, green v << 2, blue v << 3.
void R5G6B5ToR8G8B8(const void* source, s32 count, void* target);
// Red and green down one bit, green's lowest bit dropped, alpha bit set.
void R5G6B5ToA1R5G5B5(const void* source, s32 count, void* target);
// Plain copies.
void copyRow16Bit(const void* source, s32 count, void* target);
void copyRow24Bit(const void* source, s32 count, void* target);
void copyRow32Bit(const void* source, s32 count, void* target);

} // namespace ulx::video
