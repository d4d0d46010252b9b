// The engine mesh XML and COLLADA writers on a generated mesh of 200,000
// standard vertices in four buffers (360,000 triangles): loading its mesh
// XML from memory beside pugixml parsing the same bytes (the floor of the
// XML part: pugixml builds a tree and converts no number), and writing it as
// COLLADA beside assimp's COLLADA exporter writing the same mesh to memory.

#include "foundation/io/IReadFile.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSceneManager.h"
#include "scene/IAnimatedMesh.h"
#include "scene/SMesh.h"
#include "scene/loaders/CColladaMeshWriter.h"
#include "scene/loaders/CUlxMeshFileLoader.h"
#include "scene/loaders/CUlxMeshWriter.h"
#include "tests/support/InMemoryFileSystem.h"
#include "tests/support/InMemoryWriteFile.h"
#include "video/CNullDriver.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cmath>
#include <vector>

using namespace ulx;

namespace {

// Columns times rows gives 50,000 vertices per buffer, which must stay at or below 65,536 because
// the indices are 16-bit. Raising either number past that limit would wrap the u16 casts in World
// without any error.
constexpr u32 buffers = 4;
constexpr u32 columns = 500;
constexpr u32 rows = 100;

// Shared input of all four benchmarks: the generated mesh and its mesh XML bytes. The constructor
// runs the engine's own XML writer once, so both XML readers parse exactly what the engine
// produces.
struct World
{
    // The driver is made from files, so files has to stay declared before driver: members are
    // initialised in declaration order, whatever order this list uses.
    World() : files(new test::InMemoryFileSystem()), driver(video::makeNullDriver(files, core::size2du(64, 64)))
    {
        manager = new scene::CSceneManager(driver, files, nullptr);
        mesh = new scene::SMesh();
        for (u32 b = 0; b < buffers; ++b) {
            auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
            for (u32 y = 0; y < rows; ++y)
                for (u32 x = 0; x < columns; ++x) {
                    // The height depends on the buffer number, so the four buffers differ in their
                    // vertex data although their x and z coordinates coincide.
                    const f32 fx = f32(x) * 0.37f, fy = f32(y) * 0.41f;
                    buffer->Vertices.append(video::S3DVertex(core::vector3df(fx, std::sin(fx + fy + f32(b)), fy),
                                                             core::vector3df(0, 1, 0), video::SColor(0xFF808080u),
                                                             core::vector2df(fx / 10, fy / 10)));
                }
            for (u32 y = 0; y + 1 < rows; ++y)
                for (u32 x = 0; x + 1 < columns; ++x) {
                    // Two triangles per grid cell, with c one row below a. For x = 0, y = 1: a =
                    // 500 and c = 1000, giving 500, 1000, 501 and 501, 1000, 1001. The last cell
                    // ends at index 49,999, the last vertex.
                    const u16 a = u16(y * columns + x), c = u16(a + columns);
                    for (u16 i : {a, c, u16(a + 1), u16(a + 1), c, u16(c + 1)})
                        buffer->Indices.append(i);
                }
            buffer->recalculateBoundingBox();
            mesh->addMeshBuffer(buffer);
            // Drops the reference from new; from here on the mesh is what keeps the buffer alive.
            buffer->releaseReference();
        }
        mesh->recalculateBoundingBox();
        auto* writer = new scene::CUlxMeshWriter(driver, files);
        auto* file = new test::InMemoryWriteFile("bench.xml");
        writer->writeMesh(file, mesh, 0);
        // The bytes belong to the file object, so they are copied out before its reference is
        // released.
        xml = file->bytes;
        file->releaseReference();
        writer->releaseReference();
    }
    ~World()
    {
        // Released in reverse order of creation, so that the manager and the driver go before the
        // objects they were built from.
        mesh->releaseReference();
        manager->releaseReference();
        driver->releaseReference();
        files->releaseReference();
    }

    test::InMemoryFileSystem* files;
    video::IVideoDriver* driver;
    scene::CSceneManager* manager;
    scene::SMesh* mesh;
    std::vector<u8> xml;
};

World& world()
{
    // Built on the first call and kept until the program ends. The library may call a benchmark
    // function several times to settle its iteration count, and this keeps the mesh from being
    // generated again each time.
    static World w;
    return w;
}

// Times the complete load: opening the memory file, building the mesh and destroying it again. The
// loader itself is made once outside the loop and reused.
void MeshXmlLoad_Engine(benchmark::State& state)
{
    World& w = world();
    auto* loader = new scene::CUlxMeshFileLoader(w.manager, w.files);
    for (auto _ : state) {
        // The file reads straight from w.xml, which stays the owner of the bytes and must outlive
        // the file. The size goes through s32, so the XML has to stay below 2 GiB.
        io::IReadFile* file = io::makeMemoryReadFile(w.xml.data(), s32(w.xml.size()), "bench.xml", false);
        scene::IAnimatedMesh* mesh = loader->createMesh(file);
        file->releaseReference();
        // A failed or partial load would otherwise show up as a very fast one. SkipWithError only
        // marks the run, so the break is needed to leave the loop.
        if (!mesh || mesh->meshForFrame(0)->meshBufferCount() != buffers) {
            state.SkipWithError("the engine did not load the file");
            break;
        }
        mesh->releaseReference();
    }
    loader->releaseReference();
    // Turns the result into bytes per second. Both factors are widened first, since their product
    // can pass 32 bits.
    state.SetBytesProcessed(s64(state.iterations()) * s64(w.xml.size()));
}
BENCHMARK(MeshXmlLoad_Engine)->Unit(benchmark::kMillisecond);

// The document lives inside the loop, so freeing its tree is timed too, just as the engine run
// times the release of its mesh.
void MeshXmlLoad_PugixmlParseOnly(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        pugi::xml_document document;
        // load_buffer parses a private copy and leaves w.xml unchanged for the next iteration; the
        // in-place variant would overwrite it. The copy is part of the measured time.
        const pugi::xml_parse_result result = document.load_buffer(w.xml.data(), w.xml.size());
        if (!result) {
            state.SkipWithError("pugixml refused the file");
            break;
        }
        // Uses the tree, so that the compiler cannot treat the parse as dead work.
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(w.xml.size()));
}
BENCHMARK(MeshXmlLoad_PugixmlParseOnly)->Unit(benchmark::kMillisecond);

