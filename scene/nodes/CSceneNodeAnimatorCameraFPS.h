#pragma once
// The stock first-person camera animator for the engine camera: the mouse
// turns the view (pitch held within 88 degrees of level), mapped keys move
// and strafe, and the jump key makes the camera's collision response jump.

#include "foundation/core/ulxArray.h"
#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"
#include "scene/ISceneNodeAnimatorCameraFPS.h"

namespace ulx::gui {
class ICursorControl;
}

namespace ulx::scene {

class CSceneNodeAnimatorCameraFPS : public ISceneNodeAnimatorCameraFPS
{
public:
    using SCamKeyMap = scene::SCamKeyMap;

    // The cursor control is referenced and may be null (the view then does
    // not turn). Without entries (or a count of 0) the arrows move and J
    // jumps.
    CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl, f32 rotateSpeed, f32 moveSpeed, f32 jumpSpeed,
                                const SCamKeyMap* keyMapEntries, s32 keyMapCount, bool noVerticalMovement);
    ~CSceneNodeAnimatorCameraFPS() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    bool wantsCameraEvents() const override { return true; }
    s32 typeId() const override { return ESNAT_CAMERA_FPS; }
    bool handleEvent(const SEngineEvent& event) override;

    f32 moveSpeed() const override { return MoveSpeed; }
    void setMoveSpeed(f32 speed) override { MoveSpeed = speed; }
    f32 rotateSpeed() const override { return RotateSpeed; }
    void setRotateSpeed(f32 speed) override { RotateSpeed = speed; }
    void setKeyMap(const SCamKeyMap* entries, s32 count) override;
    void setVerticalMovement(bool allow) override { NoVerticalMovement = !allow; }

private:
    enum EAction : u32 { EA_FORWARD, EA_BACKWARD, EA_STRAFE_LEFT, EA_STRAFE_RIGHT, EA_JUMP, EA_COUNT };

    // Puts the cursor back in the middle of the window and takes that as the
    // resting place of the mouse.
    void centreCursor();

    gui::ICursorControl* CursorControl;
    f32 MaxVerticalAngle = 88.0f;
    f32 MoveSpeed;
    f32 RotateSpeed;
    f32 JumpSpeed;
    u32 LastAnimationTime = 0;
    core::vector3df TargetVector;
    core::array<SCamKeyMap> KeyMap;
    core::vector2df CenterCursor;
    core::vector2df CursorPosition;
    bool KeysDown[EA_COUNT] = {};
    bool FirstUpdate = true;
    bool NoVerticalMovement;
};

} // namespace ulx::scene
