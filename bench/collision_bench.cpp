// Ray picking through the octree selector against Bullet's BVH triangle
// mesh on the same 100,000-triangle hill plane and the same rays; sliding
// ellipsoid movements per second on that plane; and 100 characters with
// the player's collision response stepped per frame over it, against
// Bullet's sweep of a sphere through the same triangles for each of them.

#include "foundation/os/ulxOs.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "scene/COctTreeTriangleSelector.h"
#include "scene/CSceneCollisionManager.h"
#include "scene/GeometryCreator.h"
#include "scene/IMeshBuffer.h"
#include "scene/ISceneNode.h"
#include "scene/SMesh.h"

#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeSceneNode.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace ulx;

namespace {

// Measures ray hits and character movement over one hilly mesh, in the engine and in Bullet. A
// single World, built on first use, holds the mesh, the engine's selector over it, Bullet's copy
// of the same triangles and the rays that both ray benchmarks cast. The character benchmarks
// likewise share one plan of starts and steps from walks, and both let the characters settle for
// 60 untimed frames before measuring. Random numbers come from fixed seeds, so paired runs see the
// same input. This node carries no drawing and serves as the scene node the selector is created
// with.
class PlainNode : public scene::ISceneNode
{
public:
    PlainNode() : ISceneNode(nullptr, nullptr) {}
    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    // Held as a member because localBoundingBox returns a reference to it.
    core::aabbox3df Box;
};

constexpr size_t rayCount = 10000;

// 224 x 224 tiles of two triangles: 100,352 triangles over 224 x 224 units.
struct World
{
    World()
    {
        mesh = scene::createHillPlaneMesh(core::vector2df(1, 1), core::size2du(224, 224), nullptr, 8,
                                          core::vector2df(6, 6), core::vector2df(1, 1));
        node = new PlainNode();
        // The selector is created over the mesh and the node, so both have to exist before it.
        selector = scene::COctTreeTriangleSelector::create(mesh, node, 64, false);
        collision = new scene::CSceneCollisionManager(nullptr, nullptr);

        const scene::IMeshBuffer* b = mesh->meshBuffer(0);
        // Three indices in a row make one triangle; testing i + 2 keeps an incomplete group at the
        // end from being read. Copying positions through the indices gives Bullet the very
        // triangles of the engine's mesh.
        for (u32 i = 0; i + 2 < b->indexCount(); i += 3) {
            const core::vector3df& p0 = b->position(b->indices()[i]);
            const core::vector3df& p1 = b->position(b->indices()[i + 1]);
            const core::vector3df& p2 = b->position(b->indices()[i + 2]);
            bulletMesh.addTriangle(btVector3(p0.X, p0.Y, p0.Z), btVector3(p1.X, p1.Y, p1.Z),
                                   btVector3(p2.X, p2.Y, p2.Z));
        }
        // Bullet builds its tree in this constructor, so the triangles have to be in bulletMesh
        // already.
        bulletShape = std::make_unique<btBvhTriangleMeshShape>(&bulletMesh, true);

        std::mt19937 random(42);
        std::uniform_real_distribution<f32> across(-110, 110);
        std::uniform_real_distribution<f32> lean(-20, 20);
        // Each ray falls from height 30 to -30 and leans up to 20 units sideways on each axis.
        // Starts stay within 110 of the origin, but ends can reach 130.
        for (size_t i = 0; i < rayCount; ++i) {
            const f32 x = across(random), z = across(random);
            rays.emplace_back(x, 30, z, x + lean(random), -30, z + lean(random));
        }
    }
    ~World()
    {
        // Released in the reverse order of creation, so the selector goes before the node and mesh
        // it was made from.
        collision->releaseReference();
        selector->releaseReference();
        node->releaseReference();
        mesh->releaseReference();
    }

    scene::SMesh* mesh;
    PlainNode* node;
    scene::ITriangleSelector* selector;
    scene::CSceneCollisionManager* collision;
    // The shape keeps a pointer to this mesh, so the mesh is declared first: members are destroyed
    // in reverse order, and the shape goes before it.
    btTriangleMesh bulletMesh;
    std::unique_ptr<btBvhTriangleMeshShape> bulletShape;
    std::vector<core::line3d> rays;
};

World& world()
{
    // Built by whichever benchmark asks first and shared by the rest. Callers ask before their
    // timed loop, so the costly construction is not measured.
    static World w;
    return w;
}

void BM_RayNearestHit_ulx(benchmark::State& state)
{
    World& w = world();
    size_t hits = 0;
    for (auto _ : state) {
        for (const core::line3d& ray : w.rays) {
            core::vector3df point;
            core::triangle3df triangle;
            // Hits are added up over all iterations and divided by iterations times rays below;
            // the share can then be compared with the one the Bullet run reports.
            hits += w.collision->rayHitPoint(ray, w.selector, point, triangle) ? 1 : 0;
            benchmark::DoNotOptimize(point);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * w.rays.size()));
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * w.rays.size());
    // How much the octree leaves for the exact test.
    std::vector<core::triangle3df> out(static_cast<size_t>(w.selector->triangleCount()));
    // This count runs after the timed loop. The output array has room for the selector's whole
    // triangle count, so no ray can return more than fits.
    double returned = 0;
    for (const core::line3d& ray : w.rays) {
        s32 count = 0;
        w.selector->trianglesOnLine(out.data(), static_cast<s32>(out.size()), count, ray, nullptr);
        returned += count;
    }
    state.counters["triangles_per_ray"] = returned / static_cast<double>(w.rays.size());
    // The cast is valid because World creates the selector as a COctTreeTriangleSelector; root()
    // is reached through that type.
    state.counters["root_triangles"] =
        static_cast<double>(static_cast<const scene::COctTreeTriangleSelector*>(w.selector)->root()->Triangles.size());
}
BENCHMARK(BM_RayNearestHit_ulx)->Unit(benchmark::kMillisecond);

