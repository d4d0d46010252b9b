/*
 * Places a node on a circle as a pure function of time, so skipped frames cause no drift and
 * movement by earlier behaviours is overwritten. takeDirection derives the two axes U and V of the
 * circle's plane from the direction, and pointAt combines them with centre and radius for both the
 * animation and the drawn aid. Whatever changes Direction has to go through takeDirection, or the
 * axes no longer match it.
 */
#include "player/behaviours/CKestoAnimatorFlyCircle.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/ISceneNode.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

#include <cmath>
#include <numbers>

namespace ulx::scene {

CKestoAnimatorFlyCircle::CKestoAnimatorFlyCircle(u32 startMs, const core::vector3df& centre, f32 radius, f32 speed,
                                                 const core::vector3df& direction)
    : CKestoAnimatorBase(nullptr, 0), Centre(centre), Radius(radius), Speed(speed), StartMs(startMs)
{
    Direction = direction;
    Direction.normalize();
    takeDirection(Direction);
}

// The helper vector must not be parallel to the direction, or the cross product would vanish: X
// serves when the direction has a Y part, Y when it has none. Its length of 50 is lost in
// normalising. The direction (0, 1, 0) gives U = (0, 0, 1) and V = (-1, 0, 0), so angle 0 lies at
// centre - (Radius, 0, 0). A direction near zero becomes the Y axis.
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

core::vector3df CKestoAnimatorFlyCircle::pointAt(f32 radians) const
{
    return Centre + (U * std::sin(radians) + V * std::cos(radians)) * Radius;
}

// Speed is in radians per millisecond: 0.001 takes about 6283 ms for a full turn.
void CKestoAnimatorFlyCircle::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node)
        return;
    node->setPositionRaw(pointAt(Speed * static_cast<f32>(timeMs - StartMs)));
}

void CKestoAnimatorFlyCircle::drawAid(video::IVideoDriver* driver, ISceneNode* node, video::SColor colour)
{
    (void)node;
    if (!driver)
        return;
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    video::SMaterial material;
    material.Lighting = false;
    driver->setCurrentMaterial(material);
    constexpr s32 segments = 16;
    // Starting at the centre makes the first line a spoke to angle 0; the other 15 are chords,
    // 22.5 degrees apart.
    core::vector3df from = Centre;
    // The chord from the last point back to angle 0 is left out.
    for (s32 i = 0; i < segments; ++i) {
        const core::vector3df to = pointAt(static_cast<f32>(i) * 2.0f * std::numbers::pi_v<f32> / static_cast<f32>(segments));
        driver->drawLine3D(from, to, colour);
        from = to;
    }
}

ISceneNodeAnimator* CKestoAnimatorFlyCircle::clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved)
{
    (void)node;
    (void)sceneManager;
    (void)reserved;
    // Passing StartMs on keeps the copy at the same angle as the original.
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
    // The start time is not among the attributes; from here on the angle counts from time 0.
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

// The direction comes before radius and speed here, as in writeBlock. StartMs is not stored and
// keeps its value.
void CKestoAnimatorFlyCircle::readBlock(CKestoDeserializer* reader)
{
    Centre = reader->readVector3();
    const core::vector3df direction = reader->readVector3();
    Radius = reader->readFloat();
    Speed = reader->readFloat();
    takeDirection(direction);
}

} // namespace ulx::scene
