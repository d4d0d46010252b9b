#pragma once
// The player's rigid-body physics world over the Bullet library: a static
// world rebuilt from the scene's collision triangles, dynamic bodies for
// behaviours, a fixed-step simulation advanced by the device's virtual time
// (one real second is 10 simulation time units), a closest-hit ray test and
// per-body records of the latest contact. The library objects stay inside
// the implementation. Main thread only; the library's contact hook is one
// process-wide function that every world installs.

#include "foundation/core/ulxArray.h"
#include "player/IPhysicsSimulation.h"

class btBroadphaseInterface;
class btCollisionDispatcher;
class btConstraintSolver;
class btDefaultCollisionConfiguration;
class btDefaultMotionState;
class btDiscreteDynamicsWorld;
class btRigidBody;
class btTriangleMesh;
class btBvhTriangleMeshShape;

namespace ulx {
class OstriluxDevice;
}

namespace ulx::physics {

class CBulletPhysicsSimulation : public IPhysicsSimulation
{
public:
    // Holds a reference to the device (null allowed: the engine's timer and
    // logger are used then). The world's gravity is (0, -gravity, 0).
    CBulletPhysicsSimulation(OstriluxDevice* device, f32 gravity);
    // Takes every body out of the simulation and detaches it before the
    // world's own reference goes, so that bodies held elsewhere outlive it.
    ~CBulletPhysicsSimulation() override;

    CBulletPhysicsSimulation(const CBulletPhysicsSimulation&) = delete;
    CBulletPhysicsSimulation& operator=(const CBulletPhysicsSimulation&) = delete;

    void setWorldGeometry(scene::ITriangleSelector* selector) override;
    scene::ITriangleSelector* worldGeometry() const override { return Geometry; }
    void rebuildStaticWorld(f32 x, f32 y, f32 z, f32 size) override;
    void step() override;
    CBulletBody* createBody(s32 shapeType, f32 positionX, f32 positionY, f32 positionZ, f32 rotationX, f32 rotationY,
                            f32 rotationZ, f32 sizeX, f32 sizeY, f32 sizeZ, f32 mass, bool affectedByGravity) override;
    s32 bodyCount() const override { return static_cast<s32>(Bodies.size()); }
    void removeBody(CBulletBody* body) override;
    CBulletBody* body(s32 index) const override;
    s32 integerSetting() const override { return IntegerSetting; }
    void setIntegerSetting(s32 value) override { IntegerSetting = value; }
    s32 physicsKind() const override { return 1; }
    bool rayTest(const core::vector3df& from, const core::vector3df& to, core::vector3df& hit) override;
    void rebuildStaticWorldDefault(s32 word1, s32 word2) override;

    // The virtual time of the last step in ms; 0 before the first one.
    u32 lastStepTime() const { return LastStepTime; }
    f32 gravity() const { return Gravity; }
    // Triangles in the static world now (those left out are not counted).
    s32 staticTriangleCount() const { return StaticTriangleCount; }
    btDiscreteDynamicsWorld* dynamicsWorld() const { return DynamicsWorld; }

private:
    void removeStaticBody();
    u32 virtualTimeNow() const;

    scene::ITriangleSelector* Geometry = nullptr;
    OstriluxDevice* Device;
    s32 IntegerSetting = 60;
    u32 LastStepTime = 0;
    core::array<CBulletBody*> Bodies;
    f32 Gravity;
    btDefaultCollisionConfiguration* CollisionConfiguration = nullptr;
    btCollisionDispatcher* Dispatcher = nullptr;
    btBroadphaseInterface* Broadphase = nullptr;
    btConstraintSolver* Solver = nullptr;
    btDiscreteDynamicsWorld* DynamicsWorld = nullptr;
    // The static world: the body and the library objects it is made of,
    // owned here.
    btRigidBody* StaticBody = nullptr;
    btDefaultMotionState* StaticMotionState = nullptr;
    btBvhTriangleMeshShape* StaticShape = nullptr;
    btTriangleMesh* StaticMesh = nullptr;
    s32 StaticTriangleCount = 0;
};

} // namespace ulx::physics
