#pragma once
// The collision response (behaviour 103), as far as the player hands it the
// scene's world collision selector and its node variables read and set its
// sliding value, and the scripts restart it and set its body's velocity.
// The behaviour itself completes the class.

#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class ITriangleSelector;

class CKestoAnimatorCollisionResponse : public ISceneNodeAnimator
{
public:
    // Holds the new selector with a reference and releases the old one.
    virtual void setWorldSelector(ITriangleSelector* selector) = 0;

    // The distance kept from surfaces in the collision query.
    virtual void setSlidingValue(f32 value) = 0;
    virtual f32 slidingValue() const = 0;
    // From now on the sliding value is no longer derived from the movement.
    virtual void fixSlidingValue() = 0;

    // Passed to the behaviour's physics body; nothing without one.
    virtual void setLinearVelocity(f32 x, f32 y, f32 z) = 0;
};

} // namespace ulx::scene
