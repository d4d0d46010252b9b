#pragma once
// Literal matrices and meshes for frames compared bit for bit: no maths
// library rounding takes part in them.

#include "foundation/core/CMatrix4.h"
#include "video/S3DVertex.h"

#include <vector>

namespace ulx::pixeltest {

// Perspective (left-handed): 1/tan(fov/2) = 1.5, near 1, far 10.
inline core::matrix4 perspective()
{
    core::matrix4 p;
    p[0] = 1.5f;
    p[5] = 1.5f;
    p[10] = 10.0f / 9.0f;
    p[11] = 1.0f;
    p[14] = -10.0f / 9.0f;
    p[15] = 0.0f;
    return p;
}

// A cube's 24 vertices (4 per face, outward normals, white) and 36 indices,
// every face wound the same way in its own a, b axes.
inline void cube(std::vector<video::S3DVertex2TCoords>& v, std::vector<u16>& idx, f32 half)
{
    for (u16 f = 0; f < 6; ++f) {
        const u32 axis = f / 2;
        const f32 sign = (f & 1) ? 1.0f : -1.0f;
        f32 n[3] = {0, 0, 0}, a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        n[axis] = sign;
        a[(axis + 1) % 3] = 1;
        b[(axis + 2) % 3] = 1;
        const f32 corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const auto& c : corners) {
            const core::vector3df p((n[0] + a[0] * c[0] + b[0] * c[1]) * half,
                                    (n[1] + a[1] * c[0] + b[1] * c[1]) * half,
                                    (n[2] + a[2] * c[0] + b[2] * c[1]) * half);
            v.push_back(video::S3DVertex2TCoords(p, core::vector3df(n[0], n[1], n[2]), 0xffffffff,
                                                 core::vector2df((c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f),
                                                 core::vector2df((c[0] + 1) * 0.25f, (c[1] + 1) * 0.25f)));
        }
        const u16 base = static_cast<u16>(4 * f);
        for (u16 k : {0, 1, 2, 0, 2, 3})
            idx.push_back(static_cast<u16>(base + k));
    }
}

} // namespace ulx::pixeltest
