// Loading a generated scene document from disk through the document: one
// 3D scene of 10,000 node records of a fake node kind holding 1,000
// materials between them, and 20 embedded 1024 x 1024 PNG textures that the
// null driver decodes. The peer reads the same bytes with fread and decodes
// the same PNGs with libpng directly.

#include "GeneratedDocument.h"
#include "foundation/io/IReadFile.h"
#include "player/CKestoDocument.h"
#include "player/CKestoSerializer.h"
#include "tests/player/KestoDocumentTestSupport.h"
#include "tests/player/KestoFakeKinds.h"
#include "tests/support/KestoDocumentBuilder.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace ulx;

namespace {

// The file times CKestoDocument loading a generated scene with embedded PNG textures, against
// fread plus direct libpng decoding. fixture() builds the document once, writes it to disk and
// keeps the PNG bytes in memory. The document benchmark opens the file, loads it and checks the
// result each round. The peer reads the whole file too, but decodes the kept PNG copies, so it
// never parses the chunks.
constexpr u32 Side = bench::GeneratedPngSide;
constexpr int TextureCount = 20;
constexpr int NodeCount = 10000;
constexpr int MaterialCount = 1000;

struct Fixture
{
    std::string path;
    // The same bytes that are embedded in the file, kept so that the peer can decode them without
    // finding them in the document.
    std::vector<std::vector<u8>> pngs;
};

const Fixture& fixture()
{
    static const Fixture f = [] {
        Fixture made;
        made.path = std::string(P_tmpdir) + "/kesto_document_bench.ksto";
        for (int i = 0; i < TextureCount; ++i)
            made.pngs.push_back(bench::makeGeneratedPng(i));

        test::KestoDocumentBuilder doc;
        doc.header().begin(1);
        doc.scene(0, [&](CKestoSerializer& w) {
            w.beginChunk(26);
            w.writeCString("bench");
            w.writeInt(0);
            w.endChunk(26);
            // Chunk 8 holds the root's chunk 9, which stays open while the 10,000 node chunks are
            // written, so they all nest inside the root.
            w.beginChunk(8);
            w.beginChunk(9);
            w.writeInt(static_cast<s32>(scene::ESNT_UNKNOWN));
            w.writeInt(-1);
            w.writeCString("root");
            for (int v = 0; v < 3; ++v)
                w.writeVector3({0, 0, 0});
            w.writeByte(1);
            w.writeInt(1);
            video::SMaterial material;
            for (int n = 0; n < NodeCount; ++n) {
                // Every tenth node carries one material.
                const bool withMaterial = n % (NodeCount / MaterialCount) == 0;
                w.beginChunk(9);
                // The kind must be registered when the document is loaded; the FakeKindsRegistered
                // object in the benchmark is there for that.
                w.writeInt(static_cast<s32>(test::kindId("kdyt")));
                w.writeInt(n);
                char name[32];
                std::snprintf(name, sizeof name, "node %d", n);
                w.writeCString(name);
                w.writeVector3({f32(n), 0, 0});
                w.writeVector3({0, f32(n % 360), 0});
                w.writeVector3({1, 1, 1});
                w.writeByte(1);
                w.writeInt(1);
                w.beginChunk(10);
                w.writeInt(n);
                // This number tells whether a material chunk follows, so it must agree with the
                // condition below. With 10,000 nodes and 1,000 materials the step is 10: nodes 0,
                // 10, 20 up to 9990 write 1.
                w.writeInt(withMaterial ? 1 : 0);
                w.endChunk(10);
                if (withMaterial) {
                    // The node number makes each of the 1,000 materials different from the others.
                    material.Shininess = f32(n);
                    w.beginChunk(11);
                    w.writeMaterial(material);
                    w.endChunk(11);
                }
                w.endChunk(9);
            }
            w.endChunk(9);
            w.endChunk(8);
        });
        doc.end();
        doc.begin(12);
        for (int i = 0; i < TextureCount; ++i) {
            char name[32];
            // Each picture gets its own name, which lets the load check expect exactly
            // TextureCount textures.
            std::snprintf(name, sizeof name, "#texture%d.png", i);
            doc.embeddedFile(1, name, made.pngs[size_t(i)].data(), static_cast<s32>(made.pngs[size_t(i)].size()));
        }
        doc.end();

        FILE* file = std::fopen(made.path.c_str(), "wb");
        std::fwrite(doc.bytes().data(), 1, doc.bytes().size(), file);
        std::fclose(file);
        return made;
    }();
    return f;
}

void BM_LoadDocument_ulx(benchmark::State& state)
{
    const Fixture& f = fixture();
    // Declared outside the loop, so it lives through all the loads.
    test::FakeKindsRegistered kinds;
    auto* device = new test::DocumentTestDevice();
    s64 bytes = 0;
    for (auto _ : state) {
        io::IReadFile* file = io::openReadFile(f.path.c_str());
        auto* document = new CKestoDocument(device, nullptr);
        const s32 result = document->load(file);
        // A load that quietly dropped the scene or some textures would look fast, so a round
        // counts only when all three hold.
        if (result != 0 || document->sceneCount() != 1 || device->videoDriver()->textureCount() != TextureCount) {
            // SkipWithError does not leave the loop by itself, hence the releases and the break;
            // the device is still released below.
            state.SkipWithError("the document did not load whole");
            document->releaseReference();
            file->releaseReference();
            break;
        }
        bytes += file->size();
        document->releaseReference();
        file->releaseReference();
        // Each round decodes the pictures anew.
        device->videoDriver()->clearTextures();
    }
    device->releaseReference();
    state.SetBytesProcessed(bytes);
}

struct PngReader
{
    const u8* data;
    size_t size;
    // Offset of the next unread byte; readPng keeps it no greater than size.
    size_t at;
};

void readPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps back to the setjmp in decodePng, so the copy below runs
    // only when all the requested bytes are there.
    if (r->at + length > r->size)
        png_error(png, "Read Error");
    std::memcpy(data, r->data + r->at, length);
    r->at += length;
}

