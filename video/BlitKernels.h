#pragma once
// The per-format row loops behind CImage::blit, one per supported
// (operation, source format, destination format) triple.

#include "video/EBlitOperation.h"
#include "video/EColorFormat.h"
#include "video/SBlitRequest.h"

namespace ulx::video {

using BlitKernel = void (*)(const SBlitRequest& request);

// Source format -1 stands for no source. Operations 1 and 2 look only at
// the destination format. Null when the combination has no operation.
BlitKernel findBlitKernel(EBlitOperation operation, s32 sourceFormat, EColorFormat destFormat);

// The instruction sets the wide kernels may use. findBlitKernel picks the
// best the processor has up to the limit; all give the same pixels. Tests
// lower the limit to check each path on one machine.
enum class EBlitPath
{
    Scalar, // one pixel at a time
    SSE2,
    AVX2
};

// The best path this processor runs.
EBlitPath bestBlitPath();
// At most this path from now on (AVX2 by default).
void limitBlitPath(EBlitPath limit);

// The blends, exactly as the kernels compute them (unsigned 32-bit).
// 32-bit: colour c over d with factor f in 0..256; the alpha byte comes out 0.
constexpr u32 blend32(u32 d, u32 c, u32 f)
{
    const u32 dRB = d & 0x00ff00ff;
    const u32 dG = d & 0x0000ff00;
    const u32 rb = (dRB + ((((c & 0x00ff00ff) - dRB) * f) >> 8)) & 0x00ff00ff;
    const u32 g = (dG + ((((c & 0x0000ff00) - dG) * f) >> 8)) & 0x0000ff00;
    return rb | g;
}

// 16-bit: A1R5G5B5 colour c over d with factor f5 in 0..32; alpha bit 0.
constexpr u16 blend16(u32 d, u32 c, u32 f5)
{
    const u32 dRB = d & 0x7c1f;
    const u32 dG = d & 0x03e0;
    const u32 rb = (dRB + ((f5 * ((c & 0x7c1f) - dRB)) >> 5)) & 0x7c1f;
    const u32 g = (dG + ((((c & 0x03e0) - dG) * f5) >> 5)) & 0x03e0;
    return static_cast<u16>(rb | g);
}

} // namespace ulx::video
