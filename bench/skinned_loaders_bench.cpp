// Skinned mesh files loaded from memory against assimp on the same
// generated files, assimp without post-processing: a DirectX X file of
// 100,172 vertices, 40 joints and 20 keys per joint and key type, in the
// text and the binary form.

#include "foundation/io/IReadFile.h"
#include "scene/IAnimatedMesh.h"
#include "scene/loaders/CXMeshFileLoader.h"
#include "tests/scene/loaders/XFileBuilder.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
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

void loadWithAssimp(benchmark::State& state, const std::vector<u8>& bytes, const char* hint)
{
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, hint);
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        benchmark::DoNotOptimize(scene->mNumMeshes);
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(bytes.size()));
}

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

} // namespace
