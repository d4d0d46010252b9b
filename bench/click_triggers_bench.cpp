// One left-button release delivered to 1,000 registered click triggers
// whose nodes lie off the pointer's ray, so each trigger's box test rejects
// it: the time per trigger and the heap allocations per event (the goal is
// none). Beside it, the floor: the same 1,000 segment-box tests alone.

#include "bench/CountingAllocator.h"

#include "player/behaviours/CKestoAnimatorOnClick.h"
#include "player/behaviours/CQBActionHandler.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneCollisionManager.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeSceneNode.h"

#include <benchmark/benchmark.h>

using namespace ulx;

namespace {

constexpr int triggers = 1000;

struct ClickScene
{
    ClickScene() : device(new test::BehaviourTestDevice()), manager(device->sceneManager())
    {
        scene::ICameraSceneNode* camera = manager->addCameraNode(manager->rootNode(), core::vector3df(0, 0, -50),
                                                                 core::vector3df(0, 0, 0), -1);
        manager->setActiveCamera(camera);
        camera->setAspectRatio(800.0f / 600.0f);
        camera->registerForDrawing();
        auto* list = new CQBActionHandler(nullptr, nullptr);
        for (int i = 0; i < triggers; ++i) {
            // A row of boxes well off the middle of the screen.
            auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, i, scene::ESNT_UNKNOWN,
                                                  core::vector3df(30.0f + static_cast<f32>(i % 40), static_cast<f32>(i / 40), 0));
            node->updateAbsoluteTransformation();
            auto* trigger = new scene::CKestoAnimatorOnClick(manager, node);
            trigger->setActionList(0, list);
            node->addAnimator(trigger);
            trigger->releaseReference();
            node->releaseReference();
        }
        list->releaseReference();
    }
    ~ClickScene() { device->releaseReference(); }

    test::BehaviourTestDevice* device;
    scene::ISceneManager* manager;
};

void BM_ReleaseToRejectingTriggers(benchmark::State& state)
{
    ClickScene world;
    const SEngineEvent release = test::mouseEvent(EMK_LEFT_RELEASED, 400, 300);
    // The first event sets up the dispatch's snapshot and the picking.
    world.manager->postEvent(release);
    const long long before = bench::allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(world.manager->postEvent(release));
    const long long made = bench::allocations.load() - before;
    state.SetItemsProcessed(state.iterations() * triggers);
    state.counters["allocations_per_event"] =
        benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ReleaseToRejectingTriggers);

void BM_SegmentBoxTestsAlone(benchmark::State& state)
{
    ClickScene world;
    const core::line3d ray = world.manager->collisionManager()->rayFromScreenPoint(core::position2di(400, 300));
    std::vector<core::aabbox3df> boxes;
    for (scene::ISceneNode* node : world.manager->rootNode()->children())
        if (node->id() >= 0)
            boxes.push_back(node->worldBoundingBox());
    for (auto _ : state)
        for (const core::aabbox3df& box : boxes)
            benchmark::DoNotOptimize(box.intersectsLine(ray));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(boxes.size()));
}
BENCHMARK(BM_SegmentBoxTestsAlone);

} // namespace
