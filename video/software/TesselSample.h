#pragma once
// Texel fetches shared by the textured Tessel members: the bilinear four with
// wrap by masks (per-channel sums of about channel × 512) and the nearest
// texel, the upper-left of those four.

#include "video/software/ITesselShader.h"
#include "video/software/TesselNumbers.h"

#include <cstring>

namespace ulx::video::tessel {

inline u32 loadTexel(const u8* data, u32 offset)
{
    u32 t;
    std::memcpy(&t, data + offset, 4);
    return t;
}

// Weighted sums of one stage at (tx, ty) in 9-bit fixed point.
struct SBilinear
{
    s32 r, g, b, a;
};

inline SBilinear bilinear(const STesselTextureStage& st, s32 tx, s32 ty)
{
    const u32 xMask = st.widthMask >> 7;
    const u32 yMask = st.heightMask >> 9;
    const u32 x0 = static_cast<u32>(tx >> 7) & xMask;
    const u32 x1 = static_cast<u32>(wrapAdd(tx, 512) >> 7) & xMask;
    const u32 row0 = (static_cast<u32>(ty >> 9) & yMask) << st.pitchLog2;
    const u32 row1 = (static_cast<u32>(wrapAdd(ty, 512) >> 9) & yMask) << st.pitchLog2;
    const u32 t00 = loadTexel(st.data, x0 | row0);
    const u32 t10 = loadTexel(st.data, x1 | row0);
    const u32 t01 = loadTexel(st.data, x0 | row1);
    const u32 t11 = loadTexel(st.data, x1 | row1);
    const s32 fx = tx & 511;
    const s32 fy = ty & 511;
    const s32 w00 = ((512 - fy) * (512 - fx)) >> 9;
    const s32 w10 = ((512 - fy) * fx) >> 9;
    const s32 w01 = (fy * (512 - fx)) >> 9;
    const s32 w11 = (fy * fx) >> 9;
    const auto sum = [&](u32 shift) {
        return static_cast<s32>((t00 >> shift) & 255) * w00 + static_cast<s32>((t10 >> shift) & 255) * w10 +
               static_cast<s32>((t01 >> shift) & 255) * w01 + static_cast<s32>((t11 >> shift) & 255) * w11;
    };
    return {sum(16), sum(8), sum(0), sum(24)};
}

inline u32 nearest(const STesselTextureStage& st, s32 tx, s32 ty)
{
    const u32 x = static_cast<u32>(tx >> 7) & (st.widthMask >> 7);
    const u32 row = (static_cast<u32>(ty >> 9) & (st.heightMask >> 9)) << st.pitchLog2;
    return loadTexel(st.data, x | row);
}

// 255 from 255 × 512 on, else the sum's channel.
inline u32 saturate(s32 v) { return v >= 130560 ? 255u : static_cast<u32>(v >> 9) & 255u; }

inline u32 pack(u32 r, u32 g, u32 b) { return r << 16 | g << 8 | b; }

inline u32 channel(u32 pixel, u32 shift) { return (pixel >> shift) & 255u; }

} // namespace ulx::video::tessel
