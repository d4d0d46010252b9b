/*
 * Turns the frustum's planes into far corner points and a surrounding box. setFromMatrix stores
 * the planes first, because each corner is solved from three of them and the box is built from the
 * corners. The box also starts from cameraPosition, so that must be current before the call.
 */
#include "scene/SCameraFrustum.h"

#include <cmath>

namespace ulx::scene {

void SCameraFrustum::setFromMatrix(const core::matrix4& matrix)
{
    setPlanesFromMatrix(matrix);
    recalculateBoundingBox();
}

namespace {

// Gives the line two planes share as a point and a direction. It relies on unit normals: with x =
// 2 and y = 3 (D of -2 and -3), d is 0, det is 1, and the point is (2, 3, 0) with direction (0, 0,
// 1).
bool lineOfPlanes(const core::plane3df& a, const core::plane3df& b, core::vector3df& point, core::vector3df& direction)
{
    const f32 la = a.Normal.length();
    const f32 lb = b.Normal.length();
    const f32 d = a.Normal.dot(b.Normal);
    const f64 det = static_cast<f64>(la) * lb - static_cast<f64>(d) * d;
    // Parallel planes and zero normals bring det to about 0, and dividing by it would blow up.
    if (std::abs(det) < 1e-8)
        return false;
    direction = a.Normal.cross(b.Normal);
    const f32 inverse = static_cast<f32>(1.0 / det);
    point = a.Normal * ((d * b.D - lb * a.D) * inverse) + b.Normal * ((d * a.D - la * b.D) * inverse);
    return true;
}

} // namespace

bool SCameraFrustum::intersectPlanes(const core::plane3df& a, const core::plane3df& b, const core::plane3df& c,
                                     core::vector3df& out)
{
    core::vector3df point;
    core::vector3df direction;
    if (!lineOfPlanes(a, b, point, direction))
        return false;
    const f32 along = c.Normal.dot(direction);
    // The third plane runs parallel to the line, so there is no single crossing.
    if (along == 0.0f)
        return false;
    // Continuing the example, z = 4 has D = -4, so t is 4 and out is (2, 3, 4).
    const f32 t = -(c.Normal.dot(point) + c.D) / along;
    out = point + direction * t;
    return true;
}

void SCameraFrustum::recalculateBoundingBox()
{
    boundingBox.reset(cameraPosition);
    boundingBox.includePoint(farLeftUp());
    boundingBox.includePoint(farRightUp());
    boundingBox.includePoint(farLeftDown());
    boundingBox.includePoint(farRightDown());
}

core::vector3df SCameraFrustum::farLeftUp() const
{
    core::vector3df p;
    // The result can be ignored because a failed call leaves p at its initial zero.
    intersectPlanes(planes[EFP_FAR], planes[EFP_TOP], planes[EFP_LEFT], p);
    return p;
}

core::vector3df SCameraFrustum::farLeftDown() const
{
    core::vector3df p;
    intersectPlanes(planes[EFP_FAR], planes[EFP_BOTTOM], planes[EFP_LEFT], p);
    return p;
}

core::vector3df SCameraFrustum::farRightUp() const
{
    core::vector3df p;
    intersectPlanes(planes[EFP_FAR], planes[EFP_TOP], planes[EFP_RIGHT], p);
    return p;
}

core::vector3df SCameraFrustum::farRightDown() const
{
    core::vector3df p;
    intersectPlanes(planes[EFP_FAR], planes[EFP_BOTTOM], planes[EFP_RIGHT], p);
    return p;
}

} // namespace ulx::scene
