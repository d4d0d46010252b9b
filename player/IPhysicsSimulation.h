#pragma once
// The physics world of one scene: a static world built from the scene's
// collision triangles, dynamic bodies that behaviours make for their nodes,
// stepped once per frame by the player. Rotations cross it as Euler angles
// in degrees. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/vector3d.h"

namespace ulx::scene {
class ITriangleSelector;
}

namespace ulx::physics {

class CBulletBody;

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
    // A new body in the world; the world keeps its one reference, the caller
    // gets none (take one to keep it). Null, with a logged line, for values
    // that are not finite.
    virtual CBulletBody* createBody(s32 shapeType, f32 positionX, f32 positionY, f32 positionZ, f32 rotationX,
                                    f32 rotationY, f32 rotationZ, f32 sizeX, f32 sizeY, f32 sizeZ, f32 mass,
                                    bool affectedByGravity) = 0;
    virtual s32 bodyCount() const = 0;
    // Takes the body out of the world and releases the world's reference;
    // nothing for null or a body the world does not have.
    virtual void removeBody(CBulletBody* body) = 0;
    // Null outside 0 ... count - 1; no reference for the caller.
    virtual CBulletBody* body(s32 index) const = 0;
    // Kept for callers; the world does not use it.
    virtual s32 integerSetting() const = 0;
    virtual void setIntegerSetting(s32 value) = 0;
    // 1: the rigid-body world.
    virtual s32 physicsKind() const = 0;
    // The closest hit between the two points into `hit`; false when the ray
    // hits nothing.
    virtual bool rayTest(const core::vector3df& from, const core::vector3df& to, core::vector3df& hit) = 0;
    // rebuildStaticWorld with the default values; both words are ignored.
    virtual void rebuildStaticWorldDefault(s32 word1, s32 word2) = 0;
};

} // namespace ulx::physics
