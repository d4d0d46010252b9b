#pragma once
// What the document benches share when they generate their test document:
// the embedded textures, square RGB PNGs that compress like photo textures.

#include "foundation/core/ulxTypes.h"

#include <png.h>

#include <vector>

namespace ulx::bench {

inline constexpr u32 GeneratedPngSide = 1024;

inline void appendPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Soft gradients with some grain, so that it compresses like a photo texture
// rather than like a flat colour. Empty when libpng fails.
inline std::vector<u8> makeGeneratedPng(int seed)
{
    constexpr u32 Side = GeneratedPngSide;
    std::vector<u8> row(Side * 3);
    std::vector<u8> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPngBytes, nullptr);
    png_set_IHDR(png, info, Side, Side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    u32 noise = 2463534242u + u32(seed);
    for (u32 y = 0; y < Side; ++y) {
        for (u32 x = 0; x < Side; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            row[x * 3 + 0] = static_cast<u8>((x + u32(seed) * 13) / 4 + (noise & 7));
            row[x * 3 + 1] = static_cast<u8>(y / 4 + ((noise >> 3) & 7));
            row[x * 3 + 2] = static_cast<u8>((x ^ y) / 8 + ((noise >> 6) & 7));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace ulx::bench
