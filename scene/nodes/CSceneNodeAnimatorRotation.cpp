/*
 * Adds the turn since the last call to the node's current rotation, so changes made by others are
 * kept. StartTime serves as the time of the last turn.
 */
#include "scene/nodes/CSceneNodeAnimatorRotation.h"

#include "foundation/io/IAttributes.h"
#include "scene/ISceneNode.h"

namespace ulx::scene {

CSceneNodeAnimatorRotation::CSceneNodeAnimatorRotation(const u32 startTimeMs, const core::vector3df& rotation)
    : Rotation(rotation), StartTime(startTimeMs)
{
    setDebugName("CSceneNodeAnimatorRotation");
}

void CSceneNodeAnimatorRotation::animateNode(ISceneNode* node, const u32 timeMs)
{
    if (!node || timeMs == StartTime)
        return;
    // Dividing by a double keeps part steps: 16 ms give 1.6 steps, so a Rotation of (0, 1, 0) adds
    // 1.6 degrees about Y.
    const f32 steps = static_cast<f32>(static_cast<u32>(timeMs - StartTime) / 10.0);
    node->setRotationRaw(node->rotation() + Rotation * steps);
    // Without this the whole time since the start would be added again at each call.
    StartTime = timeMs;
}

ISceneNodeAnimator* CSceneNodeAnimatorRotation::clone(ISceneNode*, ISceneManager*, void*)
{
    return new CSceneNodeAnimatorRotation(StartTime, Rotation);
}

void CSceneNodeAnimatorRotation::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    out->appendVector3d("Rotation", Rotation);
}

void CSceneNodeAnimatorRotation::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    // Only the rate changes; the node turns on from its present rotation.
    Rotation = in->fetchVector3d("Rotation");
}

} // namespace ulx::scene
