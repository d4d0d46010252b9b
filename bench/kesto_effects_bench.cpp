// The program's particle system and terrain nodes. A particle frame at the
// node's cap: 16,250 particles under the fade, gravity and scale built in,
// a few dying and as many born each 16 ms virtual step, then the
// camera-facing quads drawn through the null driver, per particle and with
// the heap allocations of a steady frame (the goal is none). A terrain
// rebuild of a 256 x 256 grid in 8 x 8 tiles painted with two textures, with
// 10,000 grass blades, in vertices per second. The peers are plain loops
// writing the same vertex counts into reused arrays: the floor either has
// to beat.

#include "CountingAllocator.h"
#include "foundation/io/CAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/nodes/CKestoParticleSystemSceneNode.h"
#include "player/nodes/CKestoTerrainSceneNode.h"
#include "scene/CSceneManager.h"
#include "scene/IMeshBuffer.h"
#include "scene/SMesh.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "video/CNullDriver.h"
#include "video/IImage.h"
#include "video/S3DVertex.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace ulx;
using namespace ulx::scene;

namespace {

// The file measures a particle frame and a terrain rebuild through the real scene nodes, each
// beside a plain loop over arrays. The node benchmarks build a null driver and a scene manager,
// bring the node to a settled state outside the timing, then repeat one step. Particles move only
// as the virtual clock advances, so each step sets the time before drawing. Rates are per particle
// or per vertex, which lets each pair be compared although the loops differ.
constexpr u32 stepMs = 16;
constexpr s32 gridPoints = 256;
constexpr u32 grassTotal = 10000;

// Changes a few attributes and keeps the others: the node first writes its current values into the
// bag, fill overwrites some, and the node reads the whole bag back. fill is a plain function
// pointer, so a lambda passed here cannot capture anything.
void setAttributes(ISceneNode* node, void (*fill)(io::IAttributes*))
{
    auto* bag = new io::CAttributes();
    node->writeAttributes(bag);
    fill(bag);
    node->readAttributes(bag);
    bag->releaseReference();
}

} // namespace

static void BM_KestoParticleFrame16250_ulx(benchmark::State& state)
{
    video::IVideoDriver* driver = video::makeNullDriver(nullptr, core::size2du(640, 480));
    auto* manager = new CSceneManager(driver, nullptr, nullptr);
    manager->addCameraNode(nullptr, core::vector3df(0, 50, -200), core::vector3df(0, 50, 0), -1);
    // The reference from new is kept to the end, because the loops read the particle count through
    // this pointer.
    auto* node = new CKestoParticleSystemSceneNode(nullptr, manager->rootNode(), manager, -1, core::vector3df(0, 0, 0));
    // 1,000 a second living 17 s: the cap is reached and held.
    setAttributes(node, [](io::IAttributes* a) {
        // A rate of 1,000 a second over 17 s would hold 17,000 particles, more than the limit of
        // 16,250, so the limit decides the count.
        a->storeInt("MaxParticles", CKestoParticleSystemSceneNode::particleLimit);
        a->storeInt("MinParticlesPerSecond", 1000);
        a->storeInt("MaxParticlesPerSecond", 1000);
        a->storeInt("MinLifeTime", 17000);
        a->storeInt("MaxLifeTime", 17000);
        a->storeVector3d("EmittArea", core::vector3df(100, 10, 100));
        a->storeBool("FadeOut", true);
        a->storeBool("Gravity", true);
        a->storeBool("ChangeScale", true);
    });
    u32 now = 1000;
    const auto step = [&] {
        now += stepMs;
        os::setVirtualTime(now);
        manager->drawAll(nullptr, nullptr);
    };
    // Filling takes about 16.25 s of virtual time, some 1,016 steps. The bound on now ends the
    // loop even if the limit is never reached.
    while (node->particles().size() < static_cast<u32>(CKestoParticleSystemSceneNode::particleLimit) && now < 40000)
        step();
    // The first particles die at about 17 s, shortly after the limit is reached. These 1.6 s carry
    // the node past that point, so the timed frames include both deaths and births.
    for (int i = 0; i < 100; ++i)
        step();

    long long frames = 0;
    u64 particles = 0;
    // Read after the warm-up, so allocations made while the buffers grew are not counted.
    const long long before = bench::allocations.load();
    for (auto _ : state) {
        step();
        particles += node->particles().size();
        ++frames;
    }
    // Taken before the counters are filled in, since adding entries to their map allocates too.
    const long long allocated = bench::allocations.load() - before;
    // kIsRate divides by the elapsed time and kInvert turns the result over, giving seconds per
    // particle. A frame of 2 ms over 16,250 particles gives about 123 ns.
    state.counters["ns_per_particle"] = benchmark::Counter(static_cast<double>(particles),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocated) / static_cast<double>(frames) : 0.0;
    state.counters["particles"] = static_cast<double>(node->particles().size());
    node->releaseReference();
    manager->releaseReference();
    driver->releaseReference();
}
BENCHMARK(BM_KestoParticleFrame16250_ulx)->Unit(benchmark::kMicrosecond);

