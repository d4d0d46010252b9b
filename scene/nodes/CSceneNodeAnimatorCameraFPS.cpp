/*
 * Steers a camera from mouse and keyboard. handleEvent only records which mapped keys are down and
 * where the cursor is; animateNode does the moving, once per call, from that record and the time
 * elapsed. The view is not stored as angles but derived anew from the camera's target each time,
 * so a target set from elsewhere is taken up. After each mouse turn the cursor is put back in the
 * middle, which lets the view turn without end.
 */
#include "scene/nodes/CSceneNodeAnimatorCameraFPS.h"

#include "scene/ICameraSceneNode.h"
#include "scene/ISceneNodeAnimatorCollisionResponse.h"
#include "scene/device/ICursorControl.h"

namespace ulx::scene {

namespace {

// Windows virtual-key codes of the default bindings.
constexpr SCamKeyMap defaultKeyMap[] = {{0, 38}, {1, 40}, {2, 37}, {3, 39}, {4, 74}};

} // namespace

CSceneNodeAnimatorCameraFPS::CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl, const f32 rotateSpeed,
                                                         const f32 moveSpeed, const f32 jumpSpeed,
                                                         const SCamKeyMap* keyMapEntries, const s32 keyMapCount,
                                                         const bool noVerticalMovement)
    : CursorControl(cursorControl), MoveSpeed(moveSpeed), RotateSpeed(rotateSpeed), JumpSpeed(jumpSpeed),
      NoVerticalMovement(noVerticalMovement)
{
    setDebugName("CSceneNodeAnimatorCameraFPS");
    if (CursorControl)
        CursorControl->addReference();
    // clone passes no entries, gets the default bindings here and then replaces them with its own
    // map.
    if (keyMapEntries && keyMapCount != 0) {
        setKeyMap(keyMapEntries, keyMapCount);
    } else {
        for (const SCamKeyMap& entry : defaultKeyMap)
            KeyMap.append(entry);
    }
}

CSceneNodeAnimatorCameraFPS::~CSceneNodeAnimatorCameraFPS()
{
    if (CursorControl)
        CursorControl->releaseReference();
}

// Replaces the whole map; null entries leave it empty, so no key does anything.
void CSceneNodeAnimatorCameraFPS::setKeyMap(const SCamKeyMap* entries, const s32 count)
{
    KeyMap.clearAll();
    if (!entries)
        return;
    for (s32 i = 0; i < count; ++i)
        if (entries[i].action >= 0 && entries[i].action < static_cast<s32>(EA_COUNT))
            KeyMap.append(entries[i]);
}

// Returns true for events it has used up: mouse moves and mapped keys. The search stops at the
// first match, so a key mapped twice triggers only its first action, while several keys may share
// one action.
bool CSceneNodeAnimatorCameraFPS::handleEvent(const SEngineEvent& event)
{
    if (event.kind == EEK_MOUSE) {
        if (event.mouse.mouseKind != EMK_MOVED)
            return false;
        // Without a cursor control the mouse stays where it was.
        if (CursorControl)
            CursorPosition = CursorControl->relativePosition();
        return true;
    }
    if (event.kind == EEK_KEY) {
        for (const SCamKeyMap& entry : KeyMap) {
            if (entry.keyCode == event.key.keyCode) {
                KeysDown[entry.action] = event.key.pressed;
                return true;
            }
        }
    }
    return false;
}

// Needs a cursor control; both calls check for one. The position is read back rather than assumed
// to be 0.5, because the cursor may come to rest slightly off and animateNode compares for exact
// equality.
void CSceneNodeAnimatorCameraFPS::centreCursor()
{
    CursorControl->setRelativePosition(0.5f, 0.5f);
    CenterCursor = CursorControl->relativePosition();
    CursorPosition = CenterCursor;
}

