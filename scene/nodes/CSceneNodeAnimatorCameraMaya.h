#pragma once
// The stock orbiting camera animator for the engine camera. Drags show live
// while their button is held and are committed when it is released; a zoom
// drag keeps rotation and translation from starting.

#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"
#include "scene/ISceneNodeAnimatorCameraMaya.h"

namespace ulx::gui {
class ICursorControl;
}

namespace ulx::scene {

class CSceneNodeAnimatorCameraMaya : public ISceneNodeAnimatorCameraMaya
{
public:
    // The cursor control is referenced and may be null (the mouse then
    // stays in the middle of the window).
    CSceneNodeAnimatorCameraMaya(gui::ICursorControl* cursorControl, f32 rotateSpeed, f32 zoomSpeed,
                                 f32 translateSpeed);
    ~CSceneNodeAnimatorCameraMaya() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    bool wantsCameraEvents() const override { return true; }
    s32 typeId() const override { return ESNAT_CAMERA_MAYA; }
    bool handleEvent(const SEngineEvent& event) override;

    f32 moveSpeed() const override { return TranslateSpeed; }
    void setMoveSpeed(f32 speed) override { TranslateSpeed = speed; }
    f32 rotateSpeed() const override { return RotateSpeed; }
    void setRotateSpeed(f32 speed) override { RotateSpeed = speed; }
    f32 zoomSpeed() const override { return ZoomSpeed; }
    void setZoomSpeed(f32 speed) override { ZoomSpeed = speed; }

private:
    enum EButton : u32 { EB_LEFT, EB_MIDDLE, EB_RIGHT, EB_COUNT };

    bool MouseButtons[EB_COUNT] = {};
    gui::ICursorControl* CursorControl;
    // Where this animator put the camera last.
    core::vector3df CameraPosition;
    bool Zooming = false;
    bool Rotating = false;
    bool Translating = false;
    f32 ZoomSpeed;
    f32 RotateSpeed;
    f32 TranslateSpeed;
    core::vector2df RotateStart;
    core::vector2df ZoomStart;
    core::vector2df TranslateStart;
    // The committed values; drags change them when they end.
    f32 CurrentZoom = 70.0f;
    f32 RotationX = 0;
    f32 RotationY = 0;
    core::vector3df OldTarget;
    // Compared only, never followed.
    const ISceneNode* OldCamera = nullptr;
    core::vector2df MousePosition{0.5f, 0.5f};
};

} // namespace ulx::scene
