#pragma once
// A camera orbiting its target with the mouse: the left button rotates, the
// middle button (or left and right together) zooms, the right one moves the
// target in the view plane.

#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class ISceneNodeAnimatorCameraMaya : public ISceneNodeAnimator
{
public:
    // The translation speed.
    virtual f32 moveSpeed() const = 0;
    virtual void setMoveSpeed(f32 speed) = 0;
    virtual f32 rotateSpeed() const = 0;
    virtual void setRotateSpeed(f32 speed) = 0;
    virtual f32 zoomSpeed() const = 0;
    virtual void setZoomSpeed(f32 speed) = 0;
};

} // namespace ulx::scene
