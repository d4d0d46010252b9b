/*
 * Works out the node's place on the circle from the time alone, so uneven or skipped frames cause
 * no drift. The circle is spanned by U and V, which depend on Direction; computeAxes must run
 * again whenever that changes.
 */
#include "scene/nodes/CSceneNodeAnimatorFlyCircle.h"

#include "foundation/io/IAttributes.h"
#include "scene/ISceneNode.h"

#include <cmath>

namespace ulx::scene {

CSceneNodeAnimatorFlyCircle::CSceneNodeAnimatorFlyCircle(const u32 startTimeMs, const core::vector3df& centre,
                                                         const f32 radius, const f32 speed,
                                                         const core::vector3df& direction)
    : Centre(centre), Direction(direction), Radius(radius), Speed(speed), StartTime(startTimeMs)
{
    setDebugName("CSceneNodeAnimatorFlyCircle");
    computeAxes();
}

void CSceneNodeAnimatorFlyCircle::computeAxes()
{
    Direction.normalize();
    // The helper must not be parallel to Direction, or the cross product would be zero. For (0, 1,
    // 0) the helper is (50, 0, 0), V becomes (0, 0, 1) and U (-1, 0, 0). The helper's length drops
    // out when V is normalised.
    const core::vector3df helper = Direction.Y != 0.0f ? core::vector3df(50, 0, 0) : core::vector3df(0, 50, 0);
    V = helper.cross(Direction);
    V.normalize();
    U = V.cross(Direction);
    U.normalize();
}

void CSceneNodeAnimatorFlyCircle::animateNode(ISceneNode* node, const u32 timeMs)
{
    if (!node)
        return;
    // At StartTime the angle is 0 and the node sits at Centre + U * Radius. A Speed of 0.001 takes
    // about 6283 ms for a full turn.
    const f32 t = static_cast<f32>(static_cast<u32>(timeMs - StartTime)) * Speed;
    node->setPositionRaw(Centre + (U * std::cos(t) + V * std::sin(t)) * Radius);
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyCircle::clone(ISceneNode*, ISceneManager*, void*)
{
    // With the same start time and axes the copy moves in step with this one.
    return new CSceneNodeAnimatorFlyCircle(StartTime, Centre, Radius, Speed, Direction);
}

void CSceneNodeAnimatorFlyCircle::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    out->appendVector3d("Center", Centre);
    out->appendFloat("Radius", Radius);
    out->appendFloat("Speed", Speed);
    out->appendVector3d("Direction", Direction);
}

void CSceneNodeAnimatorFlyCircle::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    Centre = in->fetchVector3d("Center");
    Radius = in->fetchFloat("Radius");
    Speed = in->fetchFloat("Speed");
    Direction = in->fetchVector3d("Direction");
    StartTime = 0;
    if (Direction.equals(core::vector3df(0, 0, 0)))
        Direction.set(0, 1, 0);
    computeAxes();
}

} // namespace ulx::scene
