/*
 * Aims a camera at a followed node and, while that camera is the active one outside the editor,
 * moves it after the node. Each animateNode call works in order: find the node by its id, aim,
 * choose a place by the follow mode, shorten the way to it at world geometry, then set the
 * position. The settings travel through attributes and the block; the measured offsets, the clock
 * and the node pointer are run-time state that a clone builds anew.
 */
#include "player/behaviours/CKestoAnimator3rdPersonCamera.h"

#include "foundation/core/CMatrix4.h"
#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/behaviours/QBNodeReference.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneCollisionManager.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/ITriangleSelector.h"

#include <algorithm>
#include <cmath>

namespace ulx::scene {

namespace {

constexpr f32 tiny = 0.000001f;
constexpr f32 toRadians = 0.017453292519943295f;

// The order must match EFollowMode, as attributes pass the mode as an index into this list.
const char* const followModeLiterals[] = {"Fixed, don't move", "Follow from behind",
                                          "Follow from behind, fixed rotation", nullptr};

const char* const followHead[] = {"", "<select>", nullptr};

// The head, the followed node's name at index 2 when the id resolves, and
// index 3 (outside a list of two) for an empty value otherwise.
const SQBNodeReferenceForm& followForm()
{
    static const SQBNodeReferenceForm form{followHead, -1, 3, EQBNRR_KEEP_WHEN_ZERO};
    return form;
}

bool differs(const core::vector3df& a, const core::vector3df& b)
{
    return std::fabs(a.X - b.X) > tiny || std::fabs(a.Y - b.Y) > tiny || std::fabs(a.Z - b.Z) > tiny;
}

core::matrix4 rotationOf(const core::vector3df& degrees)
{
    core::matrix4 m;
    m.setRotationRadians(degrees * toRadians);
    return m;
}

core::vector3df withLength(core::vector3df v, f32 length)
{
    v.normalize();
    return v * length;
}

} // namespace

CKestoAnimator3rdPersonCamera::CKestoAnimator3rdPersonCamera(ISceneManager* sceneManager,
                                                             gui::ICursorControl* cursorControl)
    : CKestoAnimatorBase(sceneManager, 0, KESTO_INPUT_NOT_TAKEN, nullptr, cursorControl)
{
}

CKestoAnimator3rdPersonCamera::~CKestoAnimator3rdPersonCamera()
{
    if (FollowedNode)
        FollowedNode->releaseReference();
    if (WorldSelector)
        WorldSelector->releaseReference();
}

s32 CKestoAnimator3rdPersonCamera::typeId() const
{
    return EKAT_3RD_PERSON_CAMERA;
}

void CKestoAnimator3rdPersonCamera::replaceNodeId(s32 oldId, s32 newId)
{
    CKestoAnimatorBase::replaceNodeId(oldId, newId);
    if (FollowNodeId == oldId)
        FollowNodeId = newId;
}

void CKestoAnimator3rdPersonCamera::setWorldSelector(ITriangleSelector* selector)
{
    // The new reference is taken before the old one is released, so passing the selector already
    // held cannot destroy it in between.
    if (selector)
        selector->addReference();
    if (WorldSelector)
        WorldSelector->releaseReference();
    WorldSelector = selector;
}

// Null drops the node but leaves FollowNodeId as it was. A measured RelativeOffset stays too, so a
// new node is followed at the offset of the previous one.
void CKestoAnimator3rdPersonCamera::setFollowedNode(ISceneNode* node)
{
    if (node == FollowedNode)
        return;
    Changed = true;
    if (node)
        node->addReference();
    if (FollowedNode)
        FollowedNode->releaseReference();
    FollowedNode = node;
    if (node)
        FollowNodeId = node->id();
}

void CKestoAnimator3rdPersonCamera::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node || node->typeId() != EKNT_CAMERA)
        return;
    auto* camera = dynamic_cast<ICameraSceneNode*>(node);
    if (!camera)
        return;
    ISceneManager* manager = sceneManager();
    // The id is looked up once: Resolved is set even when no node has it, and the lookup is
    // repeated only after attributes or a block were read.
    if (!Resolved && FollowNodeId != -1 && manager) {
        if (ISceneNode* found = manager->nodeById(FollowNodeId))
            setFollowedNode(found);
        Resolved = true;
    }
    ISceneNode* followed = FollowedNode;
    if (!followed)
        return;

    const core::vector3df lookAt = followed->worldPosition() + TargetOffset;
    camera->setTarget(core::vector3df(lookAt.X, lookAt.Y + TargetHeight, lookAt.Z));

    if (Changed) {
        followed->updateAbsoluteTransformation();
        camera->updateAbsoluteTransformation();
        const core::aabbox3df& box = followed->localBoundingBox();
        // Half the box height raises the aim above the node's origin: a box from Y 0 to 2 gives 1,
        // used from the next step on.
        TargetOffset = core::vector3df(0, (box.Maximum.Y - box.Minimum.Y) / 2.0f, 0);
        LastAnimationTime = timeMs;
        Changed = false;
    }

    // An inactive camera leaves without touching LastAnimationTime, so its first active step can
    // see a long dt; the cap on the smoothing step absorbs that.
    if (isEditorMode() || !manager || manager->activeCamera() != camera)
        return;

    // A zero offset means not yet measured. It runs from camera to node and is turned back by the
    // node's rotation (a rotation's transpose is its inverse), so that it can turn with the node
    // later. An unrotated node at (0,0,10) and a camera at (0,5,0) give (0,-5,10); the node's
    // position minus that is the camera's place again.
    if (!differs(RelativeOffset, core::vector3df(0, 0, 0))) {
        RelativeOffset = followed->worldPosition() - camera->worldPosition();
        rotationOf(followed->rotation()).transposed().rotateVector(RelativeOffset);
    }

    // Unsigned subtraction keeps the difference right when the millisecond counter wraps. It is 0
    // on a step that has just handled Changed, so smoothing does not move the camera yet.
    const f32 dt = static_cast<f32>(static_cast<u32>(timeMs - LastAnimationTime));
    LastAnimationTime = timeMs;

    const core::matrix4 turn = rotationOf(followed->rotation()) * rotationOf(AdditionalRotation);
    core::vector3df place = camera->position();

    switch (FollowMode) {
    case FOLLOW_FIXED:
        return;
    case FOLLOW_BEHIND: {
        core::vector3df offset = RelativeOffset;
        turn.rotateVector(offset);
        core::vector3df desired = followed->worldPosition() - offset;
        const f32 dist = camera->worldPosition().distanceTo(desired);
        // Further away than 2.2 times the offset's length the camera jumps instead of gliding: for
        // a length of 10, beyond 22 units.
        const bool far = RelativeOffset.length() * 2.2f < dist;
        if (std::fabs(FollowSmoothingSpeed) > tiny && !far) {
            // The square root slows the camera as it arrives, and the cap at dist keeps it from
            // overshooting. At distance 4, 20 ms and speed 15 the step is 2 * 0.02 * 15 = 0.6.
            const f32 step = std::min(std::sqrt(dist) * (dt / 1000.0f) * FollowSmoothingSpeed, dist);
            desired = place + withLength(desired - place, step);
        }
        place = desired;
        break;
    }
    case FOLLOW_BEHIND_FIXED_ROTATION:
        place = followed->worldPosition() - RelativeOffset;
        break;
    // An unknown mode leaves the place at the current position, so both the collision test and the
    // move are skipped.
    default:
        break;
    }

    if (CollideWithWorld && WorldSelector && differs(place, camera->position())) {
        if (ISceneCollisionManager* collision = manager->collisionManager()) {
            // Keeps the followed node's own triangles from stopping the ray, which starts at the
            // aim point. It is undone after the test so that other uses of the selector are not
            // affected.
            WorldSelector->setNodeToSkip(followed);
            const core::vector3df target = camera->target();
            // The ray runs a tenth of the offset's length past the wanted place, so a wall just
            // behind the camera counts too.
            const f32 margin = RelativeOffset.length() / 10.0f;
            const core::line3d line(target, place + withLength(place - target, margin));
            core::vector3df hit;
            core::triangle3df triangle;
            if (collision->rayHitPoint(line, WorldSelector, hit, triangle, true)) {
                const f32 d = target.distanceTo(hit);
                // Stays the margin in front of the hit, but not behind the aim point nor beyond
                // the wanted place. With a margin of 1, a hit at 6 gives 5 and a hit at 0.4 gives
                // 1 - 1 = 0.
                const f32 length = std::min(std::max(d, margin) - margin, place.distanceTo(target));
                place = target + withLength(hit - target, length);
            }
            WorldSelector->setNodeToSkip(nullptr);
        }
    }

    if (differs(place, camera->position()))
        camera->setPositionRaw(place);
}

