#pragma once
// A vertex of the simple software driver in screen space, as its triangle
// renderers read it.

#include "foundation/core/ulxTypes.h"

namespace ulx::video {

struct S2DVertex
{
    s32 X = 0; // column
    s32 Y = 0; // row, growing downwards
    s32 U = 0; // texture column in texels, 8 fraction bits
    s32 V = 0; // texture row in texels, 8 fraction bits
    s16 Z = 0; // depth, larger is nearer
    u16 Color = 0; // A1R5G5B5
};

} // namespace ulx::video
