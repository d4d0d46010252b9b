#pragma once
// Pixel layouts of images and textures.

#include "foundation/core/ulxTypes.h"

namespace ulx::video {

enum EColorFormat : s32 {
    // 16 bits: alpha bit 15, red 10-14, green 5-9, blue 0-4.
    ECF_A1R5G5B5 = 0,
    // 16 bits: red 11-15, green 5-10, blue 0-4.
    ECF_R5G6B5 = 1,
    // 24 bits stored as the bytes red, green, blue in memory order.
    ECF_R8G8B8 = 2,
    // One little-endian 32-bit SColor value.
    ECF_A8R8G8B8 = 3
};

// 16 for the 16-bit formats, 24 and 32 for the others, 0 for an unknown id.
constexpr u32 bitsPerPixelOf(EColorFormat format)
{
    switch (format) {
    case ECF_A1R5G5B5:
    case ECF_R5G6B5:
        return 16;
    case ECF_R8G8B8:
        return 24;
    case ECF_A8R8G8B8:
        return 32;
    }
    return 0;
}

constexpr u32 bytesPerPixelOf(EColorFormat format) { return bitsPerPixelOf(format) / 8; }

} // namespace ulx::video
