#include "scene/nodes/CSceneNodeAnimatorFlyStraight.h"

#include "foundation/io/IAttributes.h"
#include "scene/ISceneNode.h"

#include <cmath>

namespace ulx::scene {

CSceneNodeAnimatorFlyStraight::CSceneNodeAnimatorFlyStraight(const core::vector3df& start,
                                                             const core::vector3df& end, const u32 timeForWayMs,
                                                             const bool loop, const u32 startTimeMs)
    : Start(start), End(end), StartTime(startTimeMs), TimeForWay(timeForWayMs), Loop(loop)
{
    setDebugName("CSceneNodeAnimatorFlyStraight");
    recalculate();
}

void CSceneNodeAnimatorFlyStraight::recalculate()
{
    Vector = End - Start;
    WayLength = Vector.length();
    Vector.normalize();
    // A way of no time has no speed: the node sits on the end point.
    TimeFactor = TimeForWay ? WayLength / static_cast<f32>(TimeForWay) : 0.0f;
}

void CSceneNodeAnimatorFlyStraight::animateNode(ISceneNode* node, const u32 timeMs)
{
    if (!node)
        return;
    const u32 t = timeMs - StartTime;
    // Looping a way of no time would take the remainder of a division by
    // zero; such a way is over at once, looping or not.
    if (TimeForWay == 0 || (!Loop && t >= TimeForWay)) {
        node->setPositionRaw(End);
        return;
    }
    const f32 along = std::fmod(static_cast<f32>(t), static_cast<f32>(TimeForWay)) * TimeFactor;
    node->setPositionRaw(Start + Vector * along);
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyStraight::clone(ISceneNode*, ISceneManager*, void*)
{
    return new CSceneNodeAnimatorFlyStraight(Start, End, TimeForWay, Loop, StartTime);
}

void CSceneNodeAnimatorFlyStraight::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    out->appendVector3d("Start", Start);
    out->appendVector3d("End", End);
    out->appendInt("TimeForWay", static_cast<s32>(TimeForWay));
    out->appendBool("Loop", Loop);
}

void CSceneNodeAnimatorFlyStraight::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    Start = in->fetchVector3d("Start");
    End = in->fetchVector3d("End");
    TimeForWay = static_cast<u32>(in->fetchInt("TimeForWay"));
    Loop = in->fetchBool("Loop");
    recalculate();
}

} // namespace ulx::scene
