#pragma once
// A dynamic body of the physics world: one library rigid body with its
// motion state and shape, which the body owns. Its world keeps one reference
// in its list; behaviours take one of their own. When the world goes first it
// takes the rigid body out of the simulation and detaches the body, which
// then still answers its last state. Main thread only.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/quaternion.h"
#include "foundation/core/vector3d.h"

class btCollisionShape;
class btDefaultMotionState;
class btRigidBody;

namespace ulx::physics {

class CBulletPhysicsSimulation;

// Euler angles in degrees (X, Y, Z) and the library's rotation quaternion,
// both ways.
core::quaternion eulerDegreesToQuaternion(const core::vector3df& degrees);
core::vector3df quaternionToEulerDegrees(const core::quaternion& rotation);

class CBulletBody : public virtual IReferenceCounted
{
public:
    // Takes ownership of the three library objects; the rigid body must not
    // be in any dynamics world yet.
    CBulletBody(CBulletPhysicsSimulation* world, s32 shapeType, f32 mass, btRigidBody* rigidBody,
                btDefaultMotionState* motionState, btCollisionShape* shape);
    ~CBulletBody() override;

    CBulletBody(const CBulletBody&) = delete;
    CBulletBody& operator=(const CBulletBody&) = delete;

    // The origin of the motion state's transform.
    virtual core::vector3df position() const;
    // Its rotation as Euler degrees.
    virtual core::vector3df rotation() const;
    // That rotation and position as an engine matrix.
    virtual core::matrix4 transformation() const;
    virtual s32 shapeType() const { return ShapeType; }
    // Reserved: does nothing.
    virtual void reserved(s32, s32, s32, s32, s32, s32, s32) {}
    // Wakes the body for a velocity longer than 1e-6; a velocity that is not
    // finite is ignored.
    virtual void setLinearVelocity(f32 x, f32 y, f32 z);
    // (0, 0, 0) without a library body.
    virtual core::vector3df linearVelocity() const;
    // The world's step time of the latest recorded contact, 0 for none.
    virtual u32 lastContactTime() const { return LastContactTime; }
    virtual void setLastContactTime(u32 time) { LastContactTime = time; }
    virtual void setLastContactImpulse(f32 impulse) { LastContactImpulse = impulse; }
    virtual f32 lastContactImpulse() const { return LastContactImpulse; }

    f32 mass() const { return Mass; }
    // False while the library lets the body sleep.
    bool isAwake() const;
    // Null once the world is gone or has removed the body.
    CBulletPhysicsSimulation* world() const { return World; }
    btRigidBody* rigidBody() const { return RigidBody; }

    // Takes the rigid body out of the world's simulation and forgets the
    // world. Called by the world only.
    void detachFromWorld();

private:
    CBulletPhysicsSimulation* World;
    btRigidBody* RigidBody;
    f32 Mass;
    s32 ShapeType;
    u32 LastContactTime = 0;
    f32 LastContactImpulse = 0;
    btDefaultMotionState* MotionState;
    btCollisionShape* Shape;
};

} // namespace ulx::physics
