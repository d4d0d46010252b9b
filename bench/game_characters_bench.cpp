// Game characters: one actor's target search over a scene of 10,000 nodes
// of which 200 are actors, and one direct shot against the 200 actors (the
// character list, the world clip and the nearest living hit), alone and
// among the 10,000 nodes. Beside the shot, Bullet's closest-hit ray test
// against the same 200 boxes in a collision world with a bounding-volume
// tree broadphase.

#include "player/behaviours/CKestoAnimatorGameAI.h"
#include "player/behaviours/CQBActionShoot.h"
#include "scene/ICameraSceneNode.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/FakeSceneNode.h"

#include <btBulletCollisionCommon.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace ulx;

namespace {

constexpr int nodeCount = 10000;
constexpr int actorCount = 200;

// Actors on a grid in front of the camera, every 50th node; the rest are
// plain nodes, a tenth of them holding ten children each. With `plain`
// false the scene holds the 200 actors alone.
struct Arena
{
    explicit Arena(bool plain = true) : device(new test::BehaviourTestDevice()), manager(device->sceneManager())
    {
        const int nodes = plain ? nodeCount : actorCount * 50;
        camera = manager->addCameraNode(manager->rootNode(), core::vector3df(0, 0, -10), core::vector3df(0, 0, 0), -1);
        manager->setActiveCamera(camera);
        scene::ISceneNode* parent = manager->rootNode();
        int actors = 0;
        for (int i = 0; i < nodes; ++i) {
            if (i % 50 == 0 && actors < actorCount) {
                const core::vector3df at(static_cast<f32>(actors % 20) * 6 - 60, static_cast<f32>(actors / 20) * 6 - 30,
                                         60.0f + static_cast<f32>(actors % 7));
                auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, 100000 + actors,
                                                      scene::ESNT_UNKNOWN, at);
                node->updateAbsoluteTransformation();
                auto* character = new scene::CKestoAnimatorGameAI(manager, nullptr, node);
                character->Mode = scene::CKestoAnimatorGameAI::MODE_PLAYER;
                node->addAnimator(character);
                character->releaseReference();
                node->releaseReference();
                boxes.push_back(at);
                if (!hunter)
                    hunter = character;
                ++actors;
                continue;
            }
            if (!plain)
                continue;
            auto* node = new scene::FakeSceneNode(parent, manager, i);
            node->releaseReference();
            parent = i % 10 == 0 ? static_cast<scene::ISceneNode*>(node) : manager->rootNode();
        }
        shot = new CQBActionShoot();
        shot->Damage = 0;
    }
    ~Arena()
    {
        shot->releaseReference();
        device->releaseReference();
    }

    test::BehaviourTestDevice* device;
    scene::ISceneManager* manager;
    scene::ICameraSceneNode* camera = nullptr;
    scene::CKestoAnimatorGameAI* hunter = nullptr;
    CQBActionShoot* shot = nullptr;
    std::vector<core::vector3df> boxes;
};

void BM_TargetSearchOf200ActorsIn10000Nodes(benchmark::State& state)
{
    Arena arena;
    test::ControlInterfaceInstalled control;
    u32 time = 1000;
    s64 found = 0;
    for (auto _ : state) {
        time += 2000;
        found += arena.hunter->searchTarget(time, core::vector3df(0, 0, 0)) != nullptr;
    }
    benchmark::DoNotOptimize(found);
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_DirectShotAt200Actors(benchmark::State& state)
{
    Arena arena(false);
    test::ControlInterfaceInstalled control;
    scene::ISceneNode* runner = arena.manager->rootNode();
    for (auto _ : state)
        arena.shot->execute(runner, arena.manager);
    state.counters["hit"] = arena.manager->parameters()->contains("BulletPositionImpact") ? 1 : 0;
}

// The same boxes (2 x 2 x 2) as collision objects, and the camera's ray of
// the same length.
void BM_BulletRayTestAt200Boxes(benchmark::State& state)
{
    Arena arena(false);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btBoxShape shape(btVector3(1, 1, 1));
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (const core::vector3df& at : arena.boxes) {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(&shape);
        btTransform transform;
        transform.setIdentity();
        transform.setOrigin(btVector3(at.X, at.Y, at.Z));
        object->setWorldTransform(transform);
        world.addCollisionObject(object.get());
        objects.push_back(std::move(object));
    }
    world.updateAabbs();
    const btVector3 from(0, 0, -10), to(0, 0, 990);
    s64 hits = 0;
    for (auto _ : state) {
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        world.rayTest(from, to, callback);
        hits += callback.hasHit();
    }
    for (auto& object : objects)
        world.removeCollisionObject(object.get());
    state.counters["hit"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_TargetSearchOf200ActorsIn10000Nodes);
BENCHMARK(BM_DirectShotAt200Actors);

// The same shot with the 200 actors among 10,000 nodes: the character list
// is collected from the whole scene on every shot.
void BM_DirectShotAt200ActorsIn10000Nodes(benchmark::State& state)
{
    Arena arena;
    test::ControlInterfaceInstalled control;
    scene::ISceneNode* runner = arena.manager->rootNode();
    for (auto _ : state)
        arena.shot->execute(runner, arena.manager);
}
BENCHMARK(BM_DirectShotAt200ActorsIn10000Nodes);
BENCHMARK(BM_BulletRayTestAt200Boxes);
