// Mesh file loading from memory against assimp on the same generated files,
// assimp without post-processing: an MD2 of 2,000 vertices and 200 key
// frames, and an MD3 of 4 surfaces and 200 frames.

#include "bench/AssimpMemoryLoad.h"
#include "foundation/io/IReadFile.h"
#include "scene/IAnimatedMesh.h"
#include "scene/loaders/CMD2MeshFileLoader.h"
#include "scene/loaders/CMD3MeshFileLoader.h"
#include "tests/scene/loaders/Md2FileBuilder.h"
#include "tests/scene/loaders/Md3FileBuilder.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace ulx;

namespace {

// Times the engine's MD2 and MD3 loaders and assimp on the same bytes. Each file is generated
// once, on first use, and kept in a static; it is passed as an argument, so it is ready before the
// timed loop starts. Both engine runs go through one helper that wraps the bytes in a read file,
// loads the mesh and releases both again in every iteration.
const std::vector<u8>& md2File()
{
    // 1,000 columns of two vertices: 2,000 vertices, 1,998 triangles.
    static const std::vector<u8> bytes = test::md2::write(test::md2::grid(999, 200));
    return bytes;
}

const std::vector<u8>& md3File()
{
    // 4 surfaces of 512 vertices and 510 triangles, 2 tags.
    static const std::vector<u8> bytes = test::md3::write(test::md3::strip(4, 255, 200, 2));
    return bytes;
}

// Takes over the caller's reference to the loader and releases it at the end, also after a failed
// load.
void loadWithEngine(benchmark::State& state, scene::IMeshLoader* loader, const std::vector<u8>& bytes,
                    const char* name)
{
    for (auto _ : state) {
        io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), name, false);
        scene::IAnimatedMesh* mesh = loader->createMesh(file);
        if (!mesh) {
            state.SkipWithError("the engine refused the file");
            // The loop is left here, so the file must be released before the break; the normal
            // release below is not reached.
            file->releaseReference();
            break;
        }
        // Asking for frame 0 is part of the measured time.
        benchmark::DoNotOptimize(mesh->meshForFrame(0));
        mesh->releaseReference();
        file->releaseReference();
    }
    loader->releaseReference();
    state.SetBytesProcessed(s64(state.iterations()) * s64(bytes.size()));
}

using bench::loadWithAssimp;

void BM_LoadMD2_ulx(benchmark::State& state)
{
    loadWithEngine(state, new scene::CMD2MeshFileLoader(), md2File(), "bench.md2");
}
BENCHMARK(BM_LoadMD2_ulx)->Unit(benchmark::kMillisecond);

void BM_LoadMD2_assimp(benchmark::State& state)
{
    loadWithAssimp(state, md2File(), "md2");
}
BENCHMARK(BM_LoadMD2_assimp)->Unit(benchmark::kMillisecond);

void BM_LoadMD3_ulx(benchmark::State& state)
{
    loadWithEngine(state, new scene::CMD3MeshFileLoader(), md3File(), "bench.md3");
}
BENCHMARK(BM_LoadMD3_ulx)->Unit(benchmark::kMillisecond);

void BM_LoadMD3_assimp(benchmark::State& state)
{
    loadWithAssimp(state, md3File(), "md3");
}
BENCHMARK(BM_LoadMD3_assimp)->Unit(benchmark::kMillisecond);

} // namespace
