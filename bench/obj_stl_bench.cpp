// OBJ and STL files of 1,000,000 triangles loaded from memory beside their
// peers on the same bytes: a generated OBJ (positions, coordinates and
// normals on every corner) against assimp without post-processing and
// tinyobjloader; the same grid written by the engine's STL writer as binary
// and as text against assimp.

#include "bench/LoaderWorld.h"
#include "foundation/io/IReadFile.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/IAnimatedMesh.h"
#include "scene/SMesh.h"
#include "scene/loaders/COBJMeshFileLoader.h"
#include "scene/loaders/CSTLMeshFileLoader.h"
#include "scene/loaders/CSTLMeshWriter.h"
#include "tests/support/InMemoryFileSystem.h"
#include "tests/support/InMemoryWriteFile.h"
#include "video/CNullDriver.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdio>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

using namespace ulx;

namespace {

// 1001 x 501 grid points, 1000 x 500 quads: 1,000,000 triangles.
constexpr u32 columns = 1001;
constexpr u32 rows = 501;
// The load runs compare their results with this count, so it has to follow the grid size.
constexpr u32 triangles = (columns - 1) * (rows - 1) * 2;
// Quad rows per STL source buffer, so that each stays within 16-bit indices.
constexpr u32 stripRows = 64;

// Used for both the OBJ text and the STL source mesh, so the two formats describe the same
// surface. Heights stay within -1 and 1.
core::vector3df gridPoint(u32 x, u32 y)
{
    const f32 fx = f32(x) * 0.25f, fy = f32(y) * 0.25f;
    return {fx, std::sin(fx * 0.3f) * std::cos(fy * 0.2f), fy};
}

using World = bench::LoaderWorld;

World& world()
{
    static World w;
    return w;
}

const std::string& objText()
{
    // The lambda runs once, on the first call; repeated calls of the benchmark functions then
    // reuse the same text.
    static const std::string text = [] {
        std::string out;
        // An estimate of about 80 MB (501,501 points at 80 bytes, 1,000,000 faces at 40), made up
        // front to avoid repeated regrowth. A low guess would cost time only, not correctness.
        out.reserve(size_t(80) * columns * rows + size_t(40) * triangles);
        char line[160];
        for (u32 y = 0; y < rows; ++y)
            for (u32 x = 0; x < columns; ++x) {
                const core::vector3df p = gridPoint(x, y);
                // snprintf runs before append reads the line, because arguments are evaluated
                // before the call. It returns the length without the terminating zero, so no zero
                // bytes enter the text.
                out.append(line, size_t(std::snprintf(line, sizeof(line), "v %.6f %.6f %.6f\n", p.X, p.Y, p.Z)));
            }
        for (u32 y = 0; y < rows; ++y)
            for (u32 x = 0; x < columns; ++x)
                out.append(line, size_t(std::snprintf(line, sizeof(line), "vt %.6f %.6f\n", f32(x) / f32(columns - 1),
                                                      f32(y) / f32(rows - 1))));
        // One normal serves the whole grid; every face corner below refers to it as number 1.
        out += "vn 0 1 0\n";
        for (u32 y = 0; y + 1 < rows; ++y)
            for (u32 x = 0; x + 1 < columns; ++x) {
                // OBJ counts from 1, hence the + 1. The positions and texture coordinates were
                // written in the same order, so one number serves both. The first cell has a = 1
                // and c = 1002: faces 1, 1002, 2 and 2, 1002, 1003.
                const u32 a = y * columns + x + 1, c = a + columns;
                out.append(line, size_t(std::snprintf(line, sizeof(line), "f %u/%u/1 %u/%u/1 %u/%u/1\n", a, a, c, c,
                                                      a + 1, a + 1)));
                out.append(line, size_t(std::snprintf(line, sizeof(line), "f %u/%u/1 %u/%u/1 %u/%u/1\n", a + 1,
                                                      a + 1, c, c, c + 1, c + 1)));
            }
        return out;
    }();
    return text;
}

// The grid as a mesh of strips within 16-bit indices (one reference).
scene::SMesh* gridMesh()
{
    auto* mesh = new scene::SMesh();
    // Strips start at rows 0, 64, up to 448, which makes eight buffers. Adjoining strips both
    // store the row between them, since a buffer can only index its own vertices.
    for (u32 top = 0; top + 1 < rows; top += stripRows) {
        // A full strip has 65 vertex rows, 65 x 1001 = 65,065 vertices; one more row would pass
        // 65,536. The last strip is cut off at row 500 and has 53 rows.
        const u32 bottom = std::min(top + stripRows, rows - 1);
        auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
        for (u32 y = top; y <= bottom; ++y)
            for (u32 x = 0; x < columns; ++x)
                buffer->Vertices.append(video::S3DVertex(gridPoint(x, y), core::vector3df(0, 1, 0),
                                                         video::SColor(0xFFFFFFFFu), core::vector2df(0, 0)));
        // Here y counts from the top of the strip, not of the grid, because indices are relative
        // to the buffer. The largest one in a full strip is 65,064.
        for (u32 y = 0; y < bottom - top; ++y)
            for (u32 x = 0; x + 1 < columns; ++x) {
                const u16 a = u16(y * columns + x), c = u16(a + columns);
                for (u16 i : {a, c, u16(a + 1), u16(a + 1), c, u16(c + 1)})
                    buffer->Indices.append(i);
            }
        buffer->recalculateBoundingBox();
        mesh->addMeshBuffer(buffer);
        buffer->releaseReference();
    }
    mesh->recalculateBoundingBox();
    return mesh;
}

// Builds the grid, writes it through the engine's STL writer and returns a copy of the bytes. The
// flags go to writeMesh unchanged. A failed write gives an empty vector.
std::vector<u8> stlBytes(s32 flags)
{
    World& w = world();
    scene::SMesh* mesh = gridMesh();
    auto* writer = new scene::CSTLMeshWriter(w.manager);
    auto* file = new test::InMemoryWriteFile("bench.stl");
    std::vector<u8> bytes;
    if (writer->writeMesh(file, mesh, flags))
        bytes = file->bytes;
    file->releaseReference();
    writer->releaseReference();
    mesh->releaseReference();
    return bytes;
}

const std::vector<u8>& stlBinary()
{
    // Static so that the grid is built and written once for this form, however often the
    // benchmarks ask for it. stlText() keeps a separate copy for the other form.
    static const std::vector<u8> bytes = stlBytes(2);
    return bytes;
}

const std::vector<u8>& stlText()
{
    static const std::vector<u8> bytes = stlBytes(0);
    return bytes;
}

// Sums over all buffers, because a loader may split the triangles between several. It takes the
// indices as plain triangle lists, three per triangle.
u32 triangleCount(const scene::IMesh* mesh)
{
    u32 n = 0;
    for (u32 b = 0; b < mesh->meshBufferCount(); ++b)
        n += mesh->meshBuffer(b)->indexCount() / 3;
    return n;
}

// Takes over the caller's reference to the loader and releases it at the end, also after a
// failure. The data is only borrowed and must outlive the loop.
void loadWithEngine(benchmark::State& state, scene::IMeshLoader* loader, const void* data, size_t size,
                    const char* name)
{
    for (auto _ : state) {
        io::IReadFile* file = io::makeMemoryReadFile(data, s32(size), name, false);
        scene::IAnimatedMesh* mesh = loader->createMesh(file);
        file->releaseReference();
        // The count is checked on every iteration, inside the timed part; it costs a few additions
        // per buffer, little beside loading a million triangles.
        if (!mesh || triangleCount(mesh->meshForFrame(0)) != triangles) {
            state.SkipWithError("the engine did not load the file");
            // This branch is reached with a null mesh as well as with a wrong count, so the
            // release needs its own test.
            if (mesh)
                mesh->releaseReference();
            break;
        }
        mesh->releaseReference();
    }
    loader->releaseReference();
    state.SetBytesProcessed(s64(state.iterations()) * s64(size));
}

// A new importer per iteration owns the scene it returns and frees it at the end of the body, so
// the teardown is timed, as it is for the engine.
void loadWithAssimp(benchmark::State& state, const void* data, size_t size, const char* hint)
{
    for (auto _ : state) {
        Assimp::Importer importer;
        // The 0 asks for no post-processing steps. Memory has no file name, so the hint gives
        // assimp the format as an extension.
        const aiScene* scene = importer.ReadFileFromMemory(data, size, 0, hint);
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        u32 n = 0;
        for (u32 m = 0; m < scene->mNumMeshes; ++m)
            n += scene->mMeshes[m]->mNumFaces;
        if (n != triangles) {
            state.SkipWithError("assimp did not read every triangle");
            break;
        }
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(size));
}

void BM_LoadObj_ulx(benchmark::State& state)
{
    World& w = world();
    const std::string& text = objText();
    loadWithEngine(state, new scene::COBJMeshFileLoader(w.manager, w.files), text.data(), text.size(), "bench.obj");
}
BENCHMARK(BM_LoadObj_ulx)->Unit(benchmark::kMillisecond);

void BM_LoadObj_assimp(benchmark::State& state)
{
    const std::string& text = objText();
    loadWithAssimp(state, text.data(), text.size(), "obj");
}
BENCHMARK(BM_LoadObj_assimp)->Unit(benchmark::kMillisecond);

// Reads the bytes in place, as the other two do.
struct MemoryBuffer : std::streambuf
{
    // Points the read area at the string itself, so nothing is copied and the string must outlive
    // the buffer. setg wants char*, hence the const_cast; the stream is used for reading only. At
    // the end, the inherited underflow reports end of file.
    MemoryBuffer(const std::string& text)
    {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

void BM_LoadObj_tinyobjloader(benchmark::State& state)
{
    const std::string& text = objText();
    for (auto _ : state) {
        // Made anew on each iteration, because the previous pass has read its stream to the end.
        MemoryBuffer buffer(text);
        std::istream in(&buffer);
        tinyobj::attrib_t attributes;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warnings, errors;
        // No material reader is given, and the last argument turns triangulation on. The text has
        // no group or object lines, so all faces end up in shapes[0]; the empty test must come
        // before it is accessed.
        if (!tinyobj::LoadObj(&attributes, &shapes, &materials, &warnings, &errors, &in, nullptr, true) ||
            shapes.empty() || shapes[0].mesh.num_face_vertices.size() != triangles) {
            state.SkipWithError("tinyobjloader did not read every triangle");
            break;
        }
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(text.size()));
}
BENCHMARK(BM_LoadObj_tinyobjloader)->Unit(benchmark::kMillisecond);

void BM_LoadStlBinary_ulx(benchmark::State& state)
{
    // The first call generates the STL bytes, before the timed loop starts inside loadWithEngine.
    const std::vector<u8>& bytes = stlBinary();
    loadWithEngine(state, new scene::CSTLMeshFileLoader(), bytes.data(), bytes.size(), "bench.stl");
}
BENCHMARK(BM_LoadStlBinary_ulx)->Unit(benchmark::kMillisecond);

void BM_LoadStlBinary_assimp(benchmark::State& state)
{
    const std::vector<u8>& bytes = stlBinary();
    loadWithAssimp(state, bytes.data(), bytes.size(), "stl");
}
BENCHMARK(BM_LoadStlBinary_assimp)->Unit(benchmark::kMillisecond);

void BM_LoadStlText_ulx(benchmark::State& state)
{
    const std::vector<u8>& bytes = stlText();
    loadWithEngine(state, new scene::CSTLMeshFileLoader(), bytes.data(), bytes.size(), "bench.stl");
}
BENCHMARK(BM_LoadStlText_ulx)->Unit(benchmark::kMillisecond);

void BM_LoadStlText_assimp(benchmark::State& state)
{
    const std::vector<u8>& bytes = stlText();
    loadWithAssimp(state, bytes.data(), bytes.size(), "stl");
}
BENCHMARK(BM_LoadStlText_assimp)->Unit(benchmark::kMillisecond);

} // namespace
