// The scene manager's frame: drawAll over 10,000 nodes through the null
// driver, with box culling against the camera, the automatic pass split into
// solid and transparent lists, texture and distance sorting and the light
// pass. Reported per frame and per node, with the heap allocations of a
// steady frame (the pass lists keep their storage, so it should be none).

#include "CountingAllocator.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/ICameraSceneNode.h"
#include "scene/SMesh.h"
#include "scene/nodes/CStockSceneNodeCreator.h"
#include "video/CNullDriver.h"
#include "video/EMaterialTypes.h"
#include "video/IMaterialRenderer.h"
#include "video/SMaterial.h"

#include <benchmark/benchmark.h>


using namespace ulx;
using namespace ulx::scene;

namespace {

constexpr u32 nodeTotal = 10000;

class BenchNode : public ISceneNode
{
public:
    BenchNode(ISceneNode* parent, ISceneManager* manager, const core::vector3df& position, s32 pass)
        : ISceneNode(parent, manager, -1, position), Pass(pass)
    {
    }
    void registerForDrawing() override
    {
        if (!isVisible())
            return;
        SceneManager->registerNodeForPass(this, Pass);
        ISceneNode::registerForDrawing();
    }
    void draw() override { ++Draws; }
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    video::SMaterial* material(u32 i) override { return i == 0 ? &Material : nullptr; }
    u32 materialCount() const override { return 1; }

    s32 Pass;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    video::SMaterial Material;
    static inline u64 Draws = 0;
};

class TransparentRenderer : public video::IMaterialRenderer
{
public:
    bool isTransparent() const override { return true; }
};

} // namespace

static void BM_DrawAll10000Nodes_ulx(benchmark::State& state)
{
    video::IVideoDriver* driver = video::makeNullDriver(nullptr, core::size2du(640, 480));
    auto* renderer = new TransparentRenderer();
    const s32 transparentType = driver->registerMaterialRenderer(renderer, "bench transparent");
    renderer->releaseReference();
    video::ITexture* textures[8];
    for (u32 i = 0; i < 8; ++i) {
        const char name[] = {'t', static_cast<char>('0' + i), 0};
        textures[i] = driver->addBlankTexture(core::size2du(2, 2), name, video::ECF_A8R8G8B8);
    }

    auto* manager = new CSceneManager(driver, nullptr, nullptr);
    manager->addCameraNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), -1);
    // A grid in front of and behind the camera: about half is culled. One
    // node in ten is transparent, a few are lights, the rest solid.
    for (u32 i = 0; i < nodeTotal; ++i) {
        const f32 x = static_cast<f32>(static_cast<s32>(i % 100) - 50) * 20.0f;
        const f32 z = static_cast<f32>(static_cast<s32>(i / 100) - 50) * 20.0f;
        const s32 pass = i % 500 == 0 ? ESNRP_LIGHT : ESNRP_AUTOMATIC;
        auto* node = new BenchNode(manager->rootNode(), manager, core::vector3df(x, 0, z), pass);
        node->Material.setLayerTexture(0, textures[i % 8]);
        if (i % 10 == 3)
            node->Material.Type = static_cast<video::EMaterialType>(transparentType);
        node->releaseReference();
    }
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
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(frames) * nodeTotal,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocated) / static_cast<double>(frames) : 0.0;
    state.counters["drawn_solid"] = manager->parameters()->fetchInt("drawn");
    state.counters["culled"] = manager->parameters()->fetchInt("culled");

    manager->releaseReference();
    driver->releaseReference();
}
BENCHMARK(BM_DrawAll10000Nodes_ulx)->Unit(benchmark::kMicrosecond);

namespace {

// A one-triangle mesh for the mesh node scene.
SMesh* benchTriangleMesh()
{
    auto* buffer = new CMeshBuffer<video::S3DVertex>();
    buffer->Vertices.append(video::S3DVertex(0, 0, 0, 0, 1, 0, video::SColor(0xffffffff), 0, 0));
    buffer->Vertices.append(video::S3DVertex(1, 0, 0, 0, 1, 0, video::SColor(0xffffffff), 1, 0));
    buffer->Vertices.append(video::S3DVertex(0, 0, 1, 0, 1, 0, video::SColor(0xffffffff), 0, 1));
    for (u16 i = 0; i < 3; ++i)
        buffer->Indices.append(i);
    buffer->recalculateBoundingBox();
    auto* mesh = new SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    return mesh;
}

} // namespace

// The stock mesh node's share of a frame: 10,000 of them over one shared
// mesh, every other one with a transparent material of its own, so half go
// through the transparent list; each visible node registers by its
// materials' renderers and draws its buffer in its pass.
static void BM_DrawAll10000MeshNodes_ulx(benchmark::State& state)
{
    installStockSceneNodeCreator();
    video::IVideoDriver* driver = video::makeNullDriver(nullptr, core::size2du(640, 480));
    auto* renderer = new TransparentRenderer();
    const s32 transparentType = driver->registerMaterialRenderer(renderer, "bench transparent");
    renderer->releaseReference();

    auto* manager = new CSceneManager(driver, nullptr, nullptr);
    manager->addCameraNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), -1);
    SMesh* mesh = benchTriangleMesh();
    for (u32 i = 0; i < nodeTotal; ++i) {
        const f32 x = static_cast<f32>(static_cast<s32>(i % 100) - 50) * 20.0f;
        const f32 z = static_cast<f32>(static_cast<s32>(i / 100) - 50) * 20.0f;
        ISceneNode* node = manager->addMeshNode(mesh, nullptr, -1, core::vector3df(x, 0, z), core::vector3df(0, 0, 0),
                                                core::vector3df(1, 1, 1), false);
        if (i % 2 == 1)
            node->material(0)->Type = static_cast<video::EMaterialType>(transparentType);
    }
    mesh->releaseReference();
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
    state.counters["drawn_solid"] = manager->parameters()->fetchInt("drawn");
    state.counters["culled"] = manager->parameters()->fetchInt("culled");

    manager->releaseReference();
    driver->releaseReference();
}
BENCHMARK(BM_DrawAll10000MeshNodes_ulx)->Unit(benchmark::kMicrosecond);
