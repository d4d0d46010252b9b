/*
 * Runs a Bullet world made of one static triangle body and a list of dynamic bodies. Geometry
 * changes throw the static body away and build it anew from the selector's triangles, while
 * createBody and removeBody keep the list and the dynamics world in agreement. Each step turns
 * elapsed virtual milliseconds into a bounded simulation time; during it the contact hook stamps
 * the bodies it finds through their user pointers. The hook reads the world's last step time, so
 * that time is stored before the simulation runs. Teardown goes from the bodies to the static
 * world, then to the dynamics world and the parts it uses.
 */
#include "player/CBulletPhysicsSimulation.h"

#include "foundation/core/ulxString.h"
#include "foundation/device/OstriluxDevice.h"
#include "foundation/os/ILogger.h"
#include "foundation/os/ITimer.h"
#include "foundation/os/ulxOs.h"
#include "player/CBulletBody.h"
#include "scene/ITriangleSelector.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <vector>

namespace ulx::physics {

namespace {

// Falls back to the engine-wide log when there is no device or the device has no logger.
void logLine(OstriluxDevice* device, const char* text, ELogLevel level)
{
    if (ILogger* logger = device ? device->logger() : nullptr)
        logger->log(text, level);
    else
        os::logMessage(text, level);
}

bool finite(f32 a, f32 b, f32 c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

bool finite(const core::vector3df& v) { return finite(v.X, v.Y, v.Z); }

// Answers null for the static world's body, whose user pointer is not set, so callers must expect
// one side of a pair to be null.
CBulletBody* bodyOf(const void* collisionObject)
{
    if (!collisionObject)
        return nullptr;
    return static_cast<CBulletBody*>(static_cast<const btCollisionObject*>(collisionObject)->getUserPointer());
}

// The library's processed-contact hook: records the latest contact of each
// body of the pair, timed by the step of the world the pair belongs to.
bool onContactProcessed(btManifoldPoint& point, void* object0, void* object1)
{
    const f32 impulse = point.getAppliedImpulse();
    // Written as a negated comparison so that a NaN impulse is turned away too, along with resting
    // contacts that carried no force.
    if (!(std::fabs(impulse) > 1e-6f))
        return false;
    CBulletBody* first = bodyOf(object0);
    CBulletBody* second = bodyOf(object1);
    // Either side may be the static world or a detached body, so the world is taken from whichever
    // body still has one.
    CBulletPhysicsSimulation* world = first && first->world() ? first->world() : (second ? second->world() : nullptr);
    // A time of 0 stands for no contact at all, so nothing is recorded until a step has set a real
    // time.
    if (!world || world->lastStepTime() == 0)
        return false;
    // The character ellipsoid does its own collision handling.
    if ((first && first->shapeType() == 4) || (second && second->shapeType() == 4))
        return false;
    // Both bodies get the same time and impulse, and a later contact in the same step overwrites
    // an earlier one.
    for (CBulletBody* body : {first, second}) {
        if (!body)
            continue;
        body->setLastContactTime(world->lastStepTime());
        body->setLastContactImpulse(impulse);
    }
    return false;
}

btQuaternion libraryRotation(const core::vector3df& degrees)
{
    const core::quaternion q = eulerDegreesToQuaternion(degrees);
    return btQuaternion(q.X, q.Y, q.Z, q.W);
}

} // namespace

// The parameter is a downward strength while the field holds the signed Y component: 10 is stored
// as -10, matching the vector given to Bullet below.
CBulletPhysicsSimulation::CBulletPhysicsSimulation(OstriluxDevice* device, f32 gravity)
    : Device(device), Gravity(-gravity)
{
    if (Device)
        Device->addReference();

    // The pools are sized up front for many simultaneous contact pairs. The configuration owns
    // them, so it has to outlive the dispatcher.
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 4096;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
    CollisionConfiguration = new btDefaultCollisionConfiguration(info);
    Dispatcher = new btCollisionDispatcher(CollisionConfiguration);
    Broadphase = new btDbvtBroadphase();
    Solver = new btSequentialImpulseConstraintSolver();
    DynamicsWorld = new btDiscreteDynamicsWorld(Dispatcher, Broadphase, Solver, CollisionConfiguration);
    DynamicsWorld->setGravity(btVector3(0, -gravity, 0));

    rebuildStaticWorld(0, 0, 0, 1000000);
    gContactProcessedCallback = &onContactProcessed;
}

CBulletPhysicsSimulation::~CBulletPhysicsSimulation()
{
    // A behaviour may hold its body past this world: the body must not reach
    // back into a dynamics world that is gone.
    for (u32 i = 0; i < Bodies.size(); ++i) {
        // Needs the dynamics world alive, so this loop runs before it is deleted. Detaching also
        // comes before the release, which may destroy the body.
        Bodies[i]->detachFromWorld();
        Bodies[i]->releaseReference();
    }
    Bodies.clearAll();
    // Releases the selector and, through the rebuild, takes the static body out while there is
    // still a world to take it from.
    setWorldGeometry(nullptr);
    // The world's destructor still uses the broadphase and the dispatcher to clean up the objects
    // it holds, so it goes before its parts. The dispatcher in turn goes before the configuration
    // that supplies its pools.
    delete DynamicsWorld;
    DynamicsWorld = nullptr;
    delete Solver;
    delete Dispatcher;
    delete CollisionConfiguration;
    delete Broadphase;
    if (Device)
        Device->releaseReference();
}

void CBulletPhysicsSimulation::setWorldGeometry(scene::ITriangleSelector* selector)
{
    // The new reference is taken before the old one is dropped, so passing the current selector
    // again cannot destroy it in between.
    if (selector)
        selector->addReference();
    if (Geometry)
        Geometry->releaseReference();
    Geometry = selector;
    rebuildStaticWorld(0, 0, 0, 1000000);
}

// Deletes from the user to the used: the body refers to the motion state and shape, and the shape
// refers to the mesh. Clearing the pointers lets it run again when there is no static body, as the
// first rebuild does.
void CBulletPhysicsSimulation::removeStaticBody()
{
    if (StaticBody && DynamicsWorld)
        DynamicsWorld->removeRigidBody(StaticBody);
    delete StaticBody;
    delete StaticMotionState;
    delete StaticShape;
    delete StaticMesh;
    StaticBody = nullptr;
    StaticMotionState = nullptr;
    StaticShape = nullptr;
    StaticMesh = nullptr;
    StaticTriangleCount = 0;
}

// Ignores its four arguments and always takes the whole geometry.
void CBulletPhysicsSimulation::rebuildStaticWorld(f32, f32, f32, f32)
{
    // Comes before every early return, so missing or empty geometry leaves no static body rather
    // than the old one.
    removeStaticBody();
    // A body asleep on geometry that went would hang in the air: every body
    // gets to look at the new static world.
    for (u32 i = 0; i < Bodies.size(); ++i)
        if (btRigidBody* rigidBody = Bodies[i]->rigidBody())
            rigidBody->activate(false);
    if (!Geometry || !DynamicsWorld)
        return;
    const s32 capacity = Geometry->triangleCount();
    if (capacity <= 0)
        return;
    std::vector<core::triangle3df> triangles(static_cast<size_t>(capacity));
    s32 fetched = 0;
    const core::matrix4 identity;
    Geometry->allTriangles(triangles.data(), capacity, fetched, &identity);
    // The loop below indexes the vector by this count, so it must not exceed the number of
    // elements allocated.
    if (fetched > capacity)
        fetched = capacity;
    if (fetched <= 0)
        return;

    // The flags ask for 32-bit indices, since a scene can pass the 65536 vertices that 16 bits
    // reach, and for four-component vertices.
    auto* mesh = new btTriangleMesh(true, true);
    mesh->preallocateVertices(fetched * 3);
    s32 kept = 0;
    for (s32 i = 0; i < fetched; ++i) {
        const core::triangle3df& t = triangles[static_cast<size_t>(i)];
        // Documents' meshes may hold anything; the tree builder must not see
        // infinities or NaNs.
        if (!finite(t.A) || !finite(t.B) || !finite(t.C))
            continue;
        // The last argument turns off the merging of equal vertices, which would search all
        // earlier vertices for each new one. Every triangle therefore adds three of its own, as
        // preallocated above.
        mesh->addTriangle(btVector3(t.A.X, t.A.Y, t.A.Z), btVector3(t.B.X, t.B.Y, t.B.Z),
                          btVector3(t.C.X, t.C.Y, t.C.Z), false);
        ++kept;
    }
    // Bullet cannot build its tree over a mesh without triangles, so the world goes without a
    // static body.
    if (kept == 0) {
        delete mesh;
        return;
    }
    // With 100 triangles fetched and 97 kept, the line reports 3.
    if (kept < fetched) {
        core::stringc line("Left out of the static physics world, not finite: ");
        line += core::stringc::fromInt(fetched - kept);
        line += " triangles";
        logLine(Device, line.c_str(), ELL_WARNING);
    }
    StaticMesh = mesh;
    // The shape keeps a pointer to the mesh instead of copying it, hence StaticMesh stays alive as
    // a member. The flags select quantized bounds and build the tree at once.
    StaticShape = new btBvhTriangleMeshShape(StaticMesh, true, true);
    StaticMotionState = new btDefaultMotionState(btTransform::getIdentity());
    // A mass of 0 is what makes a Bullet body static, and it needs no inertia.
    StaticBody = new btRigidBody(0, StaticMotionState, StaticShape, btVector3(0, 0, 0));
    StaticTriangleCount = kept;
    DynamicsWorld->addRigidBody(StaticBody);
}

void CBulletPhysicsSimulation::rebuildStaticWorldDefault(s32, s32) { rebuildStaticWorld(0, 0, 0, 1000000); }

u32 CBulletPhysicsSimulation::virtualTimeNow() const
{
    if (ITimer* timer = Device ? Device->timer() : nullptr)
        return timer->virtualTime();
    return os::virtualTimeMs();
}

// Without bodies it returns before touching LastStepTime. The first step after a body appears then
// sees the whole idle gap, which the cut below reduces to one ordinary longest step.
void CBulletPhysicsSimulation::step()
{
    if (Bodies.empty() || !DynamicsWorld)
        return;
    const u32 now = virtualTimeNow();
    // The unsigned subtraction stays right when the millisecond counter wraps. At 0.01 units per
    // ms, 16 ms become 0.16 units, which is nine substeps of 1/60 with the rest carried over.
    f32 delta = static_cast<f32>(now - LastStepTime) * 0.01f;
    // Has to precede stepSimulation, because onContactProcessed stamps contacts with this value
    // while the library is running.
    LastStepTime = now;
    // Beyond ten substeps the time is dropped anyway. Cut it before the
    // library sees it: it counts the substeps of the whole time in an int
    // and keeps the remainder in a float, and a gap of days (or a virtual
    // time set back, which reads as almost 2^32 ms) would leave it with a
    // garbage clock for every later step.
    const f32 fixedStep = 1.0f / 60.0f;
    const s32 maxSubSteps = 10;
    // This is 10.5 / 60 = 0.175 units, or 17.5 ms of virtual time. The extra half keeps rounding
    // from turning ten substeps into nine.
    const f32 longest = (static_cast<f32>(maxSubSteps) + 0.5f) * fixedStep;
    if (delta > longest)
        delta = longest;
    DynamicsWorld->stepSimulation(delta, maxSubSteps, fixedStep);
}

CBulletBody* CBulletPhysicsSimulation::createBody(s32 shapeType, f32 positionX, f32 positionY, f32 positionZ,
                                                  f32 rotationX, f32 rotationY, f32 rotationZ, f32 sizeX, f32 sizeY,
                                                  f32 sizeZ, f32 mass, bool affectedByGravity)
{
    if (!DynamicsWorld)
        return nullptr;
    // Checked before anything is allocated, so a refusal leaves nothing to free and no NaN reaches
    // the broadphase.
    if (!finite(positionX, positionY, positionZ) || !finite(rotationX, rotationY, rotationZ) ||
        !finite(sizeX, sizeY, sizeZ) || !std::isfinite(mass)) {
        logLine(Device, "Could not create a physics body: its position, rotation, size or mass is not a finite number",
                ELL_ERROR);
        return nullptr;
    }

    btCollisionShape* shape = nullptr;
    switch (shapeType) {
    case 0:
        // Only the X size counts for a sphere, as its diameter.
        shape = new btSphereShape(sizeX * 0.5f);
        break;
    case 1:
        shape = new btBoxShape(btVector3(sizeX * 0.5f, sizeY * 0.5f, sizeZ * 0.5f));
        break;
    case 2:
        // The cylinder stands along Y; X sets the diameter in both horizontal directions and the Z
        // size is not used.
        shape = new btCylinderShape(btVector3(sizeX * 0.5f, sizeY * 0.5f, sizeX * 0.5f));
        break;
    case 3:
        // Bullet's capsule height runs between the centres of its caps. Sizes X = 1 and Y = 2 give
        // a radius of 0.5 and a total height of 3.
        shape = new btCapsuleShape(sizeX * 0.5f, sizeY);
        break;
    case 4: {
        const btVector3 centre(0, 0, 0);
        // A unit sphere is stretched by the scaling below: sizes X = 2 and Y = 4 scale it by (1,
        // 2, 1), an ellipsoid 2 wide and 4 high.
        const btScalar radius = 1;
        shape = new btMultiSphereShape(&centre, &radius, 1);
        shape->setLocalScaling(btVector3(sizeX * 0.5f, sizeY * 0.5f, sizeX * 0.5f));
        break;
    }
    default: {
        core::stringc line("Warning: Creating a box physics body for unknown type ");
        line += core::stringc::fromInt(shapeType);
        logLine(Device, line.c_str(), ELL_INFORMATION);
        shape = new btBoxShape(btVector3(sizeX, sizeY, sizeZ));
        break;
    }
    }

    btVector3 inertia(0, 0, 0);
    // A mass of 0 keeps zero inertia and yields a body that Bullet treats as static.
    if (mass != 0)
        shape->calculateLocalInertia(mass, inertia);
    btTransform transform;
    transform.setIdentity();
    transform.setOrigin(btVector3(positionX, positionY, positionZ));
    // The character ellipsoid never turns, so it starts without a rotation.
    if (shapeType != 4)
        transform.setRotation(libraryRotation(core::vector3df(rotationX, rotationY, rotationZ)));
    // The rigid body takes its starting transform from the motion state, so position() is right
    // even before the first step.
    auto* motionState = new btDefaultMotionState(transform);
    auto* rigidBody = new btRigidBody(mass, motionState, shape, inertia);
    rigidBody->setCollisionFlags(rigidBody->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    if (shapeType == 4) {
        // Contacts can push this body but not turn it.
        rigidBody->setAngularFactor(0);
        // Bullet lets a body sleep only when its speed is below the threshold, which no speed is
        // at zero, so it stays awake.
        rigidBody->setSleepingThresholds(0, 0);
    }
    // The flag must be set before addRigidBody, which is where the world hands its gravity to a
    // body.
    if (!affectedByGravity)
        rigidBody->setFlags(rigidBody->getFlags() | BT_DISABLE_WORLD_GRAVITY);

    // From here the wrapper owns the rigid body, motion state and shape. Its initial reference
    // belongs to the list, so a caller who keeps the returned pointer needs a reference of its
    // own.
    auto* body = new CBulletBody(this, shapeType, mass, rigidBody, motionState, shape);
    Bodies.append(body);
    DynamicsWorld->addRigidBody(rigidBody);
    return body;
}

// A body that is not in this world's list is left untouched.
void CBulletPhysicsSimulation::removeBody(CBulletBody* body)
{
    if (!body)
        return;
    for (u32 i = 0; i < Bodies.size(); ++i) {
        if (Bodies[i] != body)
            continue;
        // Whoever still holds the body keeps a body that no longer moves.
        body->detachFromWorld();
        Bodies.removeAt(i);
        // Comes last because it may destroy the body. Returning at once also avoids going on with
        // an index that the removal has shifted.
        body->releaseReference();
        return;
    }
}

// Answers null outside the list and adds no reference. Indices above a removed body move down by
// one.
CBulletBody* CBulletPhysicsSimulation::body(s32 index) const
{
    if (index < 0 || static_cast<u32>(index) >= Bodies.size())
        return nullptr;
    return Bodies[static_cast<u32>(index)];
}

// Writes to hit only when something was struck; on false the caller's value is unchanged.
bool CBulletPhysicsSimulation::rayTest(const core::vector3df& from, const core::vector3df& to, core::vector3df& hit)
{
    if (!DynamicsWorld)
        return false;
    if (!finite(from) || !finite(to)) {
        logLine(Device, "Physics ray test skipped: its end points are not finite numbers", ELL_WARNING);
        return false;
    }
    const btVector3 start(from.X, from.Y, from.Z);
    const btVector3 end(to.X, to.Y, to.Z);
    btCollisionWorld::ClosestRayResultCallback result(start, end);
    // Bullet leaves the hit point alone on a miss, so finding this value still in place afterwards
    // means nothing was hit.
    const btVector3 sentinel(-9999, -9999, -9999);
    result.m_hitPointWorld = sentinel;
    DynamicsWorld->rayTest(start, end, result);
    const btVector3 difference = result.m_hitPointWorld - sentinel;
    if (std::fabs(difference.x()) > 1e-6f || std::fabs(difference.y()) > 1e-6f || std::fabs(difference.z()) > 1e-6f) {
        hit = core::vector3df(result.m_hitPointWorld.x(), result.m_hitPointWorld.y(), result.m_hitPointWorld.z());
        return true;
    }
    return false;
}

} // namespace ulx::physics