// Keeps the nearest hit along the ray, as the engine's test does.
class NearestHit : public btTriangleRaycastCallback
{
public:
    NearestHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3&, btScalar hitFraction, int, int) override
    {
        // Bullet stores the returned fraction as its new limit and skips triangles beyond it. A
        // hit at 0.6 followed by one at 0.4 leaves nearest at 0.4; in the other order the hit at
        // 0.6 is not reported.
        if (hitFraction < m_hitFraction) {
            found = true;
            nearest = hitFraction;
        }
        return hitFraction;
    }
    bool found = false;
    // A fraction of the way from start to end; 1 is the far end of the ray and also the value when
    // nothing was hit.
    btScalar nearest = 1;
};

void BM_RayNearestHit_bullet(benchmark::State& state)
{
    World& w = world();
    size_t hits = 0;
    for (auto _ : state) {
        for (const core::line3d& ray : w.rays) {
            const btVector3 from(ray.Start.X, ray.Start.Y, ray.Start.Z);
            const btVector3 to(ray.End.X, ray.End.Y, ray.End.Z);
            // Made afresh for each ray, since found and the shrinking hit limit would otherwise
            // carry over.
            NearestHit callback(from, to);
            w.bulletShape->performRaycast(&callback, from, to);
            hits += callback.found ? 1 : 0;
            benchmark::DoNotOptimize(callback.nearest);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * w.rays.size()));
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * w.rays.size());
}
BENCHMARK(BM_RayNearestHit_bullet)->Unit(benchmark::kMillisecond);

// One frame of a walking character: a step along the ground and gravity.
void BM_EllipsoidMove_ulx(benchmark::State& state)
{
    World& w = world();
    std::mt19937 random(7);
    std::uniform_real_distribution<f32> across(-100, 100);
    std::vector<core::vector3df> starts;
    for (s32 i = 0; i < 1000; ++i)
        starts.emplace_back(across(random), 12, across(random));
    for (auto _ : state) {
        for (const core::vector3df& start : starts) {
            // Every move begins again at its stored start, never at the previous end, so each
            // iteration repeats the same 1,000 moves.
            core::triangle3df triangle;
            bool falling = false;
            const core::vector3df end =
                w.collision->moveEllipsoid(w.selector, start, core::vector3df(1, 2, 1), core::vector3df(0.3f, 0, 0.2f),
                                           triangle, falling, 0.001f, core::vector3df(0, -4, 0));
            benchmark::DoNotOptimize(end);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * starts.size()));
}
BENCHMARK(BM_EllipsoidMove_ulx)->Unit(benchmark::kMillisecond);

constexpr s32 characterCount = 100;

// Where each character starts and the step it takes each frame.
struct Walk
{
    core::vector3df start;
    core::vector3df step;
};

std::vector<Walk> walks()
{
    // The fixed seed gives the engine run and the Bullet run the same 100 walks. Steps stay level,
    // with up to 0.5 per axis each frame, so height changes come from falling and collision.
    std::mt19937 random(11);
    std::uniform_real_distribution<f32> across(-100, 100);
    std::uniform_real_distribution<f32> pace(-0.5f, 0.5f);
    std::vector<Walk> out;
    for (s32 i = 0; i < characterCount; ++i)
        out.push_back(
            {core::vector3df(across(random), 12, across(random)), core::vector3df(pace(random), 0, pace(random))});
    return out;
}

