#pragma once
// The keyboard-controlled character (behaviour 115): keys turn the node,
// walk it (or, with Shift, run it) forwards and backwards, and make it jump
// through its collision response, with optional acceleration and
// deceleration. For an animated mesh node with a skinned mesh it plays the
// named animations for standing, walking, running and jumping. It takes
// keys from the scene manager's receiver list, registering on its first
// node outside the editor.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "foundation/core/vector3d.h"
#include "player/behaviours/CKestoAnimatorBase.h"
#include "player/behaviours/CKestoAnimatorCameraFPS.h"

namespace ulx::scene {

class CKestoAnimatorKeyboardControlled : public CKestoAnimatorBase
{
public:
    using SCamKeyMap = CKestoAnimatorCameraFPS::SCamKeyMap;
    enum EAnimation : s32 { ANIMATION_STAND, ANIMATION_WALK, ANIMATION_JUMP, ANIMATION_RUN };

    // Run speed twice the move speed; the default key map without pairs.
    // The defaults let a test double be made empty.
    explicit CKestoAnimatorKeyboardControlled(ISceneManager* sceneManager = nullptr,
                                              gui::ICursorControl* cursorControl = nullptr,
                                              f32 rotateSpeed = 300.0f, f32 moveSpeed = 0.1f, f32 jumpSpeed = 0.2f,
                                              const scene::SCamKeyMap* pairs = nullptr, s32 pairCount = 0);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    bool wantsCameraEvents() const override { return true; }
    s32 typeId() const override;
    // Keys only; never consumed.
    bool handleEvent(const SEngineEvent& event) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // Units per millisecond when walking; the run speed is its own.
    virtual f32 moveSpeed() const { return MoveSpeed; }
    virtual void setMoveSpeed(f32 speed) { MoveSpeed = speed; }
    virtual void setJumpSpeed(f32 speed) { JumpSpeed = speed; }
    virtual f32 rotateSpeed() const { return RotateSpeed; }
    virtual void setRotateSpeed(f32 speed) { RotateSpeed = speed; }
    virtual void setKeyMap(const scene::SCamKeyMap* pairs, s32 count);

    // Plays (or, check only, tests whether the node plays) the named range
    // of that animation; false unless a check finds it playing.
    bool playAnimation(ISceneNode* node, s32 which, bool reversed, bool checkOnly);

    // The shortest time between two jumps with "PauseAfterJump", from the
    // scene's gravity; saturated, since a tiny gravity gives a huge pause.
    static s32 minimumJumpPause(f32 gravity, f32 jumpSpeed);

    f32 runSpeed() const { return RunSpeed; }
    void setRunSpeed(f32 speed) { RunSpeed = speed; }
    f32 jumpSpeed() const { return JumpSpeed; }
    f32 accelerationSpeed() const { return AccelerationSpeed; }
    f32 decelerationSpeed() const { return DecelerationSpeed; }
    f32 currentSpeed() const { return CurrentSpeed; }
    const core::stringc& animationName(s32 which) const { return Names[which & 3]; }
    void setAnimationName(s32 which, const char* name) { Names[which & 3] = name ? name : ""; }
    void setUseAcceleration(bool on) { UseAcceleration = on; }
    void setAccelerationSpeeds(f32 acceleration, f32 deceleration)
    {
        AccelerationSpeed = acceleration;
        DecelerationSpeed = deceleration;
    }
    void setPauseAfterJump(bool on) { PauseAfterJump = on; }
    void setDisableWithoutActiveCamera(bool on) { DisableWithoutActiveCamera = on; }
    void setAdditionalRotation(const core::vector3df& degrees) { AdditionalRotation = degrees; }

private:
    // Editor mode: fills the empty names from the mesh's ranges by score.
    void guessAnimationNames(ISceneNode* node);

    bool DisableWithoutActiveCamera = false;
    bool UseAcceleration = false;
    bool PauseAfterJump = false;
    f32 MoveSpeed;
    f32 RunSpeed;
    f32 RotateSpeed;
    f32 JumpSpeed;
    f32 AccelerationSpeed = 0.1f;
    f32 DecelerationSpeed = 0.1f;
    core::vector3df AdditionalRotation;
    // Stand, walk, jump, run.
    core::stringc Names[4];
    core::array<SCamKeyMap> KeyMap;
    bool KeysDown[CKestoAnimatorCameraFPS::ACTION_COUNT] = {};
    u32 LastAnimationTime = 0;
    u32 LastJumpTime = 0;
    bool FirstUpdate = true;
    ISceneNode* LastNode = nullptr;
    bool ShiftDown = false;
    f32 CurrentSpeed = 0;
    bool MovingForward = false;
};

} // namespace ulx::scene
