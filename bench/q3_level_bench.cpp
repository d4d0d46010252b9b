// Quake 3 level loading against assimp's Quake 3 importer on the same
// generated levels, assimp without post-processing flags. assimp reads levels
// only from a .pk3 zip (maps/name.bsp), made here with the zip tool. It
// takes polygon faces but passes bezier patches over, so the patch level
// (500 patches of 5 × 3 points, two biquads each at level 8) compares our
// load with tessellation against assimp's load without it; the polygon level
// (20,000 quads) compares like with like.

#include "foundation/io/IReadFile.h"
#include "scene/CSceneManager.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/loaders/CBSPMeshFileLoader.h"
#include "tests/support/InMemoryFileSystem.h"
#include "tests/support/Q3LevelBuilder.h"
#include "video/CNullDriver.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ulx;

namespace {

// Two generated levels are kept as bytes in memory and handed to two timed loops. loadWithEngine
// wraps the bytes in a memory file on each iteration and passes it to one loader kept for the
// whole run; loadWithAssimp writes them to disk as a zip before timing starts, then reads that
// with a new importer each time. Both loops free what they loaded inside the timed part. Both
// report the triangle count of the latest load, so a load that drops geometry shows up beside its
// time.
test::q3::Level baseLevel()
{
    test::q3::Level level;
    level.Entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    level.Textures = {"textures/base/floor"};
    level.Lightmaps = {test::q3::lightmap(100, 100, 100)};
    return level;
}

const std::vector<u8>& patchLevel()
{
    // Built on the first call and then kept, so the repeated runs that the benchmark library makes
    // to settle its iteration count share one copy.
    static const std::vector<u8> bytes = [] {
        test::q3::Level level = baseLevel();
        for (int i = 0; i < 500; ++i)
            level.addPatch(0, 0, 5, 3, f32(i % 25) * 40, f32(i / 25) * 40, 0);
        // The one polygon face of this level. As assimp passes the patches over, this quad is all
        // the surface geometry it has to load here.
        level.addQuad(0, 0, 0, 0, -10);
        return test::q3::write(level);
    }();
    return bytes;
}

const std::vector<u8>& polygonLevel()
{
    static const std::vector<u8> bytes = [] {
        test::q3::Level level = baseLevel();
        // Rows of 200 quads, 20 units apart: i = 201 lands at (20, 20) and the last, i = 19999, at
        // (3980, 1980).
        for (int i = 0; i < 20000; ++i)
            level.addQuad(0, 0, f32(i % 200) * 20, f32(i / 200) * 20, 0);
        return test::q3::write(level);
    }();
    return bytes;
}

// The level packed as maps/<name>.bsp in a .pk3 under the temporary folder;
// empty when the zip tool fails.
std::string pk3Of(const std::vector<u8>& bytes, const std::string& name)
{
    const auto dir = std::filesystem::temp_directory_path() / ("ulx_q3_bench_" + name);
    // zip adds to an archive that already exists, so leftovers of an earlier run have to go first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "maps");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before zip
    // reads the file.
    std::ofstream(dir / "maps" / (name + ".bsp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string pk3 = (dir / (name + ".pk3")).string();
    // zip stores paths as they are given, so it runs inside the folder to get the entry
    // maps/name.bsp without the temporary path in front.
    if (std::system(("cd '" + dir.string() + "' && zip -q -r '" + pk3 + "' maps").c_str()) != 0)
        return {};
    return pk3;
}

void loadWithEngine(benchmark::State& state, const std::vector<u8>& bytes)
{
    auto* files = new test::InMemoryFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(files, core::size2du(64, 64));
    // Added after the driver exists, because making the image needs the driver.
    files->addFile("textures/base/floor.tga", test::q3::imageFile(driver, "floor.tga", video::SColor(0xff204080)));
    auto* manager = new scene::CSceneManager(driver, files, nullptr);
    auto* loader = new scene::CBSPMeshFileLoader(manager, files);
    u64 triangles = 0;
    for (auto _ : state) {
        io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), "maps/bench.bsp", false);
        scene::IAnimatedMesh* mesh = loader->createMesh(file);
        // Released before the check, so that a refused level gives its file back too.
        file->releaseReference();
        if (!mesh) {
            state.SkipWithError("the engine refused the level");
            break;
        }
        // Reset on each pass, so the counter holds one load's triangles and not the sum over all
        // iterations.
        triangles = 0;
        scene::IMesh* plain = mesh->meshForFrame(0);
        for (u32 i = 0; i < plain->meshBufferCount(); ++i)
            triangles += plain->meshBuffer(i)->indexCount() / 3;
        mesh->releaseReference();
    }
    state.counters["triangles"] = f64(triangles);
    loader->releaseReference();
    manager->releaseReference();
    driver->releaseReference();
    files->releaseReference();
}

void loadWithAssimp(benchmark::State& state, const std::vector<u8>& bytes, const char* name)
{
    const std::string pk3 = pk3Of(bytes, name);
    if (pk3.empty()) {
        state.SkipWithError("the zip tool could not pack the level");
        return;
    }
    u64 triangles = 0;
    for (auto _ : state) {
        // The importer owns the scene it returns. Created inside the loop, it frees the scene at
        // the end of each pass, as the engine's loop does by releasing its mesh.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(pk3, 0);
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        triangles = 0;
        // Each face counts as one, whatever its number of corners.
        for (unsigned i = 0; i < scene->mNumMeshes; ++i)
            triangles += scene->mMeshes[i]->mNumFaces;
    }
    state.counters["triangles"] = f64(triangles);
}

void BM_Q3PatchLevel_Engine(benchmark::State& state)
{
    loadWithEngine(state, patchLevel());
}
void BM_Q3PatchLevel_Assimp(benchmark::State& state)
{
    loadWithAssimp(state, patchLevel(), "patches");
}
void BM_Q3PolygonLevel_Engine(benchmark::State& state)
{
    loadWithEngine(state, polygonLevel());
}
void BM_Q3PolygonLevel_Assimp(benchmark::State& state)
{
    loadWithAssimp(state, polygonLevel(), "polygons");
}

} // namespace

BENCHMARK(BM_Q3PatchLevel_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Q3PatchLevel_Assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Q3PolygonLevel_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Q3PolygonLevel_Assimp)->Unit(benchmark::kMillisecond);