ISceneNodeAnimator* CKestoAnimator3rdPersonCamera::clone(ISceneNode* node, ISceneManager* sceneManager,
                                                         void* reserved)
{
    (void)node;
    (void)reserved;
    // The copy gets the id but neither node nor selector: it finds the node in its own animateNode
    // and tests for collisions only once setWorldSelector was called on it.
    auto* copy = new CKestoAnimator3rdPersonCamera(sceneManager, cursorControl());
    copy->FollowNodeId = FollowNodeId;
    copy->FollowSmoothingSpeed = FollowSmoothingSpeed;
    copy->AdditionalRotation = AdditionalRotation;
    copy->FollowMode = FollowMode;
    copy->TargetHeight = TargetHeight;
    copy->CollideWithWorld = CollideWithWorld;
    return copy;
}

void CKestoAnimator3rdPersonCamera::writeAttributes(io::IAttributes* out,
                                                    io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    SQBNodeReference reference;
    reference.id = FollowNodeId;
    writeNodeReferenceAttribute(out, "Object to Follow", reference, sceneManager(), followForm());
    out->appendEnumIndex("FollowMode", FollowMode, followModeLiterals);
    out->appendVector3d("AdditionalRotationForLooking", AdditionalRotation);
    if (FollowMode == FOLLOW_BEHIND)
        out->appendFloat("FollowSmoothingSpeed", FollowSmoothingSpeed);
    out->appendFloat("TargetHeight", TargetHeight);
    out->appendBool("CollideWithWorld", CollideWithWorld);
}

