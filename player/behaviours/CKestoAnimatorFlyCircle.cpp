#include "player/behaviours/CKestoAnimatorFlyCircle.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/ISceneNode.h"

#include <cmath>

namespace ulx::scene {

CKestoAnimatorFlyCircle::CKestoAnimatorFlyCircle(u32 startMs, const core::vector3df& centre, f32 radius, f32 speed,
                                                 const core::vector3df& direction)
    : CKestoAnimatorBase(nullptr, 0), Centre(centre), Radius(radius), Speed(speed), StartMs(startMs)
{
    Direction = direction;
    Direction.normalize();
    takeDirection(Direction);
}

void CKestoAnimatorFlyCircle::takeDirection(const core::vector3df& direction)
{
    Direction = direction;
    if (std::fabs(Direction.X) <= 1e-6f && std::fabs(Direction.Y) <= 1e-6f && std::fabs(Direction.Z) <= 1e-6f)
        Direction = core::vector3df(0, 1, 0);
    Direction.normalize();
    U = (Direction.Y == 0.0f ? core::vector3df(0, 50, 0) : core::vector3df(50, 0, 0)).cross(Direction);
    U.normalize();
    V = U.cross(Direction);
    V.normalize();
}

void CKestoAnimatorFlyCircle::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node)
        return;
    const f32 a = Speed * static_cast<f32>(timeMs - StartMs);
    node->setPositionRaw(Centre + (U * std::sin(a) + V * std::cos(a)) * Radius);
}

ISceneNodeAnimator* CKestoAnimatorFlyCircle::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)node;
    (void)sceneManager;
    (void)reserved;
    return new CKestoAnimatorFlyCircle(StartMs, Centre, Radius, Speed, Direction);
}

s32 CKestoAnimatorFlyCircle::typeId() const
{
    return EKAT_FLY_CIRCLE;
}

void CKestoAnimatorFlyCircle::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendVector3d("Center", Centre);
    out->appendFloat("Radius", Radius);
    out->appendFloat("Speed", Speed);
    out->appendVector3d("Direction", Direction);
}

void CKestoAnimatorFlyCircle::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    Centre = in->fetchVector3d("Center");
    Radius = in->fetchFloat("Radius");
    Speed = in->fetchFloat("Speed");
    StartMs = 0;
    takeDirection(in->fetchVector3d("Direction"));
}

void CKestoAnimatorFlyCircle::writeBlock(CKestoSerializer* writer)
{
    writer->writeVector3(Centre);
    writer->writeVector3(Direction);
    writer->writeFloat(Radius);
    writer->writeFloat(Speed);
}

void CKestoAnimatorFlyCircle::readBlock(CKestoDeserializer* reader)
{
    Centre = reader->readVector3();
    const core::vector3df direction = reader->readVector3();
    Radius = reader->readFloat();
    Speed = reader->readFloat();
    takeDirection(direction);
}

} // namespace ulx::scene
