// The OCT, LMTS, CSM, DMF and MY3D loaders, each on a generated file of a
// 250 x 200 grid (99,102 triangles) loaded from memory, beside assimp
// reading the same geometry as a binary STL written by the engine's STL
// writer: assimp reads none of these formats, and the STL read is the floor
// of any mesh import.
#include "bench/AssimpMemoryLoad.h"
#include "bench/LoaderWorld.h"
#include "foundation/io/IReadFile.h"
#include "scene/CSceneManager.h"
#include "scene/IAnimatedMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/loaders/CCSMLoader.h"
#include "scene/loaders/CDMFLoader.h"
#include "scene/loaders/CLMTSMeshFileLoader.h"
#include "scene/loaders/CMY3DMeshFileLoader.h"
#include "scene/loaders/COCTLoader.h"
#include "scene/loaders/CSTLMeshWriter.h"
#include "tests/scene/loaders/LevelFileBuilders.h"
#include "tests/support/InMemoryFileSystem.h"
#include "tests/support/InMemoryWriteFile.h"
#include "video/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace ulx;

namespace {

// Each generator turns the same rolling grid into the bytes of one format, and a table pairs it
// with a file name and a loader factory. File bytes and their STL counterparts are built on first
// use and cached by the format's position in the table. The engine run loads a format's bytes
// again and again and stops if the triangle count is off. The assimp run gets the STL that the
// engine wrote from its own load of the same file, so it depends on that load working.
// Registration happens during static initialisation and walks the table.
constexpr u32 columns = 250;
constexpr u32 rows = 200;
// Two triangles for each of the 249 x 199 quads. Every load is checked against this count, so a
// generator must cover the whole grid exactly once.
constexpr u32 triangles = 2 * (columns - 1) * (rows - 1);
// Rows of quads per part: each part stays within 16-bit indices.
constexpr u32 rowsPerPart = 40;

// Grid points lie 0.1 apart and the height follows a sine and cosine wave, so the surface is not
// flat. The result depends on x and y alone, which makes parts that repeat a border row meet
// exactly.
core::vector3df at(u32 x, u32 y)
{
    const f32 fx = f32(x) * 0.1f, fy = f32(y) * 0.1f;
    return core::vector3df(fx, std::sin(fx) * std::cos(fy), fy);
}

// A 2 x 2 24-bit BMP for the textures the files name.
std::vector<u8> bmp()
{
    return {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0,
            0,   0,   1,  0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0,   0,   0,  0, 0,  0, 255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 255, 255, 0};
}

std::vector<u8> octFile()
{
    test::oct::Level level;
    level.Textures = {{0, "wall.bmp"}};
    level.Lightmaps = {test::oct::Lightmap{0}};
    for (u32 y = 0; y + 1 < rows; ++y)
        for (u32 x = 0; x + 1 < columns; ++x) {
            // Quads share no vertices: each adds four of its own, 198,204 in all, and its face
            // names the first one and the count of 4.
            const u32 first = u32(level.Vertices.size());
            // The corners go round the outline, as a polygon face needs. The 0 or 1 offsets also
            // serve as both pairs of texture coordinates.
            for (const auto& [dx, dy] : {std::pair{0u, 0u}, {1u, 0u}, {1u, 1u}, {0u, 1u}}) {
                const core::vector3df p = at(x + dx, y + dy);
                level.Vertices.push_back({f32(dx), f32(dy), f32(dx), f32(dy), p.X, p.Y, p.Z});
            }
            level.Faces.push_back({first, 4, 0, 0});
        }
    return test::oct::write(level);
}

std::vector<u8> lmtsFile()
{
    // This format gets plain triangle corners without indices, six per quad, so the two corners on
    // the diagonal are written twice.
    test::lmts::File f;
    f.Textures = {{"wall.bmp", 0}, {"wall.bmp", 1}};
    for (u32 y = 0; y + 1 < rows; ++y)
        for (u32 x = 0; x + 1 < columns; ++x)
            for (const auto& [dx, dy] : {std::pair{0u, 0u}, {0u, 1u}, {1u, 0u}, {1u, 0u}, {0u, 1u}, {1u, 1u}}) {
                const core::vector3df p = at(x + dx, y + dy);
                f.Vertices.push_back({p.X, p.Y, p.Z, f32(dx), f32(dy), f32(dx), f32(dy)});
            }
    // Counted in triangles: 249 * 2 * 40 = 19,920, or 59,760 corners, which still fits 16-bit
    // indices.
    const u32 perSubset = (columns - 1) * 2 * rowsPerPart;
    for (u32 first = 0; first < triangles; first += perSubset)
        f.Subsets.push_back({first, std::min(perSubset, triangles - first), 0, 1});
    return test::lmts::write(f);
}

std::vector<u8> csmFile()
{
    test::csm::File f;
    f.Lightmaps = {test::csm::Lightmap{4, 4, {}}};
    test::csm::Mesh mesh;
    for (u32 y0 = 0; y0 + 1 < rows; y0 += rowsPerPart) {
        // Parts start at rows 0, 40, 80, 120 and 160. The last is cut at row 199 and has 39 rows
        // of quads instead of 40.
        const u32 y1 = std::min(rows - 1, y0 + rowsPerPart);
        test::csm::Surface s;
        s.Texture = "wall.bmp";
        // The upper bound is included, so the border row is stored in both neighbouring surfaces
        // and each surface has all the vertices it indexes: 41 * 250 = 10,250 for a full one.
        for (u32 y = y0; y <= y1; ++y)
            for (u32 x = 0; x < columns; ++x) {
                test::csm::Vertex v;
                const core::vector3df p = at(x, y);
                v.Position[0] = p.X;
                v.Position[1] = p.Y;
                v.Position[2] = p.Z;
                v.Uv[0] = f32(x) / columns;
                v.Uv[1] = f32(y) / rows;
                s.Vertices.push_back(v);
            }
        for (u32 y = 0; y < y1 - y0; ++y)
            for (u32 x = 0; x + 1 < columns; ++x) {
                // Indices count from the surface's own first vertex, hence y starts at 0 here and
                // not at y0. The first quad has a = 0 and c = 250, giving triangles 0, 1, 250 and
                // 1, 251, 250.
                const s32 a = s32(y * columns + x), c = a + s32(columns);
                s.Triangles.push_back({a, a + 1, c});
                s.Triangles.push_back({a + 1, c + 1, c});
            }
        mesh.Surfaces.push_back(std::move(s));
    }
    f.Meshes.push_back(std::move(mesh));
    return test::csm::write(f);
}

std::vector<u8> dmfFile()
{
    test::dmf::File f;
    for (u32 y0 = 0; y0 + 1 < rows; y0 += rowsPerPart) {
        const u32 y1 = std::min(rows - 1, y0 + rowsPerPart);
        test::dmf::Object o;
        for (u32 y = y0; y <= y1; ++y)
            for (u32 x = 0; x < columns; ++x) {
                const core::vector3df p = at(x, y);
                o.Vertices.push_back({p.X, p.Y, p.Z});
            }
        // Read before the push, so it is the index of the material added on the next line. Each
        // object gets its own.
        const s32 material = s32(f.Materials.size());
        f.Materials.push_back(test::dmf::Material{});
        for (u32 y = 0; y < y1 - y0; ++y)
            for (u32 x = 0; x + 1 < columns; ++x) {
                const s32 a = s32(y * columns + x), c = a + s32(columns);
                // Faces are written as quads in outline order. The loader has to make two
                // triangles of each to reach the expected count.
                o.Faces.push_back({{a, a + 1, c + 1, c}, material});
            }
        f.Objects.push_back(std::move(o));
    }
    // The builder returns text, which is copied to bytes so that all generators share one
    // signature.
    const std::string text = test::dmf::write(f);
    return std::vector<u8>(text.begin(), text.end());
}

std::vector<u8> my3dFile()
{
    test::my3d::File f;
    test::my3d::Material m;
    test::my3d::Texture wall;
    wall.Name = "wall.bmp";
    m.Textures = {wall};
    f.Materials = {m};
    // Parts are half as high as in the other formats: ten meshes of up to 21 * 250 = 5,250
    // vertices and 9,960 triangles.
    for (u32 y0 = 0; y0 + 1 < rows; y0 += rowsPerPart / 2) {
        const u32 y1 = std::min(rows - 1, y0 + rowsPerPart / 2);
        test::my3d::Mesh mesh;
        test::my3d::Channel channel;
        for (u32 y = y0; y <= y1; ++y)
            for (u32 x = 0; x < columns; ++x) {
                const core::vector3df p = at(x, y);
                mesh.Positions.push_back({p.X, p.Y, p.Z});
                channel.Vertices.push_back({f32(x) / columns, f32(y) / rows});
            }
        for (u32 y = 0; y < y1 - y0; ++y)
            for (u32 x = 0; x + 1 < columns; ++x) {
                const u32 a = y * columns + x, c = a + columns;
                mesh.Faces.push_back({a, a + 1, c});
                mesh.Faces.push_back({a + 1, c + 1, c});
            }
        // The channel reuses the position indices, which works because positions and texture
        // coordinates were pushed in step, one of each per grid point.
        channel.Faces = mesh.Faces;
        mesh.Channels = {channel};
        f.Meshes.push_back(std::move(mesh));
    }
    return test::my3d::write(f);
}

using World = bench::LoaderWorld;

// One world for all the runs, built on the first call. It holds the same small image under several
// paths for the loaders to find.
World& world()
{
    static World w([](test::InMemoryFileSystem* files) {
        for (const char* name : {"wall.bmp", "maps/wall.bmp", "maps/lm.bmp", "/wall.bmp"})
            files->addFile(name, bmp());
    });
    return w;
}

// One row of the table. The loader from make belongs to the caller, who must release it.
struct Format
{
    const char* name;
    const char* fileName;
    std::vector<u8> (*generate)();
    std::function<scene::IMeshLoader*(World&)> make;
};

const Format formats[] = {
    {"oct", "maps/bench.oct", &octFile,
     [](World& w) -> scene::IMeshLoader* { return new scene::COCTLoader(w.manager, w.files); }},
    {"lmts", "bench.lmts", &lmtsFile,
     [](World& w) -> scene::IMeshLoader* {
         return new scene::CLMTSMeshFileLoader(w.files, w.driver, w.manager->parameters());
     }},
    {"csm", "bench.csm", &csmFile,
     [](World& w) -> scene::IMeshLoader* { return new scene::CCSMLoader(w.manager, w.files); }},
    {"dmf", "maps/bench.dmf", &dmfFile,
     [](World& w) -> scene::IMeshLoader* { return new scene::CDMFLoader(w.manager, w.files); }},
    {"my3d", "bench.my3d", &my3dFile,
     [](World& w) -> scene::IMeshLoader* { return new scene::CMY3DMeshFileLoader(w.manager, w.files); }},
};

// The index comes from the address, so the argument must be an element of the table itself: for
// the third entry the difference is 2, while a copy would give a meaningless index.
const std::vector<u8>& fileOf(const Format& format)
{
    static std::vector<std::vector<u8>> files(std::size(formats));
    std::vector<u8>& bytes = files[size_t(&format - formats)];
    if (bytes.empty())
        bytes = format.generate();
    return bytes;
}

u32 triangleCount(scene::IMesh* mesh)
{
    u32 n = 0;
    for (u32 b = 0; b < mesh->meshBufferCount(); ++b)
        n += mesh->meshBuffer(b)->indexCount() / 3;
    return n;
}

// Returns null if the loader refuses the file. Otherwise the caller releases the mesh.
scene::IAnimatedMesh* loadOnce(const Format& format, scene::IMeshLoader* loader)
{
    const std::vector<u8>& bytes = fileOf(format);
    io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), format.fileName, false);
    scene::IAnimatedMesh* mesh = loader->createMesh(file);
    file->releaseReference();
    return mesh;
}

