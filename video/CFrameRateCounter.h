#pragma once
// Frames and primitives per second over measuring windows of at least
// 1.5 seconds, and the primitives of the last frame and in total.

#include "foundation/core/ulxTypes.h"

namespace ulx::video {

struct CFrameRateCounter
{
    s32 FramesPerSecond = 60;
    u32 PrimitivesLastFrame = 0;
    u32 WindowStartMs = 0;
    u32 FramesInWindow = 0;
    u32 PrimitivesInWindow = 0;
    u32 PrimitivesPerSecond = 0;
    u32 PrimitivesTotal = 0;

    // Called once per frame with the real time and the frame's primitives.
    void update(u32 nowMs, u32 primitives);
};

} // namespace ulx::video
