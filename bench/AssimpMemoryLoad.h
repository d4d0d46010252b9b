#pragma once
// What the mesh loader benches share for their peer: assimp reading the
// same bytes from memory, with `hint` naming the format.

#include "foundation/core/ulxTypes.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace ulx::bench {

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

} // namespace ulx::bench
