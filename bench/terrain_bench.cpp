// The terrain's per-frame work: the level choice and the index rebuild of
// 257 x 257 and 1025 x 1025 grids while the camera flies over them (every
// frame moves it past the movement delta, so every frame recomputes), with
// the heap allocations of a steady frame (the storage is sized at load, so
// it should be none). No library does geometric mip-mapping this way; the
// peer is the floor any rebuild has to beat: copying a precomputed
// full-resolution index list of the same size.

#include "CountingAllocator.h"
#include "foundation/io/IReadFile.h"
#include "scene/CDynamicMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/ICameraSceneNode.h"
#include "scene/nodes/CTerrainSceneNode.h"
#include "video/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace ulx;
using namespace ulx::scene;

namespace {

// side x side float samples of rolling hills.
io::IReadFile* hillsOf(const s32 side)
{
    const size_t bytes = static_cast<size_t>(side) * static_cast<size_t>(side) * 4;
    u8* data = new u8[bytes];
    for (s32 i = 0; i < side; ++i) {
        for (s32 j = 0; j < side; ++j) {
            const f32 h = 40.0f * std::sin(static_cast<f32>(i) / 37.0f) * std::cos(static_cast<f32>(j) / 23.0f);
            std::memcpy(data + (static_cast<size_t>(i) * side + j) * 4, &h, 4);
        }
    }
    return io::makeMemoryReadFile(data, static_cast<s32>(bytes), "hills.raw", true);
}

struct TerrainScene
{
    explicit TerrainScene(const s32 side)
    {
        driver = video::makeNullDriver(nullptr, core::size2du(640, 480));
        manager = new CSceneManager(driver, nullptr, nullptr);
        camera = manager->addCameraNode(nullptr, core::vector3df(0, 60, 0), core::vector3df(100, 0, 100), -1);
        camera->setFarValue(4000);
        terrain = new CTerrainSceneNode(manager->rootNode(), manager, nullptr, -1, 5, 17,
                                        core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                                        core::vector3df(4, 1, 4));
        io::IReadFile* file = hillsOf(side);
        terrain->loadHeightMapRaw(file, 32, false, true, side, video::SColor(0xffffffff), 0);
        file->releaseReference();
        extent = static_cast<f32>(side - 1) * 4;
    }
    ~TerrainScene()
    {
        terrain->releaseReference();
        manager->releaseReference();
        driver->releaseReference();
    }

    // A circle over the terrain, 12 units a frame.
    void flyTo(const u64 frame)
    {
        const f32 radius = extent * 0.35f;
        const f32 angle = static_cast<f32>(frame) * 12.0f / radius;
        const core::vector3df centre(extent * 0.5f, 80, extent * 0.5f);
        const core::vector3df at = centre + core::vector3df(std::cos(angle), 0, std::sin(angle)) * radius;
        camera->setPosition(at);
        camera->setTarget(at + core::vector3df(-std::sin(angle), -0.3f, std::cos(angle)) * 100.0f);
    }

    video::IVideoDriver* driver;
    CSceneManager* manager;
    ICameraSceneNode* camera;
    CTerrainSceneNode* terrain;
    f32 extent;
};

void levelsAndIndices(benchmark::State& state, const s32 side)
{
    TerrainScene scene(side);
    u64 frame = 0;
    // A whole frame on the null driver: the camera registers first and so
    // rebuilds its frustum, the terrain's registration is the level update
    // and the index rebuild, and its draw narrows the index count.
    for (int i = 0; i < 3; ++i) {
        scene.flyTo(frame++);
        scene.manager->drawAll(nullptr, nullptr);
    }
    const long long before = bench::allocations.load();
    u64 indices = 0;
    for (auto _ : state) {
        scene.flyTo(frame++);
        scene.manager->drawAll(nullptr, nullptr);
        indices += scene.terrain->indexCount();
    }
    const long long allocated = bench::allocations.load() - before;
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocated) / frames : 0.0;
    state.counters["indices_per_frame"] = frames ? static_cast<double>(indices) / frames : 0.0;
    state.counters["full_indices"] = scene.terrain->renderBuffer()->indexCount();
}

void peerCopy(benchmark::State& state, const s32 side)
{
    const size_t quads = static_cast<size_t>(side - 1) * static_cast<size_t>(side - 1);
    // The index width the terrain uses for this grid.
    const bool wide = static_cast<s64>(side) * side >= 65535;
    const size_t bytes = quads * 6 * (wide ? 4 : 2);
    std::vector<u8> source(bytes, 7), target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.counters["full_indices"] = static_cast<double>(quads * 6);
}

} // namespace

static void BM_TerrainLevelsAndIndices257_ulx(benchmark::State& state)
{
    levelsAndIndices(state, 257);
}
static void BM_TerrainLevelsAndIndices257_peerIndexCopy(benchmark::State& state)
{
    peerCopy(state, 257);
}
static void BM_TerrainLevelsAndIndices1025_ulx(benchmark::State& state)
{
    levelsAndIndices(state, 1025);
}
static void BM_TerrainLevelsAndIndices1025_peerIndexCopy(benchmark::State& state)
{
    peerCopy(state, 1025);
}
BENCHMARK(BM_TerrainLevelsAndIndices257_ulx);
BENCHMARK(BM_TerrainLevelsAndIndices257_peerIndexCopy);
BENCHMARK(BM_TerrainLevelsAndIndices1025_ulx);
BENCHMARK(BM_TerrainLevelsAndIndices1025_peerIndexCopy);