void CKestoAnimator3rdPersonCamera::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    SQBNodeReference reference;
    reference.id = FollowNodeId;
    readNodeReferenceAttribute(in, "Object to Follow", reference, sceneManager(), followForm());
    FollowNodeId = reference.id;
    FollowMode = in->fetchEnumIndex("FollowMode", followModeLiterals);
    AdditionalRotation = in->fetchVector3d("AdditionalRotationForLooking");
    if (in->contains("FollowSmoothingSpeed"))
        FollowSmoothingSpeed = in->fetchFloat("FollowSmoothingSpeed");
    TargetHeight = in->fetchFloat("TargetHeight");
    CollideWithWorld = in->fetchBool("CollideWithWorld");
    Resolved = false;
    if (FollowNodeId != -1 && sceneManager()) {
        if (ISceneNode* found = sceneManager()->nodeById(FollowNodeId))
            setFollowedNode(found);
        Resolved = true;
    }
}

void CKestoAnimator3rdPersonCamera::writeBlock(CKestoSerializer* writer)
{
    // The block holds no names, so readBlock must read the fields in exactly this order.
    writer->writeInt(FollowNodeId);
    writer->writeVector3(AdditionalRotation);
    writer->writeInt(FollowMode);
    writer->writeFloat(FollowSmoothingSpeed);
    writer->writeFloat(TargetHeight);
    writer->writeInt(CollideWithWorld ? 1 : 0);
}

void CKestoAnimator3rdPersonCamera::readBlock(CKestoDeserializer* reader)
{
    FollowNodeId = reader->readInt();
    AdditionalRotation = reader->readVector3();
    FollowMode = reader->readInt();
    FollowSmoothingSpeed = reader->readFloat();
    TargetHeight = reader->readFloat();
    CollideWithWorld = (reader->readInt() & 1) != 0;
    // Leaves the lookup to the next animateNode, so the followed node need not exist yet while the
    // block is read.
    Resolved = false;
}

} // namespace ulx::scene
