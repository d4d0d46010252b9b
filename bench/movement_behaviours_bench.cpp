// 10,000 nodes, each with a constant rotation and a follow-path behaviour
// on one open path, stepped frame by frame as the main loop animates the
// tree: the time per behaviour and the heap allocations per steady frame
// (the goal is none).

#include "bench/CountingAllocator.h"

#include "player/behaviours/CKestoAnimatorFollowPath.h"
#include "player/behaviours/CKestoAnimatorRotation.h"
#include "player/nodes/CKestoPathSceneNode.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeSceneNode.h"

#include <benchmark/benchmark.h>

using namespace ulx;

namespace {

constexpr int nodes = 10000;

struct MovingScene
{
    MovingScene() : device(new test::BehaviourTestDevice()), manager(device->sceneManager())
    {
        auto* path = new CKestoPathSceneNode(nullptr, manager->rootNode(), manager, -1, core::vector3df(0, 0, 0));
        path->setNameText("path");
        path->releaseReference();
        for (int i = 0; i < nodes; ++i) {
            auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, i);
            auto* rotation = new scene::CKestoAnimatorRotation(0, core::vector3df(0.3f, 0, 0));
            node->addAnimator(rotation);
            rotation->releaseReference();
            auto* follow = new scene::CKestoAnimatorFollowPath(manager);
            follow->setPathName("path");
            follow->setTimeNeeded(5000);
            follow->setLookIntoMovementDirection(i % 2 == 0);
            node->addAnimator(follow);
            follow->releaseReference();
            node->releaseReference();
        }
    }
    ~MovingScene() { device->releaseReference(); }

    test::BehaviourTestDevice* device;
    scene::ISceneManager* manager;
};

void BM_RotationAndFollowPathPerFrame(benchmark::State& state)
{
    MovingScene world;
    u32 now = 1000;
    // The first frames attach the nodes and look the path up.
    for (int i = 0; i < 2; ++i)
        world.manager->rootNode()->animate(now += 16);
    const long long before = bench::allocations.load();
    for (auto _ : state)
        world.manager->rootNode()->animate(now += 16);
    const long long made = bench::allocations.load() - before;
    state.SetItemsProcessed(state.iterations() * nodes * 2);
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RotationAndFollowPathPerFrame)->Unit(benchmark::kMillisecond);

} // namespace
