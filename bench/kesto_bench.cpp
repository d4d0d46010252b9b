// Reading a generated 50 MB scene document from disk: static meshes with
// materials, and skinned mesh records with joints, keys and weights. The
// floor is reading the same bytes with fread into a block.

#include "foundation/io/IReadFile.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "scene/CMeshBuffer.h"
#include "scene/CSkinnedMesh.h"
#include "scene/SMesh.h"
#include "tests/support/KestoDocumentBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ulx;

namespace {

// The file times CKestoDeserializer reading a large scene document against plain fread over the
// same file. documentPath() writes that file once per process, on the first call from either
// benchmark: plain meshes up to 42 MB, then copies of one skinned record up to 50 MB. The reading
// benchmark walks the nested chunks in the order they were written and takes the meshes and
// skinned records out, while the fread one touches a single byte per block. Both report bytes per
// second, so their rates compare directly.
constexpr int verticesPerBuffer = 8000;

// Returns four buffers of 8,000 vertices and 24,000 indices each. The caller owns the returned
// reference and must release it.
scene::SMesh* makeMesh(int seed)
{
    auto* mesh = new scene::SMesh();
    for (int b = 0; b < 4; ++b) {
        auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
        for (int i = 0; i < verticesPerBuffer; ++i)
            buffer->Vertices.append(video::S3DVertex(f32(i), f32(seed), f32(b), 0, 1, 0, 0xffffffff, 0.5f, 0.5f));
        // Stepping by 7, which shares no factor with 8,000, makes the indices jump about yet visit
        // each vertex exactly three times: i = 1143 gives 8001 % 8000 = 1. The largest value,
        // 7999, fits u16.
        for (int i = 0; i < verticesPerBuffer * 3; ++i)
            buffer->Indices.append(static_cast<u16>((i * 7) % verticesPerBuffer));
        mesh->addMeshBuffer(buffer);
        buffer->releaseReference();
    }
    return mesh;
}

// A skinned mesh record as bytes: 64 joints with keys and weights.
void writeSkinnedRecord(CKestoSerializer& w)
{
    w.writeInt(1);
    w.writeFloat(25);
    w.writeBox(core::aabbox3df(-1, -1, -1, 1, 1, 1));
    // One buffer of 200 vertices that the weights move.
    auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
    for (int i = 0; i < 200; ++i)
        buffer->Vertices.append(video::S3DVertex(f32(i), 0, 0, 0, 1, 0, 0xffffffff, 0, 0));
    for (int i = 0; i < 600; ++i)
        buffer->Indices.append(static_cast<u16>(i % 200));
    w.beginChunk(15);
    w.writeMeshBuffer(buffer, true);
    w.endChunk(15);
    buffer->releaseReference();
    // Each joint is one chunk, and its fields carry no tags, so their order here is the format.
    // Changing a count means changing the loop that follows it.
    for (int j = 0; j < 64; ++j) {
        w.beginChunk(33);
        w.writeCString("joint");
        for (int m = 0; m < 32; ++m)
            w.writeFloat(m % 5 == 0 ? 1.0f : 0.0f);
        // Joint 0 writes -1 and joint 63 writes 62, each naming the index before its own.
        w.writeInt(j - 1);
        w.writeInt(0);
        for (int kind = 0; kind < 2; ++kind) {
            w.writeInt(50);
            for (int k = 0; k < 50; ++k) {
                w.writeFloat(f32(k));
                w.writeVector3({1, 2, 3});
            }
        }
        w.writeInt(50);
        for (int k = 0; k < 50; ++k) {
            w.writeFloat(f32(k));
            w.writeInt4(0x3f800000u, 0, 0, 0);
        }
        // Each joint weighs a few vertices, as real rigs do.
        w.writeInt(8);
        // Neighbouring joints overlap: joint 0 weighs vertices 0 to 7, joint 1 vertices 3 to 10.
        // Joint 63 ends at 196, inside the 200 vertices written above.
        for (int k = 0; k < 8; ++k) {
            const u8 id[2] = {0, 0};
            w.writeData(id, 2);
            w.writeInt((j * 3 + k) % 200);
            w.writeFloat(0.5f);
        }
        w.endChunk(33);
    }
}

const std::string& documentPath()
{
    // The static local runs the lambda once; later calls only return the stored path.
    static const std::string path = [] {
        std::string p = std::string(P_tmpdir) + "/kesto_bench_document.ksto";
        test::KestoDocumentBuilder doc;
        doc.header();
        scene::SMesh* mesh = makeMesh(1);
        doc.begin(1);
        doc.scene(0, [&](CKestoSerializer& w) {
            // The size is tested before each mesh, so the scene ends past 42 MB by at most about
            // one mesh.
            while (doc.bytes().size() < 42u * 1024 * 1024) {
                w.beginChunk(14);
                w.writeMesh(mesh);
                w.endChunk(14);
            }
        });
        doc.end();
        auto* recordFile = new test::InMemoryWriteFile();
        {
            CKestoSerializer w(recordFile);
            writeSkinnedRecord(w);
        }
        // This refers to bytes inside recordFile, so that file may be released only after the last
        // embeddedFile call.
        const std::vector<u8>& record = recordFile->bytes;
        doc.begin(12);
        while (doc.bytes().size() < 50u * 1024 * 1024)
            doc.embeddedFile(4, "hero.ksm", record.data(), static_cast<s32>(record.size()));
        doc.end();
        recordFile->releaseReference();
        mesh->releaseReference();
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(doc.bytes().data(), 1, doc.bytes().size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_ReadDocument_ulx(benchmark::State& state)
{
    // Fetched before the loop, so that generating the document is not timed.
    const std::string& path = documentPath();
    s64 bytes = 0;
    for (auto _ : state) {
        io::IReadFile* file = io::openReadFile(path.c_str());
        auto* r = new CKestoDeserializer(file, nullptr, nullptr);
        s32 version;
        r->readHeader(version);
        u32 meshes = 0, joints = 0;
        u16 tag;
        while (r->nextSubChunk(file->size(), tag)) {
            // The end is saved before descending, because the inner nextSubChunk calls change
            // which chunk is current.
            const s32 end = r->currentChunkEnd();
            if (tag == 1 || tag == 12) {
                while (r->nextSubChunk(end, tag)) {
                    const s32 sceneEnd = r->currentChunkEnd();
                    if (tag == 2) {
                        // The scene's leading integer has to be consumed before the first
                        // sub-chunk can be found.
                        r->readInt();
                        while (r->nextSubChunk(sceneEnd, tag)) {
                            if (tag == 14) {
                                scene::SMesh* mesh = r->readMesh();
                                meshes += mesh->meshBufferCount();
                                mesh->releaseReference();
                            } else {
                                r->skipChunk();
                            }
                        }
                    } else if (tag == 13) {
                        r->readInt();
                        core::stringc name;
                        r->readString(name);
                        // The argument is evaluated first, so the integer after the name is
                        // consumed before the mesh itself is read.
                        scene::CSkinnedMesh* mesh = r->readSkinnedMesh(r->readInt());
                        joints += mesh->jointCount();
                        mesh->releaseReference();
                        r->skipChunk();
                    } else {
                        r->skipChunk();
                    }
                }
            } else {
                r->skipChunk();
            }
        }
        benchmark::DoNotOptimize(meshes + joints);
        bytes += file->size();
        r->releaseReference();
        file->releaseReference();
    }
    state.SetBytesProcessed(bytes);
}

void BM_ReadDocument_fread(benchmark::State& state)
{
    const std::string& path = documentPath();
    std::vector<u8> block(1 << 16);
    s64 bytes = 0;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        size_t got;
        u32 sum = 0;
        while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) {
            // got is above zero inside the loop, so got - 1 is a valid index even for a short last
            // block.
            sum += block[got - 1];
            bytes += static_cast<s64>(got);
        }
        benchmark::DoNotOptimize(sum);
        std::fclose(f);
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_ReadDocument_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDocument_fread)->Unit(benchmark::kMillisecond);
