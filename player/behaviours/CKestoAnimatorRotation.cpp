/*
 * Turns a node by comparing each frame's time with LastMs. The constant form adds a step to
 * whatever rotation the node has now and moves LastMs on. The timed form leaves LastMs at the
 * start, so each frame is worked out afresh from both end points and no rounding builds up.
 * startTimedRotation chooses the form and reuses Rotation as the end rotation.
 */
#include "player/behaviours/CKestoAnimatorRotation.h"

#include "foundation/core/quaternion.h"
#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/ISceneNode.h"

namespace ulx::scene {

namespace {

core::quaternion quaternionOfDegrees(const core::vector3df& d)
{
    const f32 k = static_cast<f32>(core::degreesToRadians);
    core::quaternion q;
    q.setFromEulerRadians(d.X * k, d.Y * k, d.Z * k);
    return q;
}

} // namespace

CKestoAnimatorRotation::CKestoAnimatorRotation(u32 startMs, const core::vector3df& rotation)
    : CKestoAnimatorBase(nullptr, 0), Rotation(rotation), LastMs(startMs)
{
}

void CKestoAnimatorRotation::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node)
        return;
    if (!Timed) {
        if (timeMs == LastMs)
            return;
        // The part step counts too: 16 ms gives 1.6 steps, so a rate of 0.5 turns the node by 0.8
        // degrees.
        const f32 steps = static_cast<f32>(timeMs - LastMs) / 10.0f;
        node->setRotationRaw(node->rotation() + Rotation * steps);
        LastMs = timeMs;
        return;
    }
    // A span of zero would divide by zero below.
    if (EndMs == LastMs)
        return;
    // With LastMs 1000 and EndMs 3000, time 1500 gives 0.25. At exactly 1 it still interpolates;
    // the first later frame sets the exact end.
    const f32 f = static_cast<f32>(timeMs - LastMs) / static_cast<f32>(EndMs - LastMs);
    if (f > 1.0f) {
        node->setRotationRaw(Rotation);
        // The node's reference may be the last one: nothing after this.
        node->removeAnimator(this);
        return;
    }
    core::quaternion q;
    q.slerp(quaternionOfDegrees(StartRotation), quaternionOfDegrees(Rotation), f);
    q.normalize();
    core::vector3df euler;
    q.toEulerRadians(euler);
    node->setRotationRaw(euler * static_cast<f32>(core::radiansToDegrees));
}

ISceneNodeAnimator* CKestoAnimatorRotation::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)node;
    (void)sceneManager;
    (void)reserved;
    return new CKestoAnimatorRotation(LastMs, Rotation);
}

s32 CKestoAnimatorRotation::typeId() const
{
    return EKAT_ROTATION;
}

void CKestoAnimatorRotation::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (out)
        out->appendVector3d("Rotation", Rotation);
}

void CKestoAnimatorRotation::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (in)
        Rotation = in->fetchVector3d("Rotation");
}

void CKestoAnimatorRotation::writeBlock(CKestoSerializer* writer)
{
    writer->writeVector3(Rotation);
}

void CKestoAnimatorRotation::readBlock(CKestoDeserializer* reader)
{
    Rotation = reader->readVector3();
}

void CKestoAnimatorRotation::startTimedRotation(f32 endX, f32 endY, f32 endZ, f32 startX, f32 startY, f32 startZ,
                                                u32 endMs)
{
    // LastMs is not set here: a constant-form frame run before this call would move the start.
    Timed = true;
    Rotation = core::vector3df(endX, endY, endZ);
    StartRotation = core::vector3df(startX, startY, startZ);
    EndMs = endMs;
}

} // namespace ulx::scene
