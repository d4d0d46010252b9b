#pragma once
// Keeps a node, seen as an ellipsoid, from passing through a world of
// triangles, and lets it fall under gravity. Shared by the stock animator and
// the player's collision behaviour; the operations with bodies here are the
// ones the stock animator leaves as they are.

#include "foundation/core/vector3d.h"
#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class ITriangleSelector;

class ISceneNodeAnimatorCollisionResponse : public ISceneNodeAnimator
{
public:
    // True while the node stands on nothing it can rest on.
    virtual bool isFalling() const = 0;

    virtual void setEllipsoidRadius(const core::vector3df& radius) = 0;
    virtual core::vector3df getEllipsoidRadius() const = 0;

    virtual void setResponseFlag(bool on) { (void)on; }
    virtual bool responseFlag() const { return true; }

    // Gives the fall an upward push of speed against the gravity.
    virtual void jump(f32 speed) = 0;

    // The ellipsoid's centre is the node's position minus this vector.
    virtual void setEllipsoidTranslation(const core::vector3df& translation) = 0;
    virtual core::vector3df getEllipsoidTranslation() const = 0;

    // The animator holds a reference to the world; null moves nothing.
    virtual void setWorld(ITriangleSelector* world) = 0;
    // No reference for the caller.
    virtual ITriangleSelector* getWorld() const = 0;

    virtual bool secondaryState() const { return false; }

    virtual void setGravity(const core::vector3df& gravity) = 0;
    virtual core::vector3df getGravity() const = 0;
};

} // namespace ulx::scene