// The engine's own load of the file, written as a binary STL.
const std::vector<u8>& stlOf(const Format& format)
{
    static std::vector<std::vector<u8>> files(std::size(formats));
    std::vector<u8>& out = files[size_t(&format - formats)];
    // An empty entry means not made yet. If the load or the write fails it stays empty, and the
    // next call tries again.
    if (!out.empty())
        return out;
    World& w = world();
    scene::IMeshLoader* loader = format.make(w);
    if (scene::IAnimatedMesh* mesh = loadOnce(format, loader)) {
        auto* writer = new scene::CSTLMeshWriter(w.manager);
        auto* stl = new test::InMemoryWriteFile("bench.stl");
        // The bytes are copied into the cache before the write file that holds them is released.
        if (writer->writeMesh(stl, mesh->meshForFrame(0), 2))
            out = stl->bytes;
        stl->releaseReference();
        writer->releaseReference();
        mesh->releaseReference();
    }
    loader->releaseReference();
    return out;
}

void BM_LevelLoad_ulx(benchmark::State& state, const Format& format)
{
    World& w = world();
    scene::IMeshLoader* loader = format.make(w);
    for (auto _ : state) {
        scene::IAnimatedMesh* mesh = loadOnce(format, loader);
        // A refused file counts as 0 triangles, so the check below catches it as well as a partial
        // load.
        const u32 n = mesh ? triangleCount(mesh->meshForFrame(0)) : 0;
        // Released before the check, so leaving the loop on an error leaks no mesh.
        if (mesh)
            mesh->releaseReference();
        if (n != triangles) {
            state.SkipWithError(("the engine loaded " + std::to_string(n) + " triangles").c_str());
            break;
        }
    }
    loader->releaseReference();
    state.SetBytesProcessed(s64(state.iterations()) * s64(fileOf(format).size()));
}

void BM_LevelLoad_assimp(benchmark::State& state, const Format& format)
{
    bench::loadStlWithAssimp(state, stlOf(format), triangles);
}

// Registered by place in the table: the benchmark keeps copies of its
// arguments, and the file caches are found by the format's address.
const bool registered = [] {
    for (size_t i = 0; i < std::size(formats); ++i) {
        const std::string name = std::string("BM_LoadLevel99k_") + formats[i].name;
        benchmark::RegisterBenchmark((name + "_ulx").c_str(),
                                     [i](benchmark::State& state) { BM_LevelLoad_ulx(state, formats[i]); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "_assimp").c_str(),
                                     [i](benchmark::State& state) { BM_LevelLoad_assimp(state, formats[i]); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
