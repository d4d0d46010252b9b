#pragma once
// The physics world of one scene: a static world built from the scene's
// collision triangles, stepped once per frame by the player. Only what the
// player itself calls is declared so far; the physics bridge completes the
// interface.

#include "foundation/core/IReferenceCounted.h"

namespace ulx::scene {
class ITriangleSelector;
}

namespace ulx::physics {

class IPhysicsSimulation : public virtual IReferenceCounted
{
public:
    // Keeps the selector with a reference (null allowed), releases the old
    // one and rebuilds the static world from it.
    virtual void setWorldGeometry(scene::ITriangleSelector* selector) = 0;
    virtual scene::ITriangleSelector* worldGeometry() const = 0;
    // The four values are accepted and not used.
    virtual void rebuildStaticWorld(f32 x, f32 y, f32 z, f32 size) = 0;
    // One simulation step, timed by the device's virtual time.
    virtual void step() = 0;
};

} // namespace ulx::physics