// The same per-particle work in plain arrays: move, fade, grow, then four
// camera-facing vertices each.
static void BM_KestoParticleFrame16250_plain(benchmark::State& state)
{
    const u32 n = CKestoParticleSystemSceneNode::particleLimit;
    std::vector<core::vector3df> position(n), velocity(n, core::vector3df(0, 0.03f, 0));
    std::vector<f32> size(n, 5.0f);
    std::vector<video::SColor> colour(n, video::SColor(0xffffffff));
    // Sized once for four vertices per particle, so the timed loop writes in place and never
    // allocates.
    std::vector<video::S3DVertex> vertices(4 * n);
    const core::vector3df right(1, 0, 0), up(0, 1, 0);
    for (u32 i = 0; i < n; ++i)
        position[i] = core::vector3df(static_cast<f32>(i % 100), 0, static_cast<f32>(i / 100));
    u64 particles = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < n; ++i) {
            velocity[i].Y -= 0.0001f;
            // Velocity is in units per millisecond. The first step lowers it from 0.03 to 0.0299
            // and moves the particle by 0.0299 * 16, about 0.48.
            position[i] += velocity[i] * static_cast<f32>(stepMs);
            size[i] += 0.001f;
            colour[i] = colour[i].getInterpolated(video::SColor(0), 0.999f);
            // Half the size goes to each side of the centre: a size of 5 puts the corners 2.5 away
            // along right and up.
            const core::vector3df h = right * (size[i] * 0.5f), v = up * (size[i] * 0.5f);
            vertices[4 * i] = video::S3DVertex(position[i] + h + v, core::vector3df(0, 0, -1), colour[i], {0, 0});
            vertices[4 * i + 1] = video::S3DVertex(position[i] + h - v, core::vector3df(0, 0, -1), colour[i], {0, 1});
            vertices[4 * i + 2] = video::S3DVertex(position[i] - h - v, core::vector3df(0, 0, -1), colour[i], {1, 1});
            vertices[4 * i + 3] = video::S3DVertex(position[i] - h + v, core::vector3df(0, 0, -1), colour[i], {1, 0});
        }
        benchmark::DoNotOptimize(vertices.data());
        particles += n;
    }
    state.counters["ns_per_particle"] = benchmark::Counter(static_cast<double>(particles),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KestoParticleFrame16250_plain)->Unit(benchmark::kMicrosecond);

static void BM_KestoTerrainRebuild256_ulx(benchmark::State& state)
{
    video::IVideoDriver* driver = video::makeNullDriver(nullptr, core::size2du(640, 480));
    auto* manager = new CSceneManager(driver, nullptr, nullptr);
    auto* terrain = new CKestoTerrainSceneNode(nullptr, manager->rootNode(), manager, driver, -1);
    CKestoTerrainSceneNode::SGrid grid;
    grid.cellSize = 4;
    // The grid sizes must agree: 8 tiles of 32 cells make the 256 of gridPoints, and a tile spans
    // 32 * 4 = 128 units.
    grid.cellsPerTile = 32;
    grid.tilesX = grid.tilesZ = 8;
    grid.width = grid.depth = gridPoints;
    grid.tileExtent = grid.cellsPerTile * grid.cellSize;
    terrain->setGrid(grid);
    for (s32 z = 0; z < gridPoints; ++z)
        for (s32 x = 0; x < gridPoints; ++x) {
            // Cells are appended row by row with x running fastest, so x = 3, z = 2 lands at 2 *
            // 256 + 3 = 515. The texture alternates in squares of 16: x = 20, z = 5 gives 1, while
            // x = 20, z = 20 gives 2 % 2 = 0.
            CKestoTerrainSceneNode::STerrainData cell;
            cell.height = 8.0f * std::sin(static_cast<f32>(x) * 0.1f) * std::cos(static_cast<f32>(z) * 0.07f);
            // Two textures in bands, so many cells blend.
            cell.textureIndex = ((x / 16 + z / 16) % 2);
            terrain->terrainData().append(cell);
        }
    // Two textures are added because the cells use indices 0 and 1 and the grass uses 1.
    for (const char* name : {"a", "b"}) {
        video::IImage* image = driver->newImage(video::ECF_A8R8G8B8, core::size2du(2, 2));
        terrain->addTexture(driver->addTextureFromImage(name, image));
        image->releaseReference();
    }
    // 256 points have 255 gaps of 4 units, so the terrain is 1,020 units wide.
    const f32 extent = static_cast<f32>((gridPoints - 1) * grid.cellSize);
    for (u32 i = 0; i < grassTotal; ++i) {
        CKestoTerrainSceneNode::SGrassInstance blade;
        blade.bladeHeight = 2;
        blade.bladeWidth = 1;
        // fmod wraps the growing products into the terrain, and the two different factors scatter
        // the blades without a random generator, the same in every run. Blade 100 gets x = 3777 -
        // 3060 = 717 and z = 9131 - 8160 = 971.
        blade.x = std::fmod(static_cast<f32>(i) * 37.77f, extent);
        blade.z = std::fmod(static_cast<f32>(i) * 91.31f, extent);
        blade.angle = static_cast<f32>(i) * 0.3f;
        blade.textureIndex = 1;
        terrain->grass().append(blade);
    }
    // Done once, after the texture indices are in place and before the first rebuild; the timed
    // rebuilds do not repeat it.
    terrain->computeBlend(0, 0, gridPoints, gridPoints);
    // The tiles are made by the first rebuild, outside the timing.
    terrain->rebuildMeshes(0, 0, gridPoints, gridPoints);

    u64 vertices = 0;
    for (auto _ : state) {
        terrain->rebuildMeshes(0, 0, gridPoints, gridPoints);
        // Entries without a tile or a mesh are passed over. The count runs inside the timed loop,
        // but it visits only buffers, not vertices.
        for (CKestoMeshSceneNode* tile : terrain->tiles())
            if (tile && tile->getOwnMesh())
                for (u32 i = 0; i < tile->getOwnMesh()->meshBufferCount(); ++i)
                    vertices += tile->getOwnMesh()->meshBuffer(i)->vertexCount();
    }
    state.counters["vertices_per_s"] = benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsRate);
    state.counters["vertices"] = static_cast<double>(vertices) / static_cast<double>(state.iterations());
    terrain->releaseReference();
    manager->releaseReference();
    driver->releaseReference();
}
BENCHMARK(BM_KestoTerrainRebuild256_ulx)->Unit(benchmark::kMillisecond);

