/*
 * Steers a scene node from the keyboard: it turns the node, moves it along its heading, lets it
 * jump and plays the matching range of its skinned mesh. Key events only set flags in handleEvent;
 * animateNode reads those flags at each step and does the moving, scaled by elapsed time. Jumps go
 * through the collision response animator on the same node, which also tells whether the node is
 * falling. In editor mode the node stays put and empty animation names are guessed from the mesh.
 * Settings are stored as named attributes or as a block of fields in fixed order.
 */
#include "player/behaviours/CKestoAnimatorKeyboardControlled.h"

#include "foundation/core/CMatrix4.h"
#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/CKestoAnimator3rdPersonCamera.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ESceneNodeTypes.h"
#include "scene/IAnimatedMeshSceneNode.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/ISkinnedMesh.h"
#include "scene/ulxSceneNodeUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ulx::scene {

namespace {

// Animated mesh nodes come with two type ids, this one and EKNT_ANIMATED_MESH; isAnimatedMeshNode
// accepts both.
constexpr u32 engineAnimatedMeshType = makeNodeTypeId('a', 'm', 's', 'h');
// Pi / 180; node rotations are in degrees, while the matrix is set from radians.
constexpr f32 toRadians = 0.017453292519943295f;

// Indexed by the ANIMATION_ values, like Names, so the order here must follow that enum: jump
// comes before run.
const char* const animationAttributes[4] = {"StandAnimation", "WalkAnimation", "JumpAnimation", "RunAnimation"};

bool isAnimatedMeshNode(const ISceneNode* node)
{
    return node && (node->typeId() == engineAnimatedMeshType || node->typeId() == EKNT_ANIMATED_MESH);
}

// The node's skinned mesh, or null when it has none.
ISkinnedMesh* skinnedMeshOf(ISceneNode* node, IAnimatedMeshSceneNode*& animated)
{
    // The out parameter is written on each call, also when the result is null. Callers may use it
    // once the returned mesh is not null.
    animated = isAnimatedMeshNode(node) ? dynamic_cast<IAnimatedMeshSceneNode*>(node) : nullptr;
    IAnimatedMesh* mesh = animated ? animated->getMesh() : nullptr;
    // The mesh type is tested before the cast, so a mesh of another kind counts as having no named
    // ranges.
    if (!mesh || mesh->meshType() != EAMT_SKINNED)
        return nullptr;
    return dynamic_cast<ISkinnedMesh*>(mesh);
}

core::matrix4 rotationOf(const core::vector3df& degrees)
{
    core::matrix4 m;
    m.setRotationRadians(degrees * toRadians);
    return m;
}

// Rates how well a lower-case range name fits an animation: 100 for the exact word, 10 when the
// word is part of the name, 5 when walk and run have to stand in for each other, 0 for no fit. For
// walking, "walk" gives 100, "walk_slow" 10 and "run" 5.
s32 nameScore(s32 which, const core::stringc& lower)
{
    const auto has = [&lower](const char* part) { return lower.findText(part, 0) >= 0; };
    switch (which) {
    case CKestoAnimatorKeyboardControlled::ANIMATION_STAND:
        return lower == "stand" ? 100 : (has("stand") ? 10 : 0);
    case CKestoAnimatorKeyboardControlled::ANIMATION_WALK:
        return lower == "walk" ? 100 : (has("walk") ? 10 : (has("run") ? 5 : 0));
    case CKestoAnimatorKeyboardControlled::ANIMATION_RUN:
        return lower == "run" ? 100 : (has("run") ? 10 : (has("walk") ? 5 : 0));
    case CKestoAnimatorKeyboardControlled::ANIMATION_JUMP:
        return lower == "attack_walk" ? 100 : 0;
    default:
        return 0;
    }
}

} // namespace

// The run speed starts as twice the walk speed; clone and both readers set it separately
// afterwards.
CKestoAnimatorKeyboardControlled::CKestoAnimatorKeyboardControlled(ISceneManager* sceneManager,
                                                                   gui::ICursorControl* cursorControl,
                                                                   f32 rotateSpeed, f32 moveSpeed, f32 jumpSpeed,
                                                                   const scene::SCamKeyMap* pairs, s32 pairCount)
    : CKestoAnimatorBase(sceneManager, 0, KESTO_INPUT_NOT_TAKEN, nullptr, cursorControl), MoveSpeed(moveSpeed),
      RunSpeed(2 * moveSpeed), RotateSpeed(rotateSpeed), JumpSpeed(jumpSpeed)
{
    // A null or empty pair list selects the default keys of the first-person camera, so the
    // animator has a key map from the start.
    if (pairs && pairCount > 0)
        setKeyMap(pairs, pairCount);
    else
        CKestoAnimatorCameraFPS::fillDefaultKeyMap(KeyMap);
}

