// Mesh welding and normal recalculation on a 100,000-triangle mesh: five
// buffers of 100 x 100 grid cells, two triangles a cell. Welding starts from
// the unshared form (every corner its own vertex, 60,000 per buffer);
// meshoptimizer's remap does the same job for exactly equal vertices.
#include "scene/CMeshBuffer.h"
#include "scene/CMeshManipulator.h"
#include "scene/SMesh.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <vector>

using namespace ulx;
using namespace ulx::scene;

namespace {

// Builds one unshared grid mesh and times three jobs on it: welding by the engine, the same
// welding by meshoptimizer, and recalculating normals. The source mesh is made outside the timed
// loops and the welding runs only read it, so every iteration starts from the same input. The
// normals run welds the grid first, so that triangles share vertices, and then rewrites that one
// mesh in place.
constexpr u32 BufferCount = 5;
// Indices are 16-bit and the unshared form needs Cells * Cells * 6 vertices a buffer: 100 gives
// 60,000, while 105 would give 66,150 and overflow.
constexpr u32 Cells = 100;  // per side: 20,000 triangles a buffer

// A gently rolling surface so that normals differ from vertex to vertex.
video::S3DVertex gridVertex(u32 buffer, u32 x, u32 y)
{
    // The same arguments give exactly the same vertex, which is what lets a weld with zero
    // tolerance find the shared corners.
    const f32 fx = static_cast<f32>(x), fy = static_cast<f32>(y);
    const f32 h = std::sin(fx * 0.21f + static_cast<f32>(buffer)) * std::cos(fy * 0.17f);
    // Buffers sit 200 apart in Z and are 100 deep, so they do not overlap.
    return video::S3DVertex(fx, h, fy + static_cast<f32>(buffer) * 200.0f, 0, 1, 0, video::SColor(0xFFFFFFFF),
                            fx / Cells, fy / Cells);
}

SMesh* makeUnsharedGrid()
{
    auto* mesh = new SMesh();
    for (u32 b = 0; b < BufferCount; ++b) {
        auto* buffer = new SMeshBuffer();
        buffer->Vertices.resizeBuffer(Cells * Cells * 6);
        buffer->Indices.resizeBuffer(Cells * Cells * 6);
        for (u32 y = 0; y < Cells; ++y)
            for (u32 x = 0; x < Cells; ++x) {
                // Two triangles that share the diagonal. Over a buffer the 60,000 corners fall on
                // 101 * 101 = 10,201 distinct grid points.
                const video::S3DVertex corners[6] = {gridVertex(b, x, y),         gridVertex(b, x, y + 1),
                                                     gridVertex(b, x + 1, y),     gridVertex(b, x + 1, y),
                                                     gridVertex(b, x, y + 1),     gridVertex(b, x + 1, y + 1)};
                for (const video::S3DVertex& v : corners) {
                    // The size before the append is the index of the vertex about to be added, so
                    // this line must come first.
                    buffer->Indices.append(static_cast<u16>(buffer->Vertices.size()));
                    buffer->Vertices.append(v);
                }
            }
        buffer->recalculateBoundingBox();
        mesh->addMeshBuffer(buffer);
        // The mesh holds its own reference from here on.
        buffer->releaseReference();
    }
    mesh->recalculateBoundingBox();
    return mesh;
}

// Each iteration makes a new welded mesh and releases it, so that release is timed too.
void weld(benchmark::State& state, f32 tolerance)
{
    CMeshManipulator manipulator;
    SMesh* mesh = makeUnsharedGrid();
    for (auto _ : state) {
        SMesh* welded = manipulator.createWeldedMesh(mesh, tolerance);
        benchmark::DoNotOptimize(welded->meshBuffer(0)->vertexCount());
        welded->releaseReference();
    }
    // Items are triangles: 5 * 100 * 100 * 2 = 100,000 per iteration.
    state.SetItemsProcessed(state.iterations() * BufferCount * Cells * Cells * 2);
    mesh->releaseReference();
}
// Exactly equal vertices only: the job meshoptimizer's remap does.
void BM_WeldMesh_ulx(benchmark::State& state)
{
    weld(state, 0.0f);
}
BENCHMARK(BM_WeldMesh_ulx)->Unit(benchmark::kMillisecond);

void BM_WeldMeshWithinTolerance_ulx(benchmark::State& state)
{
    // Neighbouring grid points are a whole unit apart, far more than this tolerance, so the run
    // measures the tolerant comparison and not a coarser mesh.
    weld(state, 1e-4f);
}
BENCHMARK(BM_WeldMeshWithinTolerance_ulx)->Unit(benchmark::kMillisecond);

void BM_WeldMesh_meshopt(benchmark::State& state)
{
    SMesh* mesh = makeUnsharedGrid();
    // Declared outside the loop so that their memory is reused from one buffer and iteration to
    // the next.
    std::vector<unsigned int> remap;
    std::vector<video::S3DVertex> vertices;
    std::vector<unsigned int> indices;
    for (auto _ : state) {
        for (u32 b = 0; b < mesh->meshBufferCount(); ++b) {
            auto* source = static_cast<SMeshBuffer*>(mesh->meshBuffer(b));
            const size_t vertexCount = source->vertexCount();
            const size_t indexCount = source->indexCount();
            // The 16-bit indices are widened to the type of the other index arrays, inside the
            // timed part.
            std::vector<unsigned int> sourceIndices(source->Indices.begin(), source->Indices.end());
            remap.resize(vertexCount);
            // The remap table needs one entry per source vertex. The call fills it and returns the
            // number of distinct vertices, which sizes the output. Vertices are compared byte by
            // byte.
            const size_t unique = meshopt_generateVertexRemap(remap.data(), sourceIndices.data(), indexCount,
                                                              source->Vertices.constPointer(), vertexCount,
                                                              sizeof(video::S3DVertex));
            vertices.resize(unique);
            indices.resize(indexCount);
            meshopt_remapVertexBuffer(vertices.data(), source->Vertices.constPointer(), vertexCount,
                                      sizeof(video::S3DVertex), remap.data());
            meshopt_remapIndexBuffer(indices.data(), sourceIndices.data(), indexCount, remap.data());
            // Into a mesh buffer, as ours delivers it.
            auto* out = new SMeshBuffer();
            out->Vertices.resizeBuffer(static_cast<u32>(unique));
            for (const video::S3DVertex& v : vertices)
                out->Vertices.append(v);
            out->Indices.resizeBuffer(static_cast<u32>(indexCount));
            for (unsigned int i : indices)
                out->Indices.append(static_cast<u16>(i));
            benchmark::DoNotOptimize(out->vertexCount());
            out->releaseReference();
        }
    }
    state.SetItemsProcessed(state.iterations() * BufferCount * Cells * Cells * 2);
    mesh->releaseReference();
}
BENCHMARK(BM_WeldMesh_meshopt)->Unit(benchmark::kMillisecond);

void BM_RecalculateNormals_ulx(benchmark::State& state)
{
    // The first argument selects smooth normals, the second weighting by angle.
    const bool smooth = state.range(0) != 0;
    const bool angleWeighted = state.range(1) != 0;
    CMeshManipulator manipulator;
    SMesh* unshared = makeUnsharedGrid();
    SMesh* mesh = manipulator.createWeldedMesh(unshared, 0.0f);
    for (auto _ : state) {
        manipulator.recalculateMeshNormals(mesh, smooth, angleWeighted);
        benchmark::DoNotOptimize(mesh->meshBuffer(0)->normal(0));
    }
    state.SetItemsProcessed(state.iterations() * BufferCount * Cells * Cells * 2);
    mesh->releaseReference();
    unshared->releaseReference();
}
// Three cases: flat, smooth, and smooth with angle weighting.
BENCHMARK(BM_RecalculateNormals_ulx)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
