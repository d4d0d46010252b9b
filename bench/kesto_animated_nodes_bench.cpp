// 100 program animated mesh nodes ("kanm") over one 60-joint, 5,000-vertex
// skinned mesh, animated and drawn each frame through the scene manager on
// the null driver, with blends restarted all the time (each node jumps
// every 8 frames, so most frames blend); beside the same mesh animated and
// skinned 100 times a frame by itself without blending, the frame helper of
// the skinning benchmark. The counter "ratio" is the nodes' frame time over
// the plain one, both measured in the same run.

#include "bench/SkinnedChainMesh.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/os/ulxOs.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "scene/CCameraSceneNode.h"
#include "scene/CSceneManager.h"
#include "scene/CSkinnedMesh.h"
#include "video/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace ulx;
using namespace ulx::scene;

constexpr u32 jointCount = 60;
constexpr u32 vertexCount = 5000;
constexpr u32 keyCount = bench::ChainKeyCount;
constexpr u32 nodeCount = 100;

CSkinnedMesh* makeMesh()
{
    return bench::makeJointChainMesh(vertexCount, jointCount, 60.0f);
}

using bench::animateNextFrame;

struct NodesScene
{
    NodesScene(CSkinnedMesh* mesh)
    {
        fileSystem = io::createFileSystem();
        driver = video::makeNullDriver(fileSystem, core::size2du(640, 480));
        manager = createSceneManager(driver, fileSystem, nullptr, nullptr);
        auto* camera = new CCameraSceneNode(manager->rootNode(), manager, -1, core::vector3df(0, 30, -200),
                                            core::vector3df(0, 30, 0));
        camera->setFarValue(10000);
        manager->setActiveCamera(camera);
        camera->releaseReference();
        for (u32 i = 0; i < nodeCount; ++i) {
            auto* node = new CKestoAnimatedMeshSceneNode(nullptr, mesh, manager->rootNode(), manager, -1,
                                                         core::vector3df(static_cast<f32>(i % 10) * 5 - 25, 0,
                                                                         static_cast<f32>(i / 10) * 5));
            node->setAutomaticCulling(EAC_OFF);
            node->setAnimationSpeed(0.01f);
            nodes.push_back(node);
            node->releaseReference();
        }
    }
    ~NodesScene()
    {
        manager->releaseReference();
        driver->releaseReference();
        fileSystem->releaseReference();
    }
    // Each node jumps every 8 frames, one eighth of them a frame.
    void frame()
    {
        now += 16;
        os::setVirtualTime(now);
        ++count;
        for (u32 i = 0; i < nodes.size(); ++i)
            if ((count + i) % 8 == 0)
                nodes[i]->setCurrentFrame(static_cast<f32>((count * 7 + i) % (keyCount - 1)));
        driver->beginFrame(true, true, video::SColor(0), nullptr, nullptr);
        manager->drawAll(nullptr, nullptr);
        driver->endFrame();
    }

    io::IFileSystem* fileSystem;
    video::IVideoDriver* driver;
    ISceneManager* manager;
    std::vector<CKestoAnimatedMeshSceneNode*> nodes;
    u32 now = 1000;
    u32 count = 0;
};

void BM_KestoAnimatedNodesFrame_ulx(benchmark::State& state)
{
    CSkinnedMesh* mesh = makeMesh();
    NodesScene scene(mesh);
    scene.frame();
    for (auto _ : state)
        scene.frame();
    benchmark::DoNotOptimize(mesh->meshBuffers()[0]->vertex(vertexCount - 1)->position.X);
    mesh->releaseReference();
}
BENCHMARK(BM_KestoAnimatedNodesFrame_ulx)->Unit(benchmark::kMillisecond);

void BM_PlainSkinning100Frame_ulx(benchmark::State& state)
{
    CSkinnedMesh* mesh = makeMesh();
    f32 frame = 0.0f;
    for (auto _ : state)
        for (u32 i = 0; i < nodeCount; ++i)
            animateNextFrame(mesh, frame);
    benchmark::DoNotOptimize(mesh->meshBuffers()[0]->vertex(vertexCount - 1)->position.X);
    mesh->releaseReference();
}
BENCHMARK(BM_PlainSkinning100Frame_ulx)->Unit(benchmark::kMillisecond);

// Both, interleaved frame by frame, so that the ratio comes from one run.
void BM_NodesOverPlainRatio(benchmark::State& state)
{
    CSkinnedMesh* mesh = makeMesh();
    NodesScene scene(mesh);
    scene.frame();
    using clock = std::chrono::steady_clock;
    clock::duration nodes{}, plain{};
    f32 frame = 0.0f;
    for (auto _ : state) {
        const auto a = clock::now();
        scene.frame();
        const auto b = clock::now();
        for (u32 i = 0; i < nodeCount; ++i)
            animateNextFrame(mesh, frame);
        const auto c = clock::now();
        nodes += b - a;
        plain += c - b;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["nodes_ms"] = std::chrono::duration<double, std::milli>(nodes).count() / n;
    state.counters["plain_ms"] = std::chrono::duration<double, std::milli>(plain).count() / n;
    state.counters["ratio"] = static_cast<double>(nodes.count()) / static_cast<double>(plain.count());
    mesh->releaseReference();
}
BENCHMARK(BM_NodesOverPlainRatio)->Unit(benchmark::kMillisecond);

} // namespace
