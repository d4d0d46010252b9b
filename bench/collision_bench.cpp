// Ray picking through the octree selector against Bullet's BVH triangle
// mesh on the same 100,000-triangle hill plane and the same rays, and
// sliding ellipsoid movements per second on that plane.

#include "scene/COctTreeTriangleSelector.h"
#include "scene/CSceneCollisionManager.h"
#include "scene/GeometryCreator.h"
#include "scene/IMeshBuffer.h"
#include "scene/ISceneNode.h"
#include "scene/SMesh.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace ulx;

namespace {

class PlainNode : public scene::ISceneNode
{
public:
    PlainNode() : ISceneNode(nullptr, nullptr) {}
    void draw() override {}
    const core::aabbox3df& localBoundingBox() const override { return Box; }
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
        selector = scene::COctTreeTriangleSelector::create(mesh, node, 64, false);
        collision = new scene::CSceneCollisionManager(nullptr, nullptr);

        const scene::IMeshBuffer* b = mesh->meshBuffer(0);
        for (u32 i = 0; i + 2 < b->indexCount(); i += 3) {
            const core::vector3df& p0 = b->position(b->indices()[i]);
            const core::vector3df& p1 = b->position(b->indices()[i + 1]);
            const core::vector3df& p2 = b->position(b->indices()[i + 2]);
            bulletMesh.addTriangle(btVector3(p0.X, p0.Y, p0.Z), btVector3(p1.X, p1.Y, p1.Z),
                                   btVector3(p2.X, p2.Y, p2.Z));
        }
        bulletShape = std::make_unique<btBvhTriangleMeshShape>(&bulletMesh, true);

        std::mt19937 random(42);
        std::uniform_real_distribution<f32> across(-110, 110);
        std::uniform_real_distribution<f32> lean(-20, 20);
        for (size_t i = 0; i < rayCount; ++i) {
            const f32 x = across(random), z = across(random);
            rays.emplace_back(x, 30, z, x + lean(random), -30, z + lean(random));
        }
    }
    ~World()
    {
        collision->releaseReference();
        selector->releaseReference();
        node->releaseReference();
        mesh->releaseReference();
    }

    scene::SMesh* mesh;
    PlainNode* node;
    scene::ITriangleSelector* selector;
    scene::CSceneCollisionManager* collision;
    btTriangleMesh bulletMesh;
    std::unique_ptr<btBvhTriangleMeshShape> bulletShape;
    std::vector<core::line3d> rays;
};

World& world()
{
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
            hits += w.collision->rayHitPoint(ray, w.selector, point, triangle) ? 1 : 0;
            benchmark::DoNotOptimize(point);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * w.rays.size()));
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * w.rays.size());
    // How much the octree leaves for the exact test.
    std::vector<core::triangle3df> out(static_cast<size_t>(w.selector->triangleCount()));
    double returned = 0;
    for (const core::line3d& ray : w.rays) {
        s32 count = 0;
        w.selector->trianglesOnLine(out.data(), static_cast<s32>(out.size()), count, ray, nullptr);
        returned += count;
    }
    state.counters["triangles_per_ray"] = returned / static_cast<double>(w.rays.size());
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
        if (hitFraction < m_hitFraction) {
            found = true;
            nearest = hitFraction;
        }
        return hitFraction;
    }
    bool found = false;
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

} // namespace
