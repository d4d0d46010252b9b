/*
 * Events and frames meet through shared state: events record which keys and button are held and
 * where the cursor is, and the per-frame call turns that into a new position and target for the
 * active camera. View angles are not stored but derived anew from the camera's present target. The
 * first frame past the activity checks sets the clock, so its elapsed time is zero. Neither the
 * attributes nor the binary block carry the key map.
 */
#include "player/behaviours/CKestoAnimatorCameraFPS.h"

#include "foundation/core/CMatrix4.h"
#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/device/ICursorControl.h"

#include <cmath>

namespace ulx::scene {

namespace {

constexpr f32 toRadians = 0.017453292519943295f;

// How far a release must lie from the last drag step, in 1/600 of the
// window, to count as the end of a drag in motion.
bool movedSinceDrag(const core::vector2df& cursor, const core::vector2df& drag)
{
    return std::fabs(cursor.X - drag.X) * 600.0f > 2.0f && std::fabs(cursor.Y - drag.Y) * 600.0f > 2.0f;
}

core::vector3df turned(const core::vector3df& v, f32 pitchDegrees, f32 yawDegrees)
{
    core::matrix4 m;
    m.setRotationRadians(core::vector3df(pitchDegrees * toRadians, yawDegrees * toRadians, 0));
    core::vector3df out = v;
    m.transformPointInPlace(out);
    return out;
}

} // namespace

CKestoAnimatorCameraFPS::CKestoAnimatorCameraFPS(ISceneManager* sceneManager, gui::ICursorControl* cursorControl,
                                                 f32 rotateSpeed, f32 moveSpeed, f32 jumpSpeed,
                                                 const scene::SCamKeyMap* pairs, s32 pairCount,
                                                 bool noVerticalMovement)
    : SceneManager(sceneManager), CursorControl(cursorControl), MoveSpeed(moveSpeed), RotateSpeed(rotateSpeed),
      JumpSpeed(jumpSpeed), NoVerticalMovement(noVerticalMovement)
{
    if (CursorControl)
        CursorControl->addReference();
    // Pairs whose actions are all out of range leave the map empty; the defaults come in only when
    // no pairs are given.
    if (pairs && pairCount > 0)
        setKeyMap(pairs, pairCount);
    else
        fillDefaultKeyMap(KeyMap);
}

CKestoAnimatorCameraFPS::~CKestoAnimatorCameraFPS()
{
    if (CursorControl)
        CursorControl->releaseReference();
}

void CKestoAnimatorCameraFPS::fillDefaultKeyMap(core::array<SCamKeyMap>& map)
{
    map.clearAll();
    map.append({ACTION_FORWARD, 38, 87});
    map.append({ACTION_BACKWARD, 40, 83});
    map.append({ACTION_STRAFE_LEFT, 37, 65});
    map.append({ACTION_STRAFE_RIGHT, 39, 68});
    map.append({ACTION_JUMP, 32, 0});
}

void CKestoAnimatorCameraFPS::takePairs(core::array<SCamKeyMap>& map, const scene::SCamKeyMap* pairs, s32 count)
{
    map.clearAll();
    if (!pairs)
        return;
    // Dropping actions outside 0 to 4 keeps applyKey within its states array, which it indexes by
    // the action unchecked.
    for (s32 i = 0; i < count; ++i)
        if (pairs[i].action >= 0 && pairs[i].action < ACTION_COUNT)
            map.append({pairs[i].action, pairs[i].keyCode, 0});
}

bool CKestoAnimatorCameraFPS::applyKey(const core::array<SCamKeyMap>& map, bool* states, s32 keyCode, bool pressed)
{
    // The search ends at the first hit, so a key listed under two actions drives the earlier one
    // alone.
    for (const SCamKeyMap& entry : map) {
        if (entry.keyCode == keyCode || (entry.secondKeyCode != 0 && entry.secondKeyCode == keyCode)) {
            states[entry.action] = pressed;
            return true;
        }
    }
    return false;
}

void CKestoAnimatorCameraFPS::setKeyMap(const scene::SCamKeyMap* pairs, s32 count)
{
    takePairs(KeyMap, pairs, count);
}

s32 CKestoAnimatorCameraFPS::typeId() const
{
    return EKAT_CAMERA_FPS;
}

void CKestoAnimatorCameraFPS::recentre()
{
    // The caller must have checked CursorControl. The position is read back because animateNode
    // compares it exactly: should the control answer 0.499, a resting cursor still counts as
    // unmoved.
    CursorControl->setRelativePosition(0.5f, 0.5f);
    CentreCursor = CursorPosition = CursorControl->relativePosition();
}

bool CKestoAnimatorCameraFPS::handleEvent(const SEngineEvent& event)
{
    if (event.kind == EEK_KEY) {
        applyKey(KeyMap, KeysDown, event.key.keyCode, event.key.pressed);
        return false;
    }
    if (event.kind != EEK_MOUSE)
        return false;
    switch (event.mouse.mouseKind) {
    case EMK_MOVED:
        if (CursorControl)
            CursorPosition = CursorControl->relativePosition();
        return true;
    // The press marks where the drag starts, so the next frame turns the view only by travel made
    // after it.
    case EMK_LEFT_PRESSED: {
        if (CursorControl)
            DragPosition = CursorControl->relativePosition();
        const bool wasDown = MouseDown;
        MouseDown = true;
        return !wasDown && LookOnlyWhenMouseDown;
    }
    // While the button is held in drag mode, animateNode moves DragPosition along, so this tests
    // the travel since its last update, not the whole drag.
    case EMK_LEFT_RELEASED: {
        const bool wasDown = MouseDown;
        MouseDown = false;
        return wasDown && LookOnlyWhenMouseDown && movedSinceDrag(CursorPosition, DragPosition);
    }
    default:
        return false;
    }
}

void CKestoAnimatorCameraFPS::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node || node->typeId() != EKNT_CAMERA)
        return;
    auto* camera = dynamic_cast<ICameraSceneNode*>(node);
    if (!camera)
        return;
    if (SceneManager) {
        if (SceneManager->activeCamera() != camera)
            return;
        io::IAttributes* parameters = SceneManager->parameters();
        if (parameters && parameters->fetchBool("ULX_Editor"))
            return;
    }

    // The world position is read below, so the transform must be current. Centring the cursor
    // keeps its starting place from counting as a turn.
    if (FirstUpdate) {
        camera->updateAbsoluteTransformation();
        if (CursorControl && !LookOnlyWhenMouseDown)
            recentre();
        LastAnimationTime = timeMs;
        FirstUpdate = false;
    }

    // Unsigned subtraction survives the clock's wrap: from 4294967290 to 5 gives 11 ms.
    const f32 dt = static_cast<f32>(static_cast<u32>(timeMs - LastAnimationTime));
    LastAnimationTime = timeMs;

    core::vector3df pos = camera->position();
    const core::vector3df rotation = (camera->target() - camera->worldPosition()).directionToRotationDegrees();
    f32 pitch = rotation.X;
    f32 yaw = rotation.Y;

    if (CursorControl) {
        CursorPosition = CursorControl->relativePosition();
        if (LookOnlyWhenMouseDown) {
            if (MouseDown) {
                // Turning follows distance, not dt: with a RotateSpeed of 300, a drag of 0.01 of
                // the window to the right adds 3 degrees of yaw.
                yaw -= (DragPosition.X - CursorPosition.X) * RotateSpeed;
                pitch -= (DragPosition.Y - CursorPosition.Y) * RotateSpeed;
                DragPosition = CursorPosition;
            }
        } else if (CursorPosition.X != CentreCursor.X || CursorPosition.Y != CentreCursor.Y) {
            yaw -= (0.5f - CursorPosition.X) * RotateSpeed;
            pitch -= (0.5f - CursorPosition.Y) * RotateSpeed;
            // With a limit of 88, pitches between 88 and 272 are pulled to an end: 100 becomes 88,
            // while 200, being above 176, becomes 272.
            const f32 m = MaxVerticalAngle;
            if (pitch > 2 * m && pitch < 360.0f - m)
                pitch = 360.0f - m;
            else if (pitch > m && pitch < 360.0f - m)
                pitch = m;
            recentre();
        }
    }

    // The view vector is added to pos to form the target, so it grows with distance from the
    // origin. At 100000 units floats lie about 0.008 apart, too coarse for the angle of a unit
    // vector.
    const f32 reach = std::fmax(1.0f, pos.length());
    const core::vector3df look = turned(core::vector3df(0, 0, reach), pitch, yaw);
    // Yaw alone keeps the movement level and at full speed while the view points up or down.
    core::vector3df direction = NoVerticalMovement ? turned(core::vector3df(0, 0, reach), 0, yaw) : look;
    direction.normalize();

    const f32 step = dt * MoveSpeed;
    if (KeysDown[ACTION_FORWARD])
        pos += direction * step;
    if (KeysDown[ACTION_BACKWARD])
        pos -= direction * step;

    // For a view along +Z with +Y up the product points to -X, so left adds and right subtracts. Y
    // is cleared before normalizing to keep full speed.
    core::vector3df strafe = look.cross(camera->upVector());
    if (NoVerticalMovement)
        strafe.Y = 0;
    strafe.normalize();
    if (KeysDown[ACTION_STRAFE_LEFT])
        pos += strafe * step;
    if (KeysDown[ACTION_STRAFE_RIGHT])
        pos -= strafe * step;

    // The jump is left to the collision responses and pos stays as it is. A held key starts no new
    // jump during a fall.
    if (KeysDown[ACTION_JUMP]) {
        for (ISceneNodeAnimator* behaviour : node->animators()) {
            if (behaviour->typeId() != EKAT_COLLISION_RESPONSE)
                continue;
            auto* response = dynamic_cast<CKestoAnimatorCollisionResponse*>(behaviour);
            if (response && !response->isFalling())
                response->jump(JumpSpeed);
        }
    }

    if (MsToSlowDown > 0) {
        const core::vector3df moved = pos - camera->position();
        // Only key movement counts, as pos began as the camera's position. The threshold also
        // guards the division: a dt of 0 gives no movement.
        if (moved.length() > 0.00001f) {
            GlideVelocity = moved / dt;
            GlideStart = timeMs;
        } else if (GlideStart != 0 && GlideVelocity.length() > 0.00001f) {
            const u32 elapsed = timeMs - GlideStart;
            if (elapsed == 0 || elapsed >= static_cast<u32>(MsToSlowDown)) {
                GlideVelocity = core::vector3df(0, 0, 0);
            } else {
                // The glide starts near half the last speed and fades linearly. With MsToSlowDown
                // 250, speed 0.1, dt 16 and 50 ms elapsed, fade is 0.8 and the camera moves 0.64
                // units.
                const f32 fade = 1.0f - static_cast<f32>(elapsed) / static_cast<f32>(MsToSlowDown);
                core::vector3df way = GlideVelocity;
                way.normalize();
                pos += way * (GlideVelocity.length() * dt * fade * 0.5f);
            }
        }
    }

    camera->setPositionRaw(pos);
    camera->setTarget(pos + look);
}

