// The physics world against Bullet used directly: one step with 100 bodies
// over a 20,000-triangle static world (both run the same fixed number of
// steps from the same start, so they simulate the same fall), and the
// static world rebuilt for 100,352 triangles against building the BVH
// shape from the same triangles.

#include "foundation/os/ulxOs.h"
#include "player/CBulletPhysicsSimulation.h"
#include "scene/CTriangleSelector.h"
#include "scene/GeometryCreator.h"
#include "scene/IMeshBuffer.h"
#include "scene/ISceneNode.h"
#include "scene/SMesh.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

using namespace ulx;

namespace {

// The least a scene node needs to be created, with no parent and no manager. It exists only
// because the triangle selector is built for a node.
class PlainNode : public scene::ISceneNode
{
public:
    PlainNode() : ISceneNode(nullptr, nullptr) {}
    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    core::aabbox3df Box;
};

// Passed to Iterations() on both step benchmarks. Left to choose for itself, the library would run
// the faster side for more steps, and so through a later, calmer part of the fall.
constexpr s32 stepsPerRun = 200;
constexpr s32 bodyCount = 100;

// A hilly plane of tiles x tiles squares, one unit each.
struct Ground
{
    // A tile gives two triangles, so 100 tiles a side make 20,000 and 224 make 100,352. The
    // triangles are also copied into a plain list, from which the Bullet side builds its mesh.
    explicit Ground(u32 tiles)
    {
        mesh = scene::createHillPlaneMesh(core::vector2df(1, 1), core::size2du(tiles, tiles), nullptr, 2,
                                          core::vector2df(3, 3), core::vector2df(1, 1));
        node = new PlainNode();
        selector = scene::CTriangleSelector::create(mesh, node, false);
        const scene::IMeshBuffer* b = mesh->meshBuffer(0);
        // Adding 2 to i, and not subtracting from the count, keeps the unsigned test right for an
        // empty buffer and ignores an incomplete last triple.
        for (u32 i = 0; i + 2 < b->indexCount(); i += 3)
            triangles.push_back(core::triangle3df(b->position(b->indices()[i]), b->position(b->indices()[i + 1]),
                                                  b->position(b->indices()[i + 2])));
    }
    ~Ground()
    {
        // The selector goes first because it was made from the mesh and the node.
        selector->releaseReference();
        node->releaseReference();
        mesh->releaseReference();
    }
    // Returns a new mesh that the caller owns. The last argument of addTriangle turns off the
    // search for equal vertices, so each triangle stores three of its own and the space reserved
    // beforehand fits exactly.
    btTriangleMesh* bulletMesh() const
    {
        auto* m = new btTriangleMesh(true, true);
        m->preallocateVertices(static_cast<int>(triangles.size() * 3));
        for (const core::triangle3df& t : triangles)
            m->addTriangle(btVector3(t.A.X, t.A.Y, t.A.Z), btVector3(t.B.X, t.B.Y, t.B.Z),
                           btVector3(t.C.X, t.C.Y, t.C.Z), false);
        return m;
    }
    scene::SMesh* mesh;
    PlainNode* node;
    scene::CTriangleSelector* selector;
    std::vector<core::triangle3df> triangles;
};

const Ground& smallGround()
{
    // Built on first use, before the caller's timed loop, and shared by both step benchmarks.
    static const Ground ground(100); // 20,000 triangles
    return ground;
}

const Ground& largeGround()
{
    static const Ground ground(224); // 100,352 triangles
    return ground;
}

// Spheres and boxes on a 10 x 10 grid above the ground.
template <class Make>
void placeBodies(Make make)
{
    for (s32 i = 0; i < bodyCount; ++i)
        make(i % 2, static_cast<f32>(i % 10) * 8 - 36, 10 + static_cast<f32>(i % 7), static_cast<f32>(i / 10) * 8 - 36);
}

void BM_Step100Bodies_ulx(benchmark::State& state)
{
    const Ground& ground = smallGround();
    auto* world = new physics::CBulletPhysicsSimulation(nullptr, 9.81f);
    world->setWorldGeometry(ground.selector);
    placeBodies([&](s32 type, f32 x, f32 y, f32 z) { world->createBody(type, x, y, z, 0, 0, 0, 2, 2, 2, 1, true); });
    u32 now = 1000;
    os::setVirtualTime(now);
    // An untimed step at 1000, so the cost of the first step stays out of the measurement. After
    // it the virtual clock is moved by hand, 16 per iteration, independent of real time.
    world->step();
    for (auto _ : state) {
        now += 16;
        os::setVirtualTime(now);
        world->step();
    }
    world->releaseReference();
}
BENCHMARK(BM_Step100Bodies_ulx)->Iterations(stepsPerRun)->Unit(benchmark::kMicrosecond);

void BM_Step100Bodies_bullet(benchmark::State& state)
{
    const Ground& ground = smallGround();
    // Raw Bullet: no contact hook of ours.
    const ContactProcessedCallback hook = gContactProcessedCallback;
    // The hook is a global of Bullet and would act on this world too. It is saved and put back at
    // the end, so that an engine world used later still finds it.
    gContactProcessedCallback = nullptr;
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 4096;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
    btDefaultCollisionConfiguration configuration(info);
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    // Declared before the shape because the shape refers to this mesh and does not copy it, so the
    // mesh must be destroyed after it.
    std::unique_ptr<btTriangleMesh> mesh(ground.bulletMesh());
    btBvhTriangleMeshShape groundShape(mesh.get(), true, true);
    btDefaultMotionState groundState;
    // A mass of zero makes the body static.
    btRigidBody groundBody(0, &groundState, &groundShape, btVector3(0, 0, 0));
    world.addRigidBody(&groundBody);
    // Bullet's world does not own bodies, shapes or motion states, so these vectors do. Bodies are
    // declared last and are destroyed first, before the shapes and states they point to.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    placeBodies([&](s32 type, f32 x, f32 y, f32 z) {
        // Radius 1 and half extents of 1 give bodies 2 units across, in line with the 2, 2, 2
        // passed to createBody on the engine side.
        shapes.emplace_back(type == 0 ? static_cast<btCollisionShape*>(new btSphereShape(1))
                                      : new btBoxShape(btVector3(1, 1, 1)));
        btVector3 inertia(0, 0, 0);
        shapes.back()->calculateLocalInertia(1, inertia);
        states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(x, y, z))));
        bodies.emplace_back(new btRigidBody(1, states.back().get(), shapes.back().get(), inertia));
        bodies.back()->setCollisionFlags(bodies.back()->getCollisionFlags() |
                                         btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        world.addRigidBody(bodies.back().get());
    });
    // Ten seconds would be 600 substeps, but the limit of 10 applies and the rest is dropped. The
    // 10 here and the 0.16 below stand in the same ratio as the engine benchmark's 1000 and 16, so
    // change them together.
    world.stepSimulation(10, 10, 1.0f / 60);
    for (auto _ : state)
        world.stepSimulation(0.16f, 10, 1.0f / 60);
    // The world is declared before the bodies and outlives them, so they are taken out by hand;
    // otherwise its destructor would reach bodies already freed.
    for (auto& body : bodies)
        world.removeRigidBody(body.get());
    world.removeRigidBody(&groundBody);
    gContactProcessedCallback = hook;
}
BENCHMARK(BM_Step100Bodies_bullet)->Iterations(stepsPerRun)->Unit(benchmark::kMicrosecond);

void BM_StaticRebuild100kTriangles_ulx(benchmark::State& state)
{
    const Ground& ground = largeGround();
    auto* world = new physics::CBulletPhysicsSimulation(nullptr, 9.81f);
    // The geometry is set once, and the loop then repeats only the rebuild.
    world->setWorldGeometry(ground.selector);
    for (auto _ : state)
        world->rebuildStaticWorldDefault(0, 0);
    benchmark::DoNotOptimize(world->staticTriangleCount());
    world->releaseReference();
}
BENCHMARK(BM_StaticRebuild100kTriangles_ulx)->Unit(benchmark::kMillisecond);

void BM_StaticRebuild100kTriangles_bullet(benchmark::State& state)
{
    const Ground& ground = largeGround();
    for (auto _ : state) {
        // Filling the triangle mesh is timed along with building the tree. Both are destroyed in
        // each iteration, the shape before the mesh it refers to, so their release counts too.
        std::unique_ptr<btTriangleMesh> mesh(ground.bulletMesh());
        btBvhTriangleMeshShape shape(mesh.get(), true, true);
        benchmark::DoNotOptimize(&shape);
    }
}
BENCHMARK(BM_StaticRebuild100kTriangles_bullet)->Unit(benchmark::kMillisecond);

} // namespace
