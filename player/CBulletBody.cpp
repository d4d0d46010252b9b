/*
 * Converts between Euler degrees and Bullet quaternions, and wraps one Bullet rigid body with the
 * motion state and shape it depends on. Pose queries read the motion state and velocity calls go
 * to the rigid body. The user pointer set in the constructor leads from a Bullet collision object
 * back to its wrapper. Detaching must come before the rigid body is deleted, and it works only
 * while the dynamics world still exists.
 */
#include "player/CBulletBody.h"

#include "player/CBulletPhysicsSimulation.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace ulx::physics {

// Builds the quaternion from half angles, turning about X first, then Y, then Z. For (90, 0, 0)
// the half angle is 45 degrees, which gives X = W = 0.7071 and Y = Z = 0.
core::quaternion eulerDegreesToQuaternion(const core::vector3df& degrees)
{
    const f64 toRadians = 0.017453292519943295;
    const f64 hx = degrees.X * toRadians * 0.5;
    const f64 hy = degrees.Y * toRadians * 0.5;
    const f64 hz = degrees.Z * toRadians * 0.5;
    const f64 cx = std::cos(hx), sx = std::sin(hx);
    const f64 cy = std::cos(hy), sy = std::sin(hy);
    const f64 cz = std::cos(hz), sz = std::sin(hz);
    return core::quaternion(static_cast<f32>(sx * cy * cz - cx * sy * sz), static_cast<f32>(cx * sy * cz + sx * cy * sz),
                            static_cast<f32>(cx * cy * sz - sx * sy * cz), static_cast<f32>(cx * cy * cz + sx * sy * sz));
}

// Inverts eulerDegreesToQuaternion for a unit quaternion: X = W = 0.7071 makes rx atan2(1, 0), so
// 90 degrees. Y comes from asin and stays within -90 to 90, so other input angles may come back as
// a different but equal triple.
core::vector3df quaternionToEulerDegrees(const core::quaternion& q)
{
    const f64 w = q.W, x = q.X, y = q.Y, z = q.Z;
    const f64 toDegrees = 57.29578;
    const f64 rz = std::atan2(2.0 * (x * y + w * z), w * w + x * x - y * y - z * z);
    const f64 rx = std::atan2(2.0 * (y * z + x * w), w * w - x * x - y * y + z * z);
    // Rounding can carry the sine a hair past 1 near a right angle; asin
    // would answer NaN there.
    const f64 rySine = std::clamp(-2.0 * (x * z - y * w), -1.0, 1.0);
    const f64 ry = std::asin(rySine);
    return core::vector3df(static_cast<f32>(rx * toDegrees), static_cast<f32>(ry * toDegrees),
                           static_cast<f32>(rz * toDegrees));
}

CBulletBody::CBulletBody(CBulletPhysicsSimulation* world, s32 shapeType, f32 mass, btRigidBody* rigidBody,
                         btDefaultMotionState* motionState, btCollisionShape* shape)
    : World(world), RigidBody(rigidBody), Mass(mass), ShapeType(shapeType), MotionState(motionState), Shape(shape)
{
    if (RigidBody)
        RigidBody->setUserPointer(this);
}

CBulletBody::~CBulletBody()
{
    // The simulation must let go of the rigid body before its memory goes. After an earlier detach
    // this does nothing, because World is already null.
    detachFromWorld();
    // The rigid body points at the motion state and the shape, so it goes first.
    delete RigidBody;
    delete MotionState;
    delete Shape;
}

void CBulletBody::detachFromWorld()
{
    if (World && RigidBody)
        if (btDiscreteDynamicsWorld* dynamics = World->dynamicsWorld())
            dynamics->removeRigidBody(RigidBody);
    World = nullptr;
}

core::vector3df CBulletBody::position() const
{
    if (!MotionState)
        return core::vector3df(0, 0, 0);
    btTransform transform;
    MotionState->getWorldTransform(transform);
    const btVector3& origin = transform.getOrigin();
    return core::vector3df(origin.x(), origin.y(), origin.z());
}

core::vector3df CBulletBody::rotation() const
{
    if (!MotionState)
        return core::vector3df(0, 0, 0);
    btTransform transform;
    MotionState->getWorldTransform(transform);
    // Bullet keeps the rotation as a 3x3 matrix, so the quaternion is derived from it on each
    // call.
    const btQuaternion q = transform.getRotation();
    return quaternionToEulerDegrees(core::quaternion(q.x(), q.y(), q.z(), q.w()));
}

core::matrix4 CBulletBody::transformation() const
{
    core::matrix4 matrix;
    matrix.setRotationRadians(rotation() * static_cast<f32>(0.017453292519943295));
    matrix.setTranslation(position());
    return matrix;
}

void CBulletBody::setLinearVelocity(f32 x, f32 y, f32 z)
{
    if (!RigidBody)
        return;
    // Scripts hand these in; a NaN would spread through the whole world.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    const btVector3 velocity(x, y, z);
    RigidBody->setLinearVelocity(velocity);
    // A zero velocity is stored, but it does not wake a sleeping body.
    if (velocity.length() > 1e-6f)
        RigidBody->activate(false);
}

bool CBulletBody::isAwake() const { return RigidBody && RigidBody->isActive(); }

core::vector3df CBulletBody::linearVelocity() const
{
    if (!RigidBody)
        return core::vector3df(0, 0, 0);
    const btVector3& v = RigidBody->getLinearVelocity();
    return core::vector3df(v.x(), v.y(), v.z());
}

} // namespace ulx::physics
