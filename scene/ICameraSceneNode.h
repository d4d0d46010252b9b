#pragma once
// A camera: a scene node with a projection, a look-at view rebuilt every
// frame from its world position, target and up vector, and the frustum of
// both. Input events reach the animators that ask for them.

#include "scene/ISceneNode.h"
#include "scene/SCameraFrustum.h"
#include "scene/device/IEventReceiver.h"

namespace ulx::scene {

class ICameraSceneNode : public ISceneNode, public IEventReceiver
{
public:
    ICameraSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                     const core::vector3df& position = core::vector3df(0, 0, 0),
                     const core::vector3df& rotation = core::vector3df(0, 0, 0),
                     const core::vector3df& scale = core::vector3df(1, 1, 1),
                     ISceneNodeChangeNotifier* notifier = nullptr)
        : ISceneNode(parent, sceneManager, id, position, rotation, scale, notifier)
    {
    }

    // Stored as given; the view-projection product is not refreshed here.
    virtual void setProjectionMatrix(const core::matrix4& projection, bool isOrthogonal) = 0;
    virtual const core::matrix4& projectionMatrix() const = 0;
    virtual void setViewMatrixFixed(bool fixed) = 0;
    virtual void setViewMatrix(const core::matrix4& view) = 0;
    virtual const core::matrix4& viewMatrix() const = 0;
    virtual void setTarget(const core::vector3df& target, ISceneNodeChangeNotifier* notifier = nullptr) = 0;
    virtual const core::vector3df& target() const = 0;
    virtual void setUpVector(const core::vector3df& up) = 0;
    virtual const core::vector3df& upVector() const = 0;
    virtual f32 nearValue() const = 0;
    virtual f32 farValue() const = 0;
    virtual f32 aspectRatio() const = 0;
    // Vertical, in radians.
    virtual f32 fieldOfView() const = 0;
    virtual void setNearValue(f32 value) = 0;
    virtual void setFarValue(f32 value) = 0;
    virtual void setAspectRatio(f32 value) = 0;
    virtual void setFieldOfView(f32 radians) = 0;
    virtual const SCameraFrustum* viewFrustum() const = 0;
    virtual void setReceivesInput(bool enabled) = 0;
    virtual bool receivesInput() const = 0;
    virtual bool isOrthogonal() const { return IsOrthogonal; }
    // Bound: setTarget turns the camera and setRotationRaw moves the target.
    virtual void setTargetRotationBinding(bool bound) = 0;
    virtual bool targetAndRotationBound() const = 0;

protected:
    bool IsOrthogonal = false;
};

} // namespace ulx::scene
