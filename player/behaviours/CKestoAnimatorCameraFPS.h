#pragma once
// The player's first-person camera (behaviour 104) for its "kcam" nodes:
// the mouse turns the view (centred on the window, or only while the left
// button drags), mapped keys move the camera along the view and sideways,
// the jump key makes the node's collision responses jump, and an optional
// glide lets the camera slow down after the keys are released.
//
// Built on the engine's first-person camera interface rather than on the
// player's behaviour base, so it keeps its own scene manager (not counted)
// and cursor control (counted). It takes input only through its camera.
// Main thread only.

#include "foundation/core/ulxArray.h"
#include "foundation/core/vector2d.h"
#include "foundation/core/vector3d.h"
#include "player/IKestoSerializationSupport.h"
#include "player/behaviours/IKestoAnimationDrawerSupport.h"
#include "scene/ISceneNodeAnimatorCameraFPS.h"

namespace ulx::gui {
class ICursorControl;
}

namespace ulx::scene {

class CKestoAnimatorCameraFPS : public ISceneNodeAnimatorCameraFPS,
                                public IKestoSerializationSupport,
                                public IKestoAnimationDrawerSupport
{
public:
    enum EAction : s32 { ACTION_FORWARD, ACTION_BACKWARD, ACTION_STRAFE_LEFT, ACTION_STRAFE_RIGHT, ACTION_JUMP };
    static constexpr s32 ACTION_COUNT = 5;

    struct SCamKeyMap
    {
        s32 action;
        s32 keyCode;
        // 0 for none; never matches a key code 0.
        s32 secondKeyCode;
    };

    // Without pairs (or a count of 0) the default map: arrows and WASD move,
    // Space jumps. A reference is taken on the cursor control when given.
    // The defaults let a test double be made empty.
    explicit CKestoAnimatorCameraFPS(ISceneManager* sceneManager = nullptr,
                                     gui::ICursorControl* cursorControl = nullptr, f32 rotateSpeed = 300.0f,
                                     f32 moveSpeed = 0.1f, f32 jumpSpeed = 4.0f,
                                     const scene::SCamKeyMap* pairs = nullptr, s32 pairCount = 0,
                                     bool noVerticalMovement = false);
    ~CKestoAnimatorCameraFPS() override;
    CKestoAnimatorCameraFPS(const CKestoAnimatorCameraFPS&) = delete;
    CKestoAnimatorCameraFPS& operator=(const CKestoAnimatorCameraFPS&) = delete;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    bool wantsCameraEvents() const override { return true; }
    s32 typeId() const override;
    bool handleEvent(const SEngineEvent& event) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    f32 moveSpeed() const override { return MoveSpeed; }
    void setMoveSpeed(f32 speed) override { MoveSpeed = speed; }
    f32 rotateSpeed() const override { return RotateSpeed; }
    void setRotateSpeed(f32 speed) override { RotateSpeed = speed; }
    // Empties the map, then one entry without a second key per pair whose
    // action is 0 to 4, in pair order.
    void setKeyMap(const scene::SCamKeyMap* pairs, s32 count) override;
    void setVerticalMovement(bool allow) override { NoVerticalMovement = !allow; }
    virtual void setJumpSpeed(f32 speed) { JumpSpeed = speed; }
    virtual bool lookOnlyWhenMouseDown() const { return LookOnlyWhenMouseDown; }

    f32 jumpSpeed() const { return JumpSpeed; }
    f32 maxVerticalAngle() const { return MaxVerticalAngle; }
    bool canFly() const { return !NoVerticalMovement; }
    s32 msToSlowDown() const { return MsToSlowDown; }
    const core::array<SCamKeyMap>& keyMap() const { return KeyMap; }
    bool keyDown(s32 action) const { return action >= 0 && action < ACTION_COUNT && KeysDown[action]; }
    ISceneManager* sceneManager() const { return SceneManager; }

    // The default map of the first-person kinds (this and the keyboard
    // character).
    static void fillDefaultKeyMap(core::array<SCamKeyMap>& map);
    // The first entry whose key code, or non-zero second key code, is the
    // key's sets that action's state; false when no entry has it.
    static bool applyKey(const core::array<SCamKeyMap>& map, bool* states, s32 keyCode, bool pressed);
    static void takePairs(core::array<SCamKeyMap>& map, const scene::SCamKeyMap* pairs, s32 count);

private:
    // Puts the cursor at the window centre and takes its answer as the
    // resting place.
    void recentre();

    ISceneManager* SceneManager;
    gui::ICursorControl* CursorControl;
    f32 MaxVerticalAngle = 88.0f;
    f32 MoveSpeed;
    f32 RotateSpeed;
    f32 JumpSpeed;
    u32 LastAnimationTime = 0;
    core::array<SCamKeyMap> KeyMap;
    core::vector2df CentreCursor;
    core::vector2df CursorPosition;
    core::vector2df DragPosition;
    bool KeysDown[ACTION_COUNT] = {};
    bool FirstUpdate = true;
    bool MouseDown = false;
    bool NoVerticalMovement;
    bool LookOnlyWhenMouseDown = false;
    s32 MsToSlowDown = 0;
    core::vector3df GlideVelocity;
    u32 GlideStart = 0;
};

} // namespace ulx::scene
