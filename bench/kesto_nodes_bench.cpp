// The program's mesh node in the scene manager's frame: 10,000 "kmsh" nodes
// over one shared mesh of a solid and a transparent buffer register for
// both passes and draw each buffer in its pass, through the null driver.
// The peer is a plain node that registers and draws the same buffers with
// no material rules of its own, as BenchNode of scene_bench does. Reported
// per node, with the heap allocations of a steady frame (the goal is none).

#include "CountingAllocator.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/ICameraSceneNode.h"
#include "scene/SMesh.h"
#include "video/CNullDriver.h"
#include "video/IMaterialRenderer.h"
#include "video/SMaterial.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace ulx;
using namespace ulx::scene;

namespace {

constexpr u32 nodeTotal = 10000;

class TransparentRenderer : public video::IMaterialRenderer
{
public:
    bool isTransparent() const override { return true; }
};

// Draws buffer 0 in the solid pass and buffer 1 in the transparent one.
class PlainMeshNode : public ISceneNode
{
public:
    PlainMeshNode(ISceneNode* parent, ISceneManager* manager, const core::vector3df& position, IMesh* mesh)
        : ISceneNode(parent, manager, -1, position), Mesh(mesh)
    {
        Mesh->addReference();
    }
    ~PlainMeshNode() override { Mesh->releaseReference(); }
    void registerForDrawing() override
    {
        if (!isVisible())
            return;
        SceneManager->registerNodeForPass(this, ESNRP_SOLID);
        SceneManager->registerNodeForPass(this, ESNRP_TRANSPARENT);
        ISceneNode::registerForDrawing();
    }
    void draw() override
    {
        video::IVideoDriver* driver = SceneManager->videoDriver();
        const u32 i = SceneManager->currentPass() == ESNRP_TRANSPARENT ? 1 : 0;
        driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
        driver->setCurrentMaterial(Mesh->meshBuffer(i)->material());
        driver->renderMeshBuffer(Mesh->meshBuffer(i));
    }
    const core::aabbox3df& localBoundingBox() const override { return Mesh->boundingBox(); }

    IMesh* Mesh;
};

CMeshBuffer<video::S3DVertex>* triangle(s32 type)
{
    auto* buffer = new CMeshBuffer<video::S3DVertex>();
    buffer->Material.Type = static_cast<video::EMaterialType>(type);
    buffer->Vertices.append(video::S3DVertex(0, 0, 0, 0, 1, 0, video::SColor(0xffffffff), 0, 0));
    buffer->Vertices.append(video::S3DVertex(1, 0, 0, 0, 1, 0, video::SColor(0xffffffff), 1, 0));
    buffer->Vertices.append(video::S3DVertex(0, 0, 1, 0, 1, 0, video::SColor(0xffffffff), 0, 1));
    for (u16 i = 0; i < 3; ++i)
        buffer->Indices.append(i);
    buffer->recalculateBoundingBox();
    return buffer;
}

// A grid of nodes in front of and behind the camera, made by `add`, drawn
// frame after frame.
void drawFrames(benchmark::State& state, const std::function<void(CSceneManager*, IMesh*, const core::vector3df&)>& add)
{
    video::IVideoDriver* driver = video::makeNullDriver(nullptr, core::size2du(640, 480));
    auto* renderer = new TransparentRenderer();
    const s32 transparentType = driver->registerMaterialRenderer(renderer, "bench transparent");
    renderer->releaseReference();

    auto* manager = new CSceneManager(driver, nullptr, nullptr);
    manager->addCameraNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), -1);
    auto* mesh = new SMesh();
    for (auto* buffer : {triangle(video::EMT_SOLID), triangle(transparentType)}) {
        mesh->addMeshBuffer(buffer);
        buffer->releaseReference();
    }
    mesh->recalculateBoundingBox();
    for (u32 i = 0; i < nodeTotal; ++i) {
        const f32 x = static_cast<f32>(static_cast<s32>(i % 100) - 50) * 20.0f;
        const f32 z = static_cast<f32>(static_cast<s32>(i / 100) - 50) * 20.0f;
        add(manager, mesh, core::vector3df(x, 0, z));
    }
    mesh->releaseReference();
    // Warm-up: the pass lists reach their size.
    for (int i = 0; i < 3; ++i)
        manager->drawAll(nullptr, nullptr);

    long long frames = 0;
    const long long before = bench::allocations.load();
    for (auto _ : state) {
        manager->drawAll(nullptr, nullptr);
        ++frames;
    }
    const long long allocated = bench::allocations.load() - before;
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(frames) * nodeTotal,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocated) / static_cast<double>(frames) : 0.0;
    state.counters["drawn"] = manager->parameters()->fetchInt("drawn");
    state.counters["culled"] = manager->parameters()->fetchInt("culled");
    manager->releaseReference();
    driver->releaseReference();
}

} // namespace

static void BM_DrawAll10000KestoMeshNodes_ulx(benchmark::State& state)
{
    drawFrames(state, [](CSceneManager* manager, IMesh* mesh, const core::vector3df& at) {
        auto* node = new CKestoMeshSceneNode(nullptr, mesh, manager->rootNode(), manager, -1, at);
        node->releaseReference();
    });
}
BENCHMARK(BM_DrawAll10000KestoMeshNodes_ulx)->Unit(benchmark::kMicrosecond);

static void BM_DrawAll10000KestoMeshNodes_plain(benchmark::State& state)
{
    drawFrames(state, [](CSceneManager* manager, IMesh* mesh, const core::vector3df& at) {
        auto* node = new PlainMeshNode(manager->rootNode(), manager, at, mesh);
        node->releaseReference();
    });
}
BENCHMARK(BM_DrawAll10000KestoMeshNodes_plain)->Unit(benchmark::kMicrosecond);
