// Animating and skinning a 50-joint, 20,000-vertex skinned mesh per frame:
// key interpolation at fractional frames, joint matrices and software
// skinning with two weights per vertex; and the joint work alone, as with
// driver skinning. A figure for later comparison.

#include "bench/SkinnedChainMesh.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ulx;
using namespace ulx::scene;

constexpr u32 jointCount = 50;
constexpr u32 vertexCount = 20000;

CSkinnedMesh* makeMesh()
{
    return bench::makeJointChainMesh(vertexCount, jointCount, 50.0f);
}

using bench::animateNextFrame;

void BM_SkinnedMeshFrame_ulx(benchmark::State& state)
{
    CSkinnedMesh* mesh = makeMesh();
    f32 frame = 0.0f;
    for (auto _ : state) {
        animateNextFrame(mesh, frame);
        benchmark::DoNotOptimize(mesh->meshBuffers()[0]->vertex(vertexCount - 1)->position.X);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * vertexCount);
    mesh->releaseReference();
}
BENCHMARK(BM_SkinnedMeshFrame_ulx)->Unit(benchmark::kMicrosecond);

void BM_SkinnedMeshJointsOnly_ulx(benchmark::State& state)
{
    CSkinnedMesh* mesh = makeMesh();
    mesh->setDriverSkinning(true);
    f32 frame = 0.0f;
    for (auto _ : state) {
        animateNextFrame(mesh, frame);
        benchmark::DoNotOptimize(mesh->allJoints()[jointCount - 1]->GlobalAnimatedMatrix.M[12]);
    }
    mesh->releaseReference();
}
BENCHMARK(BM_SkinnedMeshJointsOnly_ulx)->Unit(benchmark::kMicrosecond);

} // namespace
