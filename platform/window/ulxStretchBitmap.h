#pragma once
// The plain stretched copy of a device-independent bitmap onto a 32-bit
// A8R8G8B8 target, shared by the backends so every one shows the same pixels.

#include "platform/window/IWindowSystem.h"

namespace ulx::os {

// Each target pixel (x, y) takes the source pixel
// (left + x * width / targetWidth, top + y * height / targetHeight), its
// channels read through the bitmap's masks and widened to 8 bits with
// rounding; a zero alpha mask gives opaque pixels. The source rectangle is
// clipped to the bitmap; nothing is drawn when it is empty or the bitmap is
// malformed (false).
bool stretchBitmapToArgb(const SBitmapDesc& bitmap, const void* pixels, const core::recti& source, u32* target,
                         s32 targetWidth, s32 targetHeight, u32 targetPitchPixels);

} // namespace ulx::os
