#pragma once
// What the mesh loader benches share for their peer: assimp reading the
// same bytes from memory.

#include "foundation/core/ulxTypes.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace ulx::bench {

// `hint` names the format.
inline void loadWithAssimp(benchmark::State& state, const std::vector<u8>& bytes, const char* hint)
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

// assimp reading an STL file from memory, skipping the run unless it reads
// all `triangles`.
inline void loadStlWithAssimp(benchmark::State& state, const std::vector<u8>& bytes, u32 triangles)
{
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "stl");
        u32 n = 0;
        for (u32 m = 0; scene && m < scene->mNumMeshes; ++m)
            n += scene->mMeshes[m]->mNumFaces;
        if (n != triangles) {
            state.SkipWithError("assimp did not read every triangle of the STL file");
            break;
        }
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(bytes.size()));
}

} // namespace ulx::bench