// The floor: the same number of cell and blade vertices written into an
// array that is reused, with a height lookup per corner.
static void BM_KestoTerrainRebuild256_plain(benchmark::State& state)
{
    const u32 cells = (gridPoints - 1) * (gridPoints - 1);
    std::vector<f32> heights(gridPoints * gridPoints);
    for (s32 i = 0; i < gridPoints * gridPoints; ++i)
        heights[static_cast<size_t>(i)] = std::sin(static_cast<f32>(i) * 0.1f);
    // 255 * 255 = 65,025 cells give 260,100 vertices and the blades 80,000, so each round fills
    // all 340,100.
    std::vector<video::S3DVertex> out(4 * cells + 8 * grassTotal);
    std::vector<u16> indices(6 * cells + 12 * grassTotal);
    u64 vertices = 0;
    for (auto _ : state) {
        // Both positions restart each round, so the same arrays are overwritten.
        u32 v = 0, k = 0;
        for (s32 z = 0; z + 1 < gridPoints; ++z)
            for (s32 x = 0; x + 1 < gridPoints; ++x) {
                for (u32 c = 0; c < 4; ++c) {
                    // The two bits of c pick the corner: 0 is (x, z), 1 is (x + 1, z), 2 is (x, z
                    // + 1) and 3 is (x + 1, z + 1). The loops stop one point early so that the + 1
                    // stays inside heights.
                    const s32 px = x + static_cast<s32>(c & 1), pz = z + static_cast<s32>(c >> 1);
                    const core::vector3df p(static_cast<f32>(px) * 4, heights[static_cast<size_t>(px + pz * gridPoints)],
                                            static_cast<f32>(pz) * 4);
                    out[v + c] = video::S3DVertex(p, core::vector3df(0, 1, 0), video::SColor(0xffffffff),
                                                  core::vector2df(p.X * 0.5f, p.Z * 0.5f));
                }
                // Two triangles share the edge from corner 0 to corner 3. The mask keeps the low
                // 16 bits, so the cell starting at vertex 65,536 writes indices from 0 again; they
                // are only stored here, never drawn.
                for (const u16 i : {0, 3, 1, 0, 2, 3})
                    indices[k++] = static_cast<u16>((v + i) & 0xffff);
                v += 4;
            }
        for (u32 g = 0; g < grassTotal; ++g)
            for (u32 c = 0; c < 8; ++c)
                out[v++] = video::S3DVertex(core::vector3df(static_cast<f32>(g), static_cast<f32>(c), 0),
                                            core::vector3df(0, 1, 0), video::SColor(0xffffffff),
                                            core::vector2df(0, 0));
        // Tells the optimizer the arrays are used; otherwise it might drop the writes being
        // measured.
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(indices.data());
        vertices += v;
    }
    state.counters["vertices_per_s"] = benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KestoTerrainRebuild256_plain)->Unit(benchmark::kMillisecond);