// Writes the shared mesh into a fresh memory file on each iteration, so growing the output buffer
// is part of the time. The writer is reused.
void ColladaWrite_Engine(benchmark::State& state)
{
    World& w = world();
    auto* writer = new scene::CColladaMeshWriter(w.driver, w.files);
    size_t bytes = 0;
    for (auto _ : state) {
        auto* file = new test::InMemoryWriteFile("bench.dae");
        if (!writer->writeMesh(file, w.mesh, 0)) {
            state.SkipWithError("the engine did not write the file");
            file->releaseReference();
            break;
        }
        // Read before the file is released. Every iteration writes the same mesh, so keeping the
        // last size is enough for the counter.
        bytes = file->bytes.size();
        file->releaseReference();
    }
    writer->releaseReference();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(ColladaWrite_Engine)->Unit(benchmark::kMillisecond);

// The same buffers as an assimp scene: one mesh and one material each.
aiScene* assimpScene(const scene::SMesh* mesh)
{
    // The caller owns the result. The aiScene destructor frees the node, meshes, materials and
    // their arrays with delete and delete[], so everything attached here must come from new or
    // new[].
    auto* out = new aiScene();
    out->mRootNode = new aiNode("root");
    out->mNumMeshes = mesh->meshBufferCount();
    out->mMeshes = new aiMesh*[out->mNumMeshes];
    out->mNumMaterials = out->mNumMeshes;
    out->mMaterials = new aiMaterial*[out->mNumMaterials];
    out->mRootNode->mNumMeshes = out->mNumMeshes;
    out->mRootNode->mMeshes = new unsigned[out->mNumMeshes];
    for (u32 m = 0; m < out->mNumMeshes; ++m) {
        const scene::IMeshBuffer* b = mesh->meshBuffer(m);
        auto* material = new aiMaterial();
        // AddProperty copies the value, so name and white may be locals that end with this pass of
        // the loop.
        const aiString name(("mat" + std::to_string(m)).c_str());
        material->AddProperty(&name, AI_MATKEY_NAME);
        const aiColor4D white(1, 1, 1, 1);
        material->AddProperty(&white, 1, AI_MATKEY_COLOR_DIFFUSE);
        out->mMaterials[m] = material;
        auto* a = new aiMesh();
        a->mMaterialIndex = m;
        a->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        a->mNumVertices = b->vertexCount();
        a->mVertices = new aiVector3D[a->mNumVertices];
        a->mNormals = new aiVector3D[a->mNumVertices];
        a->mTextureCoords[0] = new aiVector3D[a->mNumVertices];
        // assimp stores texture coordinates as 3D vectors; the 2 tells exporters that the third
        // component, set to 0 below, carries nothing.
        a->mNumUVComponents[0] = 2;
        for (u32 v = 0; v < a->mNumVertices; ++v) {
            const core::vector3df& p = b->position(v);
            const core::vector3df& n = b->normal(v);
            const core::vector2df& t = b->texCoords(v);
            a->mVertices[v] = aiVector3D(p.X, p.Y, p.Z);
            a->mNormals[v] = aiVector3D(n.X, n.Y, n.Z);
            a->mTextureCoords[0][v] = aiVector3D(t.X, t.Y, 0);
        }
        // Three indices per face: 499 x 99 cells make 296,406 indices and so 98,802 faces per
        // buffer.
        a->mNumFaces = b->indexCount() / 3;
        a->mFaces = new aiFace[a->mNumFaces];
        for (u32 f = 0; f < a->mNumFaces; ++f) {
            a->mFaces[f].mNumIndices = 3;
            // Each aiFace owns its own index array and deletes it, so the faces cannot share one
            // block. The 16-bit engine indices are widened here.
            a->mFaces[f].mIndices = new unsigned[3];
            for (u32 k = 0; k < 3; ++k)
                a->mFaces[f].mIndices[k] = b->indices()[3 * f + k];
        }
        out->mMeshes[m] = a;
        // A mesh is part of the exported scene only when a node refers to it, so the root lists
        // all of them.
        out->mRootNode->mMeshes[m] = m;
    }
    return out;
}

// The conversion to an assimp scene happens before the loop and is not timed; only the export to
// memory and the freeing of its result are.
void ColladaWrite_AssimpExporter(benchmark::State& state)
{
    World& w = world();
    aiScene* scene = assimpScene(w.mesh);
    Assimp::Exporter exporter;
    size_t bytes = 0;
    for (auto _ : state) {
        const aiExportDataBlob* blob = exporter.ExportToBlob(scene, "collada");
        if (!blob) {
            state.SkipWithError(exporter.GetErrorString());
            break;
        }
        // The blob belongs to the exporter and is gone after FreeBlob, so its size is taken first.
        bytes = blob->size;
        exporter.FreeBlob();
    }
    state.counters["bytes"] = double(bytes);
    delete scene;
}
BENCHMARK(ColladaWrite_AssimpExporter)->Unit(benchmark::kMillisecond);

} // namespace
