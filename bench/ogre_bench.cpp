// A generated Ogre mesh of 100,000 vertices in two sub-meshes (198,204
// triangles), each vertex weighted to two of 40 bones with 20 key frames
// each, loaded from memory with its skeleton into a finalized skinned mesh.
// The peer is assimp reading the same geometry as a binary STL written by
// the engine's STL writer: assimp's Ogre importer takes another serializer
// version only, and the STL read is the floor of any mesh import.

#include "bench/AssimpMemoryLoad.h"
#include "bench/LoaderWorld.h"
#include "foundation/io/IReadFile.h"
#include "scene/CSceneManager.h"
#include "scene/IAnimatedMesh.h"
#include "scene/loaders/COgreMeshFileLoader.h"
#include "scene/loaders/CSTLMeshWriter.h"
#include "tests/scene/loaders/OgreFileBuilder.h"
#include "tests/support/InMemoryFileSystem.h"
#include "tests/support/InMemoryWriteFile.h"
#include "video/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ulx;

namespace {

namespace og = test::ogre;

constexpr u32 columns = 250;
constexpr u32 rows = 200;
constexpr u32 bones = 40;
constexpr u32 keys = 20;
// Each grid has 249 x 199 = 49,551 cells of two triangles, and two grids give 198,204. The load
// benchmark compares the loaded mesh with this number, so it has to follow any change to the grid
// or to the number of sub-meshes.
constexpr u32 triangles = 2 * 2 * (columns - 1) * (rows - 1);

// Builds one half of the surface. The part number shifts the rows, so part 0 covers rows 0 to 199
// and part 1 covers rows 200 to 399 of one long sheet with a single chain of bones. Indices and
// vertex numbers start again at 0 in each part.
og::SubMesh gridSubMesh(u32 part)
{
    og::SubMesh s;
    s.material = "Skin";
    og::Geometry& g = s.geometry;
    g.vertexCount = columns * rows;
    // The offsets 0, 12 and 24 match the eight floats pushed per vertex below: three of position,
    // three of normal, two of texture coordinate. Together with the vertex size of 32 bytes they
    // must change whenever that list of floats does.
    g.elements = {{0, 2, 1, 0, 0}, {0, 2, 4, 12, 0}, {0, 1, 7, 24, 0}};
    og::VertexBuffer b;
    b.vertexSize = 32;
    b.data.reserve(size_t(8) * g.vertexCount);
    for (u32 y = 0; y < rows; ++y)
        for (u32 x = 0; x < columns; ++x) {
            const f32 fx = f32(x) * 0.1f, fy = f32(y + part * rows) * 0.1f;
            // The divisors keep texture coordinates below 1 over both parts: the largest fx is
            // 24.9, giving 0.996, and the largest fy is 39.9, giving 0.9975.
            b.data.insert(b.data.end(), {fx, std::sin(fx) * std::cos(fy), fy, 0, 1, 0, fx / 25, fy / 40});
        }
    g.buffers.push_back(std::move(b));
    for (u32 y = 0; y + 1 < rows; ++y)
        for (u32 x = 0; x + 1 < columns; ++x) {
            // The loops stop one short of the last row and column, so c + 1 stays inside the grid.
            // The first cell has a = 0 and c = 250 and yields triangles 0, 250, 1 and 1, 250, 251.
            const u32 a = y * columns + x, c = a + columns;
            s.indices.insert(s.indices.end(), {a, c, a + 1, a + 1, c, c + 1});
        }
    for (u32 v = 0; v < g.vertexCount; ++v) {
        // Reduces to the row in the whole sheet divided by ten: rows 0 to 9 follow bone 0 and rows
        // 390 to 399 follow bone 39. The next bone takes the remaining quarter of the weight,
        // wrapping from 39 to 0, so the weights of a vertex sum to 1.
        const u16 bone = u16((v / columns + part * rows) * bones / (2 * rows));
        s.assignments.push_back({v, bone, 0.75f});
        s.assignments.push_back({v, u16((bone + 1) % bones), 0.25f});
    }
    return s;
}

const std::vector<u8>& meshFile()
{
    // Built on the first call and kept until exit, so callers can hold the reference, and
    // generation stays outside the timing as long as the first call comes before the loop.
    static const std::vector<u8> bytes = [] {
        og::Mesh m;
        m.subMeshes = {gridSubMesh(0), gridSubMesh(1)};
        // Has to equal the name under which world() stores the skeleton, since the mesh refers to
        // it by name only.
        m.skeletonLink = "bench.skeleton";
        return og::write(m);
    }();
    return bytes;
}

// The bones form one chain: bone 0 sits at the origin without a parent, and each later bone hangs
// 2 units above the one before it.
std::vector<u8> skeletonFile()
{
    og::Skeleton s;
    for (u16 i = 0; i < bones; ++i) {
        s.bones.push_back(og::Bone{"bone" + std::to_string(i), i, {0, i ? 2.0f : 0.0f, 0}, {}, std::nullopt});
        if (i > 0)
            s.parents.emplace_back(i, u16(i - 1));
    }
    og::Animation a{"bend", 4, {}};
    for (u16 i = 0; i < bones; ++i) {
        og::Track t{i, {}};
        for (u32 k = 0; k < keys; ++k) {
            // The phase k + i makes neighbouring bones differ at the same key. The angle stays
            // within 0.05 radians and is halved below because a quaternion stores the sine and
            // cosine of half the rotation, here about z.
            const f32 angle = 0.05f * std::sin(f32(k + i));
            // Keys are 0.2 apart, so the last of the 20 falls at 3.8, inside the animation length
            // of 4.
            t.keys.push_back(og::Key{f32(k) * 0.2f, {0, 0, std::sin(angle / 2), std::cos(angle / 2)}, {0, 0.01f * f32(k), 0},
                                     std::nullopt});
        }
        a.tracks.push_back(t);
    }
    s.animations.push_back(a);
    return og::write(s);
}

using World = bench::LoaderWorld;

World& world()
{
    // One world serves the engine benchmark and the STL conversion. The skeleton is added while it
    // is constructed, so it is in place before any mesh that links to it is loaded.
    static World w([](test::InMemoryFileSystem* files) {
        files->addFile("bench.skeleton", skeletonFile());
    });
    return w;
}

u32 triangleCount(scene::IMesh* mesh)
{
    u32 n = 0;
    for (u32 b = 0; b < mesh->meshBufferCount(); ++b)
        n += mesh->meshBuffer(b)->indexCount() / 3;
    return n;
}

// The same geometry as a binary STL: the file loaded without its skeleton
// (a static mesh) and written by the engine's STL writer.
const std::vector<u8>& stlFile()
{
    static const std::vector<u8> bytes = [] {
        World& w = world();
        // An empty file system is what makes the mesh static: the skeleton link in the file finds
        // nothing here, while the same bytes loaded through w.files find it.
        auto* noSkeleton = new test::InMemoryFileSystem();
        auto* loader = new scene::COgreMeshFileLoader(noSkeleton, w.driver);
        io::IReadFile* file = io::makeMemoryReadFile(meshFile().data(), s32(meshFile().size()), "plain.mesh", false);
        scene::IAnimatedMesh* mesh = loader->createMesh(file);
        file->releaseReference();
        loader->releaseReference();
        noSkeleton->releaseReference();
        // Stays empty if the load or the write fails, and that empty result is then kept for the
        // rest of the run.
        std::vector<u8> out;
        if (mesh) {
            auto* writer = new scene::CSTLMeshWriter(w.manager);
            auto* stl = new test::InMemoryWriteFile("bench.stl");
            if (writer->writeMesh(stl, mesh->meshForFrame(0), 2))
                out = stl->bytes;
            stl->releaseReference();
            writer->releaseReference();
            mesh->releaseReference();
        }
        return out;
    }();
    return bytes;
}

void BM_LoadSkinnedMesh100k_ulx(benchmark::State& state)
{
    World& w = world();
    const std::vector<u8>& bytes = meshFile();
    auto* loader = new scene::COgreMeshFileLoader(w.files, w.driver);
    for (auto _ : state) {
        io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), "bench.mesh", false);
        scene::IAnimatedMesh* mesh = loader->createMesh(file);
        file->releaseReference();
        // The null test comes first because the others dereference the mesh. The type test catches
        // a mesh whose skeleton was not applied, and the count catches a lost sub-mesh.
        if (!mesh || mesh->meshType() != scene::EAMT_SKINNED || triangleCount(mesh) != triangles) {
            state.SkipWithError("the engine did not load the skinned mesh");
            if (mesh)
                mesh->releaseReference();
            // Reporting an error does not leave the loop by itself, so the break is required.
            break;
        }
        // Released inside the loop, so the time includes destroying the mesh and memory does not
        // grow with the iteration count.
        mesh->releaseReference();
    }
    loader->releaseReference();
    state.SetBytesProcessed(s64(state.iterations()) * s64(bytes.size()));
}
BENCHMARK(BM_LoadSkinnedMesh100k_ulx)->Unit(benchmark::kMillisecond);

void BM_LoadSkinnedMesh100k_assimp(benchmark::State& state)
{
    // The STL is generated while the arguments are evaluated, before the helper receives the
    // state, so the conversion is not timed.
    bench::loadStlWithAssimp(state, stlFile(), triangles);
}
BENCHMARK(BM_LoadSkinnedMesh100k_assimp)->Unit(benchmark::kMillisecond);

} // namespace
