// Skinned mesh files loaded from memory against assimp on the same
// generated files, assimp without post-processing: a DirectX X file of
// 100,172 vertices, 40 joints and 20 keys per joint and key type, in the
// text and the binary form; a B3D file of 50,176 vertices and an MS3D file
// of 50,000 vertices (and 32,000 for assimp, which refuses more), 40
// joints each; and the MS3D corner sharing by hash
// against the search from the buffer's start on that file.

#include "bench/AssimpMemoryLoad.h"
#include "foundation/io/IReadFile.h"
#include "scene/IAnimatedMesh.h"
#include "scene/loaders/CB3DMeshFileLoader.h"
#include "scene/loaders/CMS3DMeshFileLoader.h"
#include "scene/loaders/CXMeshFileLoader.h"
#include "tests/scene/loaders/B3dFileBuilder.h"
#include "tests/scene/loaders/Ms3dFileBuilder.h"
#include "tests/scene/loaders/XFileBuilder.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace ulx;

namespace {

namespace xf = test::xfile;

// 316 x 317 vertices in two materials, so that each buffer stays within
// 16-bit indices.
const xf::File& xModel()
{
    static const xf::File file = [] {
        xf::File f = xf::skinnedGrid(315, 316, 40, 20);
        xf::Mesh& mesh = f.frames[0].meshes[0];
        mesh.materialList = true;
        mesh.materialCount = 2;
        const size_t half = mesh.faces.size() / 2;
        for (size_t i = 0; i < mesh.faces.size(); ++i)
            mesh.faceMaterials.push_back(i < half ? 0 : 1);
        mesh.materials = {xf::Material{}, xf::Material{}};
        return f;
    }();
    return file;
}

const std::vector<u8>& xText()
{
    static const std::vector<u8> bytes = xf::write(xModel(), xf::Form::Text);
    return bytes;
}

const std::vector<u8>& xBinary()
{
    static const std::vector<u8> bytes = xf::write(xModel(), xf::Form::Binary32);
    return bytes;
}

const std::vector<u8>& b3dFile()
{
    // 224 x 224 vertices, 40 bones with 20 keys each.
    static const std::vector<u8> bytes = test::b3d::skinnedGrid(223, 223, 40, 20);
    return bytes;
}

const std::vector<u8>& ms3dFile()
{
    // A strip of 2 x 25,000 vertices (the format counts triangles in 16
    // bits), 40 joints with 20 keys each.
    static const std::vector<u8> bytes = test::ms3d::write(test::ms3d::grid(1, 24999, 40, 20));
    return bytes;
}

// assimp refuses vertex indices from 32,768 on ("invalid vertex index"), so
// it is compared on a strip of 32,000 vertices as well.
const std::vector<u8>& ms3dSmallFile()
{
    static const std::vector<u8> bytes = test::ms3d::write(test::ms3d::grid(1, 15999, 40, 20));
    return bytes;
}

void loadWithEngine(benchmark::State& state, scene::IMeshLoader* loader, const std::vector<u8>& bytes,
                    const char* name)
{
    for (auto _ : state) {
        io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), name, false);
        scene::IAnimatedMesh* mesh = loader->createMesh(file);
        if (!mesh) {
            state.SkipWithError("the engine refused the file");
            file->releaseReference();
            break;
        }
        benchmark::DoNotOptimize(mesh->meshBufferCount());
        mesh->releaseReference();
        file->releaseReference();
    }
    loader->releaseReference();
    state.SetBytesProcessed(s64(state.iterations()) * s64(bytes.size()));
}

using bench::loadWithAssimp;

void BM_LoadXText_ulx(benchmark::State& state)
{
    loadWithEngine(state, new scene::CXMeshFileLoader(nullptr, nullptr), xText(), "bench.x");
}
BENCHMARK(BM_LoadXText_ulx)->Unit(benchmark::kMillisecond);

void BM_LoadXText_assimp(benchmark::State& state)
{
    loadWithAssimp(state, xText(), "x");
}
BENCHMARK(BM_LoadXText_assimp)->Unit(benchmark::kMillisecond);

void BM_LoadXBinary_ulx(benchmark::State& state)
{
    loadWithEngine(state, new scene::CXMeshFileLoader(nullptr, nullptr), xBinary(), "bench.x");
}
BENCHMARK(BM_LoadXBinary_ulx)->Unit(benchmark::kMillisecond);

void BM_LoadXBinary_assimp(benchmark::State& state)
{
    loadWithAssimp(state, xBinary(), "x");
}
BENCHMARK(BM_LoadXBinary_assimp)->Unit(benchmark::kMillisecond);

void BM_LoadB3D_ulx(benchmark::State& state)
{
    loadWithEngine(state, new scene::CB3DMeshFileLoader(nullptr), b3dFile(), "bench.b3d");
}
BENCHMARK(BM_LoadB3D_ulx)->Unit(benchmark::kMillisecond);

void BM_LoadB3D_assimp(benchmark::State& state)
{
    loadWithAssimp(state, b3dFile(), "b3d");
}
BENCHMARK(BM_LoadB3D_assimp)->Unit(benchmark::kMillisecond);

void BM_LoadMS3D_ulx(benchmark::State& state)
{
    loadWithEngine(state, new scene::CMS3DMeshFileLoader(nullptr), ms3dFile(), "bench.ms3d");
}
BENCHMARK(BM_LoadMS3D_ulx)->Unit(benchmark::kMillisecond);

void BM_LoadMS3D32k_ulx(benchmark::State& state)
{
    loadWithEngine(state, new scene::CMS3DMeshFileLoader(nullptr), ms3dSmallFile(), "bench.ms3d");
}
BENCHMARK(BM_LoadMS3D32k_ulx)->Unit(benchmark::kMillisecond);

void BM_LoadMS3D32k_assimp(benchmark::State& state)
{
    loadWithAssimp(state, ms3dSmallFile(), "ms3d");
}
BENCHMARK(BM_LoadMS3D32k_assimp)->Unit(benchmark::kMillisecond);

// The same file with the corners shared by searching each buffer from its
// start: quadratic in the vertex count.
void BM_LoadMS3D_linearSearch_ulx(benchmark::State& state)
{
    auto* loader = new scene::CMS3DMeshFileLoader(nullptr);
    loader->setLinearVertexSearch(true);
    loadWithEngine(state, loader, ms3dFile(), "bench.ms3d");
}
BENCHMARK(BM_LoadMS3D_linearSearch_ulx)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
