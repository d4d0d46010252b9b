/*
 * Adds up frames and primitives on each call and recomputes both rates only when the current
 * window closes, so the old rates stand until then.
 */
#include "video/CFrameRateCounter.h"

#include <cmath>

namespace ulx::video {

void CFrameRateCounter::update(u32 nowMs, u32 primitives)
{
    PrimitivesTotal += primitives;
    PrimitivesInWindow += primitives;
    ++FramesInWindow;
    PrimitivesLastFrame = primitives;

    // Unsigned difference: a window spanning the 32-bit wrap still measures right.
    const u32 elapsed = nowMs - WindowStartMs;
    if (elapsed < 1500)
        return;

    // elapsed is at least 1500 here, so this cannot divide by zero; 91 frames in 1500 ms give
    // 60.67, rounded up to 61.
    const f32 r = 1.0f / static_cast<f32>(elapsed);
    FramesPerSecond = static_cast<s32>(std::ceil(static_cast<f32>(FramesInWindow) * 1000.0f * r));
    PrimitivesPerSecond = static_cast<u32>(std::ceil(static_cast<f32>(PrimitivesInWindow) * 1000.0f * r));
    WindowStartMs = nowMs;
    FramesInWindow = 0;
    PrimitivesInWindow = 0;
}

} // namespace ulx::video