s32 CKestoAnimatorKeyboardControlled::typeId() const
{
    return EKAT_KEYBOARD_CONTROLLED;
}

// Key handling is shared with the first-person camera, which is why KeysDown is indexed by that
// class's ACTION_ values.
void CKestoAnimatorKeyboardControlled::setKeyMap(const scene::SCamKeyMap* pairs, s32 count)
{
    CKestoAnimatorCameraFPS::takePairs(KeyMap, pairs, count);
}

// Records the key state and moves nothing itself. It returns false even for keys it uses.
bool CKestoAnimatorKeyboardControlled::handleEvent(const SEngineEvent& event)
{
    if (event.kind != EEK_KEY)
        return false;
    // Shift is taken from every key event, pressed or released, mapped or not, so running can
    // begin or end while a move key stays down.
    ShiftDown = event.key.shift;
    CKestoAnimatorCameraFPS::applyKey(KeyMap, KeysDown, event.key.keyCode, event.key.pressed);
    return false;
}

// Time in milliseconds for a jump to rise and fall back to its starting height, 2 * jumpSpeed /
// gravity seconds. Gravity 10 and jump speed 5 give 1000. The result has the sign of the quotient,
// so opposite signs give a negative pause.
s32 CKestoAnimatorKeyboardControlled::minimumJumpPause(f32 gravity, f32 jumpSpeed)
{
    // Near-zero gravity would make the division blow up, so it yields no pause.
    if (std::fabs(gravity) <= 0.000001f)
        return 0;
    const f64 pause = (1.0 / static_cast<f64>(gravity)) * static_cast<f64>(jumpSpeed) * 2000.0;
    if (std::isnan(pause))
        return 0;
    // The limits are tested in f64 before the cast, because converting an out-of-range value to
    // s32 is undefined in C++.
    if (pause >= static_cast<f64>(std::numeric_limits<s32>::max()))
        return std::numeric_limits<s32>::max();
    if (pause <= static_cast<f64>(std::numeric_limits<s32>::min()))
        return std::numeric_limits<s32>::min();
    return static_cast<s32>(pause);
}

// With checkOnly it changes nothing and tells whether the node's frame loop is that of the named
// range. Without it, it starts the range and returns false whether or not that worked, so the
// result has a meaning only for checks.
bool CKestoAnimatorKeyboardControlled::playAnimation(ISceneNode* node, s32 which, bool reversed, bool checkOnly)
{
    IAnimatedMeshSceneNode* animated = nullptr;
    ISkinnedMesh* mesh = skinnedMeshOf(node, animated);
    if (!mesh || which < ANIMATION_STAND || which > ANIMATION_RUN)
        return false;
    const ISkinnedMesh::SNamedAnimationRange* range = mesh->findAnimationRange(Names[which].c_str(), true);
    if (!range) {
        // A name the mesh lacks stops the node on frame 0 instead of leaving the previous
        // animation running. A check leaves the node alone.
        if (!checkOnly) {
            animated->setFrameLoop(0, 0);
            animated->setLoopMode(false);
        }
        return false;
    }
    // Fractions of a frame are cut off here, and the same whole numbers serve for setting the loop
    // and for recognising it later.
    const s32 start = static_cast<s32>(range->StartFrame);
    const s32 end = static_cast<s32>(range->EndFrame);
    const f32 speed = reversed ? -range->Speed : range->Speed;
    // Speed is left out of the check, so a walk played backwards still counts as the walk range.
    if (checkOnly)
        return animated->startFrame() == start && animated->endFrame() == end;
    // animateNode asks for the same range at each step while a move key is down; a loop already
    // set with this speed is left as it is.
    if (animated->endFrame() == end && animated->startFrame() == start &&
        std::fabs(animated->animationSpeed() - speed) <= 0.000001f)
        return false;
    animated->setFrameLoop(start, end);
    // A range with speed 0 keeps the speed the node already has.
    if (speed != 0)
        animated->setAnimationSpeed(speed);
    // A jump plays once; the other ranges repeat.
    animated->setLoopMode(which != ANIMATION_JUMP);
    return false;
}

