#pragma once
// Bits of the driver's texture creation word. 1, 2, 4 and 8 exclude each
// other; setting one through the driver clears the other three.

#include "foundation/core/ulxTypes.h"

namespace ulx::video {

enum ETextureCreationFlag : u32 {
    // Textures are 16-bit (A1R5G5B5) whatever the image.
    ETCF_ALWAYS_16_BIT = 0x01,
    // 16-bit images become 32-bit (A8R8G8B8) textures.
    ETCF_ALWAYS_32_BIT = 0x02,
    ETCF_OPTIMIZED_FOR_QUALITY = 0x04,
    // 24- and 32-bit images become 16-bit textures.
    ETCF_OPTIMIZED_FOR_SPEED = 0x08,
    ETCF_CREATE_MIP_MAPS = 0x10,
    // A1R5G5B5 becomes R5G6B5 and A8R8G8B8 becomes R8G8B8.
    ETCF_NO_ALPHA_CHANNEL = 0x20
};

} // namespace ulx::video