void CSceneNodeAnimatorCameraFPS::animateNode(ISceneNode* node, const u32 timeMs)
{
    if (!node || node->typeId() != ESNT_CAMERA)
        return;
    auto* camera = dynamic_cast<ICameraSceneNode*>(node);
    if (!camera)
        return;

    // Taking over the current time makes the first step zero long instead of a jump by the whole
    // running time. The absolute transformation is refreshed because the view direction below is
    // computed from worldPosition.
    if (FirstUpdate) {
        camera->updateAbsoluteTransformation();
        if (CursorControl)
            centreCursor();
        LastAnimationTime = timeMs;
        FirstUpdate = false;
    }

    // The unsigned difference survives a wrap of the millisecond counter: from 4294967290 to 5 it
    // is 11.
    const f32 elapsed = static_cast<f32>(static_cast<u32>(timeMs - LastAnimationTime));
    LastAnimationTime = timeMs;

    core::vector3df pos = camera->position();
    core::vector3df rot = (camera->target() - camera->worldPosition()).directionToRotationDegrees();

    if (CursorControl) {
        CursorPosition = CursorControl->relativePosition();
        if (CursorPosition.X != CenterCursor.X || CursorPosition.Y != CenterCursor.Y) {
            // The turn follows the distance moved, not the elapsed time. With a RotateSpeed of
            // 100, a cursor at 0.6 adds 10 degrees.
            rot.Y -= (0.5f - CursorPosition.X) * RotateSpeed;
            rot.X -= (0.5f - CursorPosition.Y) * RotateSpeed;
            const f32 m = MaxVerticalAngle;
            // Looking to the other side of level appears as angles just below 360. With a limit of
            // 88, a pitch of 100 goes back to 88 and one of 200 to 272, which is -88. The wider
            // test must come first, as the second would also catch 200.
            if (rot.X > m * 2 && rot.X < 360.0f - m)
                rot.X = 360.0f - m;
            else if (rot.X > m && rot.X < 360.0f - m)
                rot.X = m;
            centreCursor();
        }
    }

    const f32 toRadians = 0.017453292f;
    const f32 length = pos.length();
    // At least 1, so that a camera at the origin still has a target in front of it. Elsewhere the
    // target distance grows with the position: (30, 0, 40) gives 50.
    const f32 dist = length > 1.0f ? length : 1.0f;

    core::vector3df target(0, 0, dist);
    core::matrix4 turn;
    turn.setRotationRadians(core::vector3df(rot.X * toRadians, rot.Y * toRadians, 0));
    turn.transformPointInPlace(target);

    core::vector3df direction;
    // Built from the heading alone, so looking up or down neither lifts nor slows the walk.
    if (NoVerticalMovement) {
        direction.set(0, 0, dist);
        core::matrix4 heading;
        heading.setRotationRadians(core::vector3df(0, rot.Y * toRadians, 0));
        heading.transformPointInPlace(direction);
    } else {
        direction = target;
    }
    direction.normalize();

    // Elapsed time is in milliseconds, so MoveSpeed is units per millisecond: 16 ms at 0.5 give 8
    // units. Opposite keys cancel out.
    const f32 step = elapsed * MoveSpeed;
    if (KeysDown[EA_FORWARD])
        pos += direction * step;
    if (KeysDown[EA_BACKWARD])
        pos -= direction * step;

    // Points to the left of the view. It is as long as target is far, hence the normalizing before
    // use.
    core::vector3df strafe = target.cross(camera->upVector());
    if (NoVerticalMovement)
        strafe.Y = 0;
    strafe.normalize();
    if (KeysDown[EA_STRAFE_LEFT])
        pos += strafe * step;
    if (KeysDown[EA_STRAFE_RIGHT])
        pos -= strafe * step;

    // Jumping is left to the collision response; a camera without one ignores the key. A held key
    // jumps again as soon as the response no longer reports falling.
    if (KeysDown[EA_JUMP]) {
        for (ISceneNodeAnimator* animator : camera->animators()) {
            if (animator->typeId() != ESNAT_COLLISION_RESPONSE)
                continue;
            auto* response = dynamic_cast<ISceneNodeAnimatorCollisionResponse*>(animator);
            if (response && !response->isFalling())
                response->jump(JumpSpeed);
        }
    }

    camera->setPositionRaw(pos);
    TargetVector = target;
    // The target moves along with the position, so walking does not turn the view.
    camera->setTarget(target + pos);
}

// The copy shares the cursor control, with a reference of its own, and takes over speeds and
// bindings. Pressed keys and the first-update state start fresh, so it centres the cursor when
// first animated.
ISceneNodeAnimator* CSceneNodeAnimatorCameraFPS::clone(ISceneNode*, ISceneManager*, void*)
{
    auto* copy = new CSceneNodeAnimatorCameraFPS(CursorControl, RotateSpeed, MoveSpeed, JumpSpeed, nullptr, 0,
                                                 NoVerticalMovement);
    copy->KeyMap = KeyMap;
    return copy;
}

} // namespace ulx::scene