// Fills the empty animation names with the best-scoring range names of the mesh, and leaves names
// that are already set.
void CKestoAnimatorKeyboardControlled::guessAnimationNames(ISceneNode* node)
{
    IAnimatedMeshSceneNode* animated = nullptr;
    ISkinnedMesh* mesh = skinnedMeshOf(node, animated);
    if (!mesh)
        return;
    s32 best[4] = {0, 0, 0, 0};
    // Which names are free is noted before the search, so a weak early guess can still be
    // replaced. With ranges "run" then "walk", the walk name is first "run" (score 5), then "walk"
    // (score 100).
    bool open[4];
    for (s32 which = 0; which < 4; ++which)
        open[which] = Names[which].empty();
    for (u32 i = 0; i < mesh->animationRangeCount(); ++i) {
        const ISkinnedMesh::SNamedAnimationRange* range = mesh->animationRange(i);
        if (!range)
            continue;
        core::stringc lower = range->Name;
        lower.toLowerAscii();
        for (s32 which = 0; which < 4; ++which) {
            const s32 score = nameScore(which, lower);
            // The strict comparison lets the first of equally good ranges win and keeps ranges
            // with score 0 out.
            if (open[which] && score > best[which]) {
                best[which] = score;
                Names[which] = range->Name;
            }
        }
    }
}

void CKestoAnimatorKeyboardControlled::animateNode(ISceneNode* node, u32 timeMs)
{
    ISceneManager* manager = sceneManager();
    // Runs when the animator meets another node, or null. Setting LastJumpTime here makes the jump
    // pause count from this moment too.
    if (node != LastNode && manager) {
        LastJumpTime = timeMs;
        if (isEditorMode()) {
            guessAnimationNames(node);
        } else if (node) {
            registerForInput();
        } else {
            unregisterFromInput();
        }
        LastNode = node;
    }
    // The first step gets an elapsed time of 0, so the node does not leap by the whole scene time.
    if (FirstUpdate) {
        LastAnimationTime = timeMs;
        FirstUpdate = false;
    }
    if (isEditorMode() || !node)
        return;

    // When an active camera exists, it must carry a third-person camera animator that follows this
    // node, or the keys have no effect. Without an active camera the node is still steered.
    if (DisableWithoutActiveCamera && manager && manager->activeCamera()) {
        ISceneNodeAnimator* camera = manager->activeCamera()->animatorOfType(EKAT_3RD_PERSON_CAMERA);
        auto* follower = dynamic_cast<CKestoAnimator3rdPersonCamera*>(camera);
        if (!follower || follower->followedNode() != node)
            return;
    }

    // One step covers at most 250 ms: after a 1000 ms stall the node moves as far as in 250 ms.
    // The unsigned difference stays right when the timer wraps.
    const f32 dt = static_cast<f32>(std::min<u32>(timeMs - LastAnimationTime, 250));
    LastAnimationTime = timeMs;

    // Turning comes before moving, so the step below already follows the new heading. RotateSpeed
    // is in degrees per second: 100 over 50 ms turns the node by 5 degrees.
    core::vector3df rotation = node->rotation();
    if (KeysDown[CKestoAnimatorCameraFPS::ACTION_STRAFE_LEFT])
        rotation.Y -= RotateSpeed * dt * 0.001f;
    if (KeysDown[CKestoAnimatorCameraFPS::ACTION_STRAFE_RIGHT])
        rotation.Y += RotateSpeed * dt * 0.001f;
    node->setRotationRaw(rotation);

    // May be null. The node then cannot jump, and the animation choice treats it as standing on
    // the ground.
    auto* response =
        dynamic_cast<CKestoAnimatorCollisionResponse*>(node->animatorOfType(EKAT_COLLISION_RESPONSE));

    // Movement follows the local Z axis, turned by the node's rotation combined with
    // AdditionalRotation. The latter changes the walking direction without changing the node's own
    // rotation.
    core::vector3df direction(0, 0, 1);
    (rotationOf(rotation) * rotationOf(AdditionalRotation)).rotateVector(direction);
    direction.normalize();
    const f32 speed = ShiftDown ? RunSpeed : MoveSpeed;
    // Move speeds are in units per millisecond, unlike RotateSpeed: 0.1 over 50 ms gives 5 units.
    // Acceleration may replace this distance below.
    f32 dist = speed * dt;

    const bool forward = KeysDown[CKestoAnimatorCameraFPS::ACTION_FORWARD];
    const bool backward = KeysDown[CKestoAnimatorCameraFPS::ACTION_BACKWARD];
    if (UseAcceleration && dt != 0) {
        if (!forward && !backward) {
            if (DecelerationSpeed == 0) {
                CurrentSpeed = 0;
            } else {
                // Slows down by the fraction DecelerationSpeed of the full speed per second, never
                // below 0. With full speed 0.2 and a factor of 0.5, 100 ms takes off 0.01, so a
                // full stop needs 2 seconds.
                CurrentSpeed = std::max(CurrentSpeed - speed * DecelerationSpeed * dt / 1000.0f, 0.0f);
                dist = dt * CurrentSpeed;
            }
        } else {
            // On a change of direction the speed restarts from 0 if deceleration is set. Otherwise
            // its sign flips: 0.2 forward becomes -0.2 backward, so the node keeps drifting
            // forward until the speed has climbed past 0.
            if (MovingForward != forward) {
                if (DecelerationSpeed != 0)
                    CurrentSpeed = 0;
                else
                    CurrentSpeed = -CurrentSpeed;
            }
            MovingForward = !backward;
            // Only the upper end is limited, which leaves room for the negative speed after a
            // change of direction.
            CurrentSpeed = std::min(CurrentSpeed + speed * AccelerationSpeed * dt / 1000.0f, speed);
            dist = dt * CurrentSpeed;
        }
    }

    // With acceleration on, a node whose keys were released coasts on until CurrentSpeed reaches
    // 0, in the direction kept in MovingForward.
    if (forward || backward || (UseAcceleration && CurrentSpeed != 0)) {
        core::vector3df offset = direction * dist;
        if (backward || (!forward && !MovingForward))
            offset = -offset;
        node->setPositionRaw(node->position() + offset);
    }

    if (forward || backward) {
        playAnimation(node, ShiftDown ? ANIMATION_RUN : ANIMATION_WALK, backward, false);
    } else if (!response || !response->isFalling()) {
        // Standing replaces only the walk, run and jump ranges, so another animation set on the
        // node is not interrupted. While the node falls this is skipped, which lets the jump range
        // last until landing.
        if (playAnimation(node, ANIMATION_WALK, false, true) || playAnimation(node, ANIMATION_RUN, false, true) ||
            playAnimation(node, ANIMATION_JUMP, false, true))
            playAnimation(node, ANIMATION_STAND, false, false);
    }

    // Holding the key repeats the jump after landing; with PauseAfterJump the computed pause must
    // also have passed since the last jump.
    if (KeysDown[CKestoAnimatorCameraFPS::ACTION_JUMP] && response && !response->isFalling()) {
        const s32 pause = manager ? minimumJumpPause(manager->gravity(), JumpSpeed) : 0;
        // An unsigned difference against a pause that may be negative, as
        // the document's gravity may be.
        if (!PauseAfterJump || static_cast<s64>(static_cast<u32>(timeMs - LastJumpTime)) > static_cast<s64>(pause)) {
            response->jump(JumpSpeed);
            playAnimation(node, ANIMATION_JUMP, false, false);
            LastJumpTime = timeMs;
        }
    }
}