ISceneNodeAnimator* CKestoAnimatorCameraFPS::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)node;
    (void)reserved;
    // The default map built here is replaced by the assignment below, which keeps second keys that
    // setKeyMap would drop. Held keys, clock and glide start fresh in the copy.
    auto* copy = new CKestoAnimatorCameraFPS(sceneManager, CursorControl, RotateSpeed, MoveSpeed, JumpSpeed, nullptr,
                                             0, NoVerticalMovement);
    copy->KeyMap = KeyMap;
    copy->MaxVerticalAngle = MaxVerticalAngle;
    copy->LookOnlyWhenMouseDown = LookOnlyWhenMouseDown;
    copy->MsToSlowDown = MsToSlowDown;
    return copy;
}

void CKestoAnimatorCameraFPS::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendFloat("MoveSpeed", MoveSpeed);
    out->appendFloat("RotateSpeed", RotateSpeed);
    out->appendFloat("JumpSpeed", JumpSpeed);
    out->appendFloat("MaxVerticalAngle", MaxVerticalAngle);
    out->appendBool("CanFly", !NoVerticalMovement);
    out->appendBool("LookOnlyWhenMouseDown", LookOnlyWhenMouseDown);
    // The duration follows only when non-zero; readAttributes falls back to 250 when the flag
    // comes without it.
    out->appendBool("SmoothMoving", MsToSlowDown != 0);
    if (MsToSlowDown != 0)
        out->appendInt("MsToSlowDown", MsToSlowDown);
}

