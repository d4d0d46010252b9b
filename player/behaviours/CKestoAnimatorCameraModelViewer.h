#pragma once
// The model-viewer camera (behaviour 105) for the player's "kcam" nodes:
// the camera stays on a sphere of a fixed radius around its own target, the
// mouse moves it round the target (horizontally and, when allowed,
// vertically), the turning can slide out after the mouse stops, and the
// wheel can zoom by moving the field of view between two bounds. It runs in
// the editor and while its camera is not the active one too, and never
// changes the camera's target. Input comes only through its camera.

#include "foundation/core/vector2d.h"
#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::scene {

class CKestoAnimatorCameraModelViewer : public CKestoAnimatorBase
{
public:
    // The field of view the zoom moves towards before any wheel event.
    static constexpr f32 INITIAL_ZOOM_TARGET = 90.0f;
    // The locked height before it is taken.
    static constexpr f32 HEIGHT_NOT_TAKEN = -66666.0f;

    CKestoAnimatorCameraModelViewer(ISceneManager* sceneManager, gui::ICursorControl* cursorControl,
                                    f32 rotateSpeed);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    bool wantsCameraEvents() const override { return true; }
    s32 typeId() const override;
    bool handleEvent(const SEngineEvent& event) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;
    // Three circles of the radius round the camera target.
    void drawAid(video::IVideoDriver* driver, ISceneNode* node, video::SColor colour) override;

    virtual f32 rotateSpeed() const { return RotateSpeed; }
    virtual void setRotateSpeed(f32 speed) { RotateSpeed = speed; }
    bool lookOnlyWhenMouseDown() const { return LookOnlyWhenMouseDown; }

    f32 radius() const { return Radius; }
    f32 zoomTarget() const { return ZoomTarget; }
    f32 lockedHeight() const { return LockedHeight; }
    core::vector2df slideVelocity() const { return SlideVelocity; }

private:
    void recentre();

    f32 RotateSpeed;
    f32 Radius = 100.0f;
    u32 LastAnimationTime = 0;
    core::vector2df CentreCursor;
    core::vector2df CursorPosition;
    core::vector2df DragPosition;
    bool SlideAfterMovementEnd = true;
    f32 SlidingSpeed = 500.0f;
    bool AllowZooming = false;
    f32 MinZoom = 20.0f;
    f32 MaxZoom = 100.0f;
    f32 ZoomSpeed = 1.6f;
    bool NoVerticalMovement = false;
    f32 ZoomTarget = INITIAL_ZOOM_TARGET;
    bool FirstUpdate = true;
    bool WasInactive = true;
    bool LookOnlyWhenMouseDown = true;
    bool MouseDown = false;
    // Horizontal in X, vertical in Y.
    core::vector2df SlideVelocity;
    f32 LockedHeight = HEIGHT_NOT_TAKEN;
};

} // namespace ulx::scene