// Copies the settings but not the running state: pressed keys, current speed and last node start
// fresh. The copy takes up its node at its first animateNode call.
ISceneNodeAnimator* CKestoAnimatorKeyboardControlled::clone(ISceneNode* node, ISceneManager* sceneManager,
                                                            void* reserved)
{
    (void)node;
    (void)reserved;
    auto* copy = new CKestoAnimatorKeyboardControlled(sceneManager, cursorControl(), RotateSpeed, MoveSpeed, JumpSpeed);
    copy->KeyMap = KeyMap;
    // Needed because the constructor has set the run speed to twice the move speed.
    copy->RunSpeed = RunSpeed;
    copy->DisableWithoutActiveCamera = DisableWithoutActiveCamera;
    copy->UseAcceleration = UseAcceleration;
    copy->PauseAfterJump = PauseAfterJump;
    copy->AccelerationSpeed = AccelerationSpeed;
    copy->DecelerationSpeed = DecelerationSpeed;
    copy->AdditionalRotation = AdditionalRotation;
    for (s32 i = 0; i < 4; ++i)
        copy->Names[i] = Names[i];
    return copy;
}

void CKestoAnimatorKeyboardControlled::writeAttributes(io::IAttributes* out,
                                                       io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendFloat("MoveSpeed", MoveSpeed);
    out->appendFloat("RotateSpeed", RotateSpeed);
    out->appendFloat("JumpSpeed", JumpSpeed);
    out->appendFloat("RunSpeed", RunSpeed);

    IAnimatedMesh* mesh = nullptr;
    // The tree test must come first: LastNode is dereferenced only once it is known to be still in
    // the scene. Without a usable mesh the literals are built from null.
    if (LastNode && sceneManager() && isSceneNodeInTree(sceneManager(), LastNode) &&
        LastNode->typeId() == EKNT_ANIMATED_MESH)
        if (auto* animated = dynamic_cast<IAnimatedMeshSceneNode*>(LastNode))
            mesh = animated->getMesh();
    s32 count = 0;
    const char** literals = createAnimationNameLiterals(count, mesh, false);
    for (s32 which : {ANIMATION_STAND, ANIMATION_WALK, ANIMATION_RUN, ANIMATION_JUMP})
        out->appendEnum(animationAttributes[which], Names[which].c_str(), literals);
    // Frees only the array of pointers, and only after the last appendEnum that takes it.
    delete[] literals;

    out->appendVector3d("AdditionalRotationForLooking", AdditionalRotation);
    out->appendBool("DisableWithoutActiveCamera", DisableWithoutActiveCamera);
    out->appendBool("UseAcceleration", UseAcceleration);
    // The two factors are written only when acceleration is on, so readers have to settle
    // UseAcceleration first.
    if (UseAcceleration) {
        out->appendFloat("AccelerationSpeed", AccelerationSpeed);
        out->appendFloat("DecelerationSpeed", DecelerationSpeed);
    }
    out->appendBool("PauseAfterJump", PauseAfterJump);
}

