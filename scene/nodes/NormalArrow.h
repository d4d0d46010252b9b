#pragma once
// The placement of one arrow of a node's normals view.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/quaternion.h"

namespace ulx::scene {

// Turns the arrow's +Y onto the normal n and puts its foot at position, in
// the mesh's own space; the caller applies the node's transformation after
// it.
inline core::matrix4 normalArrowMatrix(const core::vector3df& n, const core::vector3df& position)
{
    core::vector3df unit = n;
    unit.normalize();
    core::matrix4 m;
    // Straight down has no shortest rotation from +Y; mirror Y instead. The
    // second test catches normals so close to down that 1 + Y rounds to 0.
    if (unit.equals(core::vector3df(0, -1, 0)) || 1.0f + unit.Y <= 0.0f) {
        m.M[5] = -1.0f;
        m.knownIdentity = false;
    } else {
        core::quaternion q;
        q.rotationFromTo(unit, core::vector3df(0, 1, 0));
        q.writeMatrix(m);
    }
    m.setTranslation(position);
    return m;
}

} // namespace ulx::scene