// One frame of 100 characters: each walks its step, then its collision
// response slides it through the world and lets it fall onto the hills.
void BM_CollisionResponseCharacters_ulx(benchmark::State& state)
{
    World& w = world();
    auto* device = new test::BehaviourTestDevice();
    scene::ISceneManager* manager = device->sceneManager();
    manager->setGravity(10);
    // The engine timer is stopped and set to a known time, and the frame times are passed to
    // animateNode by hand; startTimer at the end sets the clock going again for later benchmarks.
    os::stopTimer();
    u32 now = 1000;
    os::setVirtualTime(now);
    const std::vector<Walk> plan = walks();
    std::vector<scene::FakeSceneNode*> nodes;
    std::vector<scene::CKestoAnimatorCollisionResponse*> responses;
    for (const Walk& walk : plan) {
        auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, -1, scene::ESNT_UNKNOWN, walk.start);
        auto* response = new scene::CKestoAnimatorCollisionResponse(manager, nullptr, nullptr, core::vector3df(1, 2, 1),
                                                                     core::vector3df(0, -1, 0),
                                                                     core::vector3df(0, 0, 0), 0.0005f);
        response->setWorld(w.selector);
        // Each response is called once at its start position at time 1000, before the first
        // settling frame at 1016. It is driven directly here and not attached to the node as an
        // animator.
        response->animateNode(node, now);
        nodes.push_back(node);
        responses.push_back(response);
    }
    // Let them settle on the ground first.
    for (int frame = 0; frame < 60; ++frame) {
        // Sixty frames of 16 ms bring the time from 1000 to 1960 before measuring starts.
        now += 16;
        for (size_t i = 0; i < nodes.size(); ++i)
            responses[i]->animateNode(nodes[i], now);
    }
    for (auto _ : state) {
        now += 16;
        for (size_t i = 0; i < nodes.size(); ++i) {
            // The step goes onto the node first; the response then finds the node moved and works
            // out where it may end up. Swapping the two would leave each step unchecked until the
            // next frame.
            nodes[i]->setPositionRaw(nodes[i]->position() + plan[i].step);
            responses[i]->animateNode(nodes[i], now);
        }
        benchmark::DoNotOptimize(nodes[0]->position());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * characterCount);
    s32 falling = 0;
    // Read after the loop, this shows how many characters were still in the air when measuring
    // stopped.
    for (auto* response : responses)
        falling += response->isFalling() ? 1 : 0;
    state.counters["falling"] = falling;
    for (size_t i = 0; i < nodes.size(); ++i) {
        responses[i]->releaseReference();
        nodes[i]->releaseReference();
    }
    os::startTimer();
    // Released last, because the nodes and responses were created with the scene manager of this
    // device.
    device->releaseReference();
}
BENCHMARK(BM_CollisionResponseCharacters_ulx)->Unit(benchmark::kMicrosecond);

// The peer: for each of the 100 characters, Bullet's sweep of a sphere of
// radius 1 along its step and then down by the frame's fall, against the
// BVH triangle mesh of the same triangles; the sphere stops at the first
// contact (Bullet's sweep does not slide).
void BM_CollisionResponseCharacters_bullet(benchmark::State& state)
{
    World& w = world();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld collisionWorld(&dispatcher, &broadphase, &configuration);
    btCollisionObject ground;
    // Only the pointer is lent: the shape still belongs to World and is used again by other runs.
    ground.setCollisionShape(w.bulletShape.get());
    collisionWorld.addCollisionObject(&ground);
    collisionWorld.updateAabbs();
    btSphereShape sphere(1);

    const std::vector<Walk> plan = walks();
    std::vector<btVector3> at;
    for (const Walk& walk : plan)
        at.emplace_back(walk.start.X, walk.start.Y, walk.start.Z);
    // Moves from in place by the vector by, or as far as the first contact. With a start height of
    // 12, a fall of 0.16 and a hit at fraction 0.25, the sphere stops at 11.96. The 60 settling
    // sweeps of 0.16 below can lower a sphere by 9.6 at most.
    const auto sweep = [&](btVector3& from, const btVector3& by) {
        btTransform start, end;
        start.setIdentity();
        end.setIdentity();
        start.setOrigin(from);
        end.setOrigin(from + by);
        btCollisionWorld::ClosestConvexResultCallback result(start.getOrigin(), end.getOrigin());
        collisionWorld.convexSweepTest(&sphere, start, end, result);
        from = result.hasHit() ? from.lerp(from + by, result.m_closestHitFraction) : from + by;
    };
    // The same settling frames.
    for (int frame = 0; frame < 60; ++frame)
        for (btVector3& p : at)
            sweep(p, btVector3(0, -0.16f * 10 * 0.1f, 0));
    for (auto _ : state) {
        // Two sweeps per character, 200 per frame: the fall has to start from where the walk
        // ended.
        for (size_t i = 0; i < at.size(); ++i) {
            sweep(at[i], btVector3(plan[i].step.X, plan[i].step.Y, plan[i].step.Z));
            sweep(at[i], btVector3(0, -0.016f, 0));
        }
        benchmark::DoNotOptimize(at[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * characterCount);
    // The ground is declared after the collision world and so is destroyed before it. Without this
    // call the world's destructor would still go through a dead object.
    collisionWorld.removeCollisionObject(&ground);
}
BENCHMARK(BM_CollisionResponseCharacters_bullet)->Unit(benchmark::kMicrosecond);

} // namespace
