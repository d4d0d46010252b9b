#pragma once
// The rigid physics body (behaviour 118), as far as the scripts set its
// body's velocity. The behaviour itself completes the class.

#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class CKestoAnimatorRigidPhysicsBody : public ISceneNodeAnimator
{
public:
    // Passed to the behaviour's physics body; nothing without one.
    virtual void setLinearVelocity(f32 x, f32 y, f32 z) = 0;
};

} // namespace ulx::scene
