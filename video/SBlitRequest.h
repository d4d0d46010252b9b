#pragma once
// What one blit operation works on, after clipping.

#include "foundation/core/ulxTypes.h"

namespace ulx::video {

struct SBlitRequest
{
    // Clipped destination rectangle, lower-right exclusive.
    s32 destX0 = 0, destY0 = 0, destX1 = 0, destY1 = 0;
    // Source rectangle corners after clipping.
    s32 sourceX0 = 0, sourceY0 = 0, sourceX1 = 0, sourceY1 = 0;
    u32 color = 0;
    // First source pixel; null without a source.
    const void* source = nullptr;
    // First destination pixel.
    void* dest = nullptr;
    u32 width = 0;
    u32 height = 0;
    // Without a source: destination bytes per pixel × width.
    u32 sourcePitch = 0;
    u32 destPitch = 0;
    u32 sourceBytesPerPixel = 0;
    u32 destBytesPerPixel = 0;
};

} // namespace ulx::video