void CKestoAnimatorKeyboardControlled::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    MoveSpeed = in->fetchFloat("MoveSpeed");
    RotateSpeed = in->fetchFloat("RotateSpeed");
    JumpSpeed = in->fetchFloat("JumpSpeed");
    RunSpeed = in->fetchFloat("RunSpeed");
    for (s32 which : {ANIMATION_STAND, ANIMATION_WALK, ANIMATION_RUN, ANIMATION_JUMP}) {
        const char* text = in->fetchEnum(animationAttributes[which]);
        // A missing text becomes an empty name, which guessAnimationNames may fill later in editor
        // mode.
        Names[which] = text ? text : "";
    }
    AdditionalRotation = in->fetchVector3d("AdditionalRotationForLooking");
    DisableWithoutActiveCamera = in->fetchBool("DisableWithoutActiveCamera");
    UseAcceleration = in->fetchBool("UseAcceleration");
    if (UseAcceleration) {
        // A missing factor keeps its present value; one that is present is limited to 0 to 1.
        if (in->contains("AccelerationSpeed"))
            AccelerationSpeed = std::clamp(in->fetchFloat("AccelerationSpeed"), 0.0f, 1.0f);
        if (in->contains("DecelerationSpeed"))
            DecelerationSpeed = std::clamp(in->fetchFloat("DecelerationSpeed"), 0.0f, 1.0f);
    }
    PauseAfterJump = in->fetchBool("PauseAfterJump");
}

// Field order is the format: a change here needs the same change in readBlock. The names go in the
// order stand, walk, jump, run, unlike in the attributes.
void CKestoAnimatorKeyboardControlled::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(0);
    writer->writeFloat(RunSpeed);
    writer->writeFloat(MoveSpeed);
    writer->writeFloat(RotateSpeed);
    writer->writeFloat(JumpSpeed);
    writer->writeVector3(AdditionalRotation);
    for (s32 which : {ANIMATION_STAND, ANIMATION_WALK, ANIMATION_JUMP, ANIMATION_RUN})
        writer->writeString(Names[which]);
    // Three switches share one integer. DisableWithoutActiveCamera with PauseAfterJump gives 1 + 4
    // = 5, and as bit 2 is clear, no acceleration factors follow.
    writer->writeInt((DisableWithoutActiveCamera ? 1 : 0) | (UseAcceleration ? 2 : 0) | (PauseAfterJump ? 4 : 0));
    if (UseAcceleration) {
        writer->writeFloat(AccelerationSpeed);
        writer->writeFloat(DecelerationSpeed);
    }
}

void CKestoAnimatorKeyboardControlled::readBlock(CKestoDeserializer* reader)
{
    // The leading integer is read only to move past it; its value is not used.
    reader->readInt();
    RunSpeed = reader->readFloat();
    MoveSpeed = reader->readFloat();
    RotateSpeed = reader->readFloat();
    JumpSpeed = reader->readFloat();
    AdditionalRotation = reader->readVector3();
    for (s32 which : {ANIMATION_STAND, ANIMATION_WALK, ANIMATION_JUMP, ANIMATION_RUN})
        reader->readString(Names[which]);
    const s32 flags = reader->readInt();
    DisableWithoutActiveCamera = (flags & 1) != 0;
    UseAcceleration = (flags & 2) != 0;
    PauseAfterJump = (flags & 4) != 0;
    // The factors are in the block only when this flag is set; reading them otherwise would
    // consume data that follows.
    if (UseAcceleration) {
        AccelerationSpeed = reader->readFloat();
        DecelerationSpeed = reader->readFloat();
    }
}

} // namespace ulx::scene