void CKestoAnimatorCameraFPS::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    MoveSpeed = in->fetchFloat("MoveSpeed");
    RotateSpeed = in->fetchFloat("RotateSpeed");
    JumpSpeed = in->fetchFloat("JumpSpeed");
    MaxVerticalAngle = in->fetchFloat("MaxVerticalAngle");
    NoVerticalMovement = !in->fetchBool("CanFly");
    LookOnlyWhenMouseDown = in->fetchBool("LookOnlyWhenMouseDown");
    if (in->fetchBool("SmoothMoving")) {
        MsToSlowDown = in->contains("MsToSlowDown") ? in->fetchInt("MsToSlowDown") : 250;
        if (MsToSlowDown < 0)
            MsToSlowDown = 0;
    } else {
        MsToSlowDown = 0;
    }
}

void CKestoAnimatorCameraFPS::writeBlock(CKestoSerializer* writer)
{
    // The block has no names, so readBlock must keep this exact order. Drag mode with a 250 ms
    // glide gives flags 3 and then 250; without a glide that last integer is absent.
    writer->writeFloat(MaxVerticalAngle);
    writer->writeFloat(MoveSpeed);
    writer->writeFloat(RotateSpeed);
    writer->writeFloat(JumpSpeed);
    writer->writeByte(NoVerticalMovement ? 1 : 0);
    writer->writeInt((LookOnlyWhenMouseDown ? 1 : 0) | (MsToSlowDown != 0 ? 2 : 0));
    if (MsToSlowDown != 0)
        writer->writeInt(MsToSlowDown);
}

void CKestoAnimatorCameraFPS::readBlock(CKestoDeserializer* reader)
{
    MaxVerticalAngle = reader->readFloat();
    MoveSpeed = reader->readFloat();
    RotateSpeed = reader->readFloat();
    JumpSpeed = reader->readFloat();
    NoVerticalMovement = reader->readByte() != 0;
    const s32 flags = reader->readInt();
    LookOnlyWhenMouseDown = (flags & 1) != 0;
    MsToSlowDown = (flags & 2) != 0 ? reader->readInt() : 0;
}

} // namespace ulx::scene
