/*
 * Keeps the lens values, the aim and the derived matrices side by side. The lens setters act at
 * once, but setUpVector and an unbound setTarget merely store a value that waits for the next
 * registerForDrawing. Two flags change this flow: one ties target and rotation together, the other
 * stops the view from being rebuilt.
 */
#pragma once
// The engine's camera: left-handed perspective (depth 0 to 1) or a
// projection set from outside, a left-handed look-at view and its frustum.

#include "scene/ICameraSceneNode.h"

namespace ulx::scene {

class CCameraSceneNode : public ICameraSceneNode
{
public:
    CCameraSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                     const core::vector3df& position = core::vector3df(0, 0, 0),
                     const core::vector3df& lookAt = core::vector3df(0, 0, 100),
                     ISceneNodeChangeNotifier* notifier = nullptr);

    void registerForDrawing() override;
    void draw() override;
    // The box belongs to the view frustum, not to any geometry of the node.
    const core::aabbox3df& localBoundingBox() const override { return ViewArea.boundingBox; }
    void setRotationRaw(const core::vector3df& rotation) override;
    u32 typeId() const override { return ESNT_CAMERA; }

    void setProjectionMatrix(const core::matrix4& projection, bool isOrthogonal) override;
    const core::matrix4& projectionMatrix() const override;
    // While fixed, registerForDrawing leaves the matrix given to setViewMatrix alone, and changes
    // of position, target or up vector do not reach the view.
    void setViewMatrixFixed(bool fixed) override { ViewMatrixFixed = fixed; }
    void setViewMatrix(const core::matrix4& view) override;
    const core::matrix4& viewMatrix() const override;
    void setTarget(const core::vector3df& target, ISceneNodeChangeNotifier* notifier = nullptr) override;
    const core::vector3df& target() const override { return Target; }
    void setUpVector(const core::vector3df& up) override { UpVector = up; }
    const core::vector3df& upVector() const override { return UpVector; }
    f32 nearValue() const override { return ZNear; }
    f32 farValue() const override { return ZFar; }
    f32 aspectRatio() const override { return Aspect; }
    f32 fieldOfView() const override { return Fovy; }
    void setNearValue(f32 value) override;
    void setFarValue(f32 value) override;
    void setAspectRatio(f32 value) override;
    void setFieldOfView(f32 radians) override;
    const SCameraFrustum* viewFrustum() const override { return &ViewArea; }
    void setReceivesInput(bool enabled) override { InputReceiverEnabled = enabled; }
    bool receivesInput() const override { return InputReceiverEnabled; }
    // Switching the binding on aligns nothing by itself; target and rotation meet at the next
    // setTarget or setRotationRaw.
    void setTargetRotationBinding(bool bound) override { TargetAndRotationBound = bound; }
    bool targetAndRotationBound() const override { return TargetAndRotationBound; }

    bool handleEvent(const SEngineEvent& event) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

protected:
    void recalculateProjection();
    void recalculateViewArea();

    // In world space: it is compared with and subtracted from worldPosition(), not the position
    // relative to the parent.
    core::vector3df Target;
    // Need not have unit length, as registerForDrawing normalizes a copy.
    core::vector3df UpVector{0, 1, 0};
    // In radians; the default is 72 degrees.
    f32 Fovy = 1.2566371f;
    // Width divided by height, 4 to 3 until the constructor finds a usable render target.
    f32 Aspect = 1.3333334f;
    f32 ZNear = 1.0f;
    f32 ZFar = 3000.0f;
    SCameraFrustum ViewArea;
    bool InputReceiverEnabled = true;
    bool TargetAndRotationBound = false;
    bool ViewMatrixFixed = false;
};

} // namespace ulx::scene