// The same transformations into the texture's layout: four bytes a pixel,
// blue first. False when libpng gives up.
bool decodePng(const std::vector<u8>& picture, std::vector<png_bytep>& rows)
{
    PngReader reader{picture.data(), picture.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns zero at first and the decoding goes on. Any later libpng error lands here
    // again with a nonzero value, and the structures are freed before giving up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readPng);
    png_read_info(png, info);
    // The transformations must be set before png_read_update_info, which works them into the row
    // layout. An RGB pixel 10, 20, 30 comes out as 30, 20, 10, 255.
    png_set_bgr(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BM_LoadDocument_freadlibpng(benchmark::State& state)
{
    const Fixture& f = fixture();
    std::vector<u8> pixels(size_t(Side) * Side * 4);
    std::vector<png_bytep> rows(Side);
    // The row pointers aim into pixels, which must not be resized afterwards. One set serves all
    // pictures, each overwriting the last, since all have the same side.
    for (u32 y = 0; y < Side; ++y)
        rows[y] = &pixels[size_t(y) * Side * 4];
    std::vector<u8> bytesRead;
    s64 bytes = 0;
    for (auto _ : state) {
        FILE* file = std::fopen(f.path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        // Only the first round allocates; later rounds find the vector already at the file's size.
        bytesRead.resize(static_cast<size_t>(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        const size_t got = std::fread(bytesRead.data(), 1, bytesRead.size(), file);
        std::fclose(file);
        bytes += static_cast<s64>(got);
        for (const std::vector<u8>& picture : f.pngs) {
            if (!decodePng(picture, rows)) {
                state.SkipWithError("libpng failed");
                // The file is already closed here and the vectors free themselves, so returning
                // leaks nothing.
                return;
            }
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_LoadDocument_ulx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDocument_freadlibpng)->Unit(benchmark::kMillisecond);
