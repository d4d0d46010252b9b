#pragma once
// A first-person camera: the mouse turns the view, mapped keys move the
// camera and make an attached collision response jump.

#include "scene/ISceneManager.h"
#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class ISceneNodeAnimatorCameraFPS : public ISceneNodeAnimator
{
public:
    // Units per millisecond.
    virtual f32 moveSpeed() const = 0;
    virtual void setMoveSpeed(f32 speed) = 0;
    // Degrees per full width of the window.
    virtual f32 rotateSpeed() const = 0;
    virtual void setRotateSpeed(f32 speed) = 0;
    // Entries with an action outside 0 to 4 are left out; the entries are
    // copied.
    virtual void setKeyMap(const SCamKeyMap* entries, s32 count) = 0;
    virtual void setVerticalMovement(bool allow) = 0;
};

} // namespace ulx::scene
