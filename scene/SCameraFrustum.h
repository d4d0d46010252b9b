#pragma once
// The view frustum of a camera: its position, six clip planes with outward
// unit normals (a point p is inside a plane when normal . p + distance <= 0),
// the box around it and the matrices it was made from.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/aabbox3d.h"
#include "foundation/core/plane3d.h"

namespace ulx::scene {

struct SCameraFrustum
{
    enum EPlane : u32 {
        EFP_FAR = 0,
        EFP_NEAR = 1,
        EFP_LEFT = 2,
        EFP_RIGHT = 3,
        EFP_BOTTOM = 4,
        EFP_TOP = 5,
        EFP_COUNT = 6
    };

    // Entries of Matrices the camera writes; 1 and 5 are free for others.
    enum EMatrix : u32 {
        ETS_VIEW = 0,
        ETS_PROJECTION = 2,
        ETS_VIEW_PROJECTION = 3,
        ETS_VIEW_INVERSE = 4,
        ETS_COUNT = 6
    };

    core::vector3df cameraPosition;
    core::plane3df planes[EFP_COUNT]{
        {core::vector3df(0, 1, 0), -0.0f}, {core::vector3df(0, 1, 0), -0.0f}, {core::vector3df(0, 1, 0), -0.0f},
        {core::vector3df(0, 1, 0), -0.0f}, {core::vector3df(0, 1, 0), -0.0f}, {core::vector3df(0, 1, 0), -0.0f}};
    core::aabbox3df boundingBox{-1, -1, -1, 1, 1, 1};
    core::matrix4 Matrices[ETS_COUNT];

    // Planes from matrix = projection x view, then the box.
    void setFromMatrix(const core::matrix4& matrix);

    // The planes alone. Inline, so that the software driver, which sits
    // below the scene library, culls with the same planes without linking it.
    void setPlanesFromMatrix(const core::matrix4& matrix)
    {
        const f32* m = matrix.M;
        planes[EFP_FAR] = core::plane3df(core::vector3df(m[3] - m[2], m[7] - m[6], m[11] - m[10]), m[15] - m[14]);
        planes[EFP_NEAR] = core::plane3df(core::vector3df(m[2], m[6], m[10]), m[14]);
        planes[EFP_LEFT] = core::plane3df(core::vector3df(m[3] + m[0], m[7] + m[4], m[11] + m[8]), m[15] + m[12]);
        planes[EFP_RIGHT] = core::plane3df(core::vector3df(m[3] - m[0], m[7] - m[4], m[11] - m[8]), m[15] - m[12]);
        planes[EFP_BOTTOM] =
            core::plane3df(core::vector3df(m[3] + m[1], m[7] + m[5], m[11] + m[9]), m[15] + m[13]);
        planes[EFP_TOP] = core::plane3df(core::vector3df(m[3] - m[1], m[7] - m[5], m[11] - m[9]), m[15] - m[13]);
        for (core::plane3df& plane : planes) {
            const f32 length = plane.Normal.length();
            // A degenerate matrix leaves a zero normal as it is rather than
            // filling the plane with infinities.
            if (length == 0.0f)
                continue;
            const f32 factor = -1.0f / length;
            plane.Normal *= factor;
            plane.D *= factor;
        }
    }
    void recalculateBoundingBox();

    // Far corners; (0, 0, 0) when the planes do not meet in one point.
    core::vector3df farLeftUp() const;
    core::vector3df farLeftDown() const;
    core::vector3df farRightUp() const;
    core::vector3df farRightDown() const;

    // The point where three planes meet; false (out untouched) when they
    // do not meet in one point.
    static bool intersectPlanes(const core::plane3df& a, const core::plane3df& b, const core::plane3df& c,
                                core::vector3df& out);
};

} // namespace ulx::scene
