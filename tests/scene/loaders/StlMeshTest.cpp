// The STL loader and writer: the real files of openscad's test data, the
// text and binary forms as written, the 16-bit split of large files, short
// writes, 32-bit indices, missing buffers, and assimp's view of the output.

#include "scene/loaders/CSTLMeshFileLoader.h"
#include "scene/loaders/CSTLMeshWriter.h"

#include "scene/IMeshCache.h"
#include "scene/SAnimatedMesh.h"

#include "AssimpProbe.h"
#include "LoaderTestSupport.h"
#include "MeshWriterTestSupport.h"
#include "support/Held.h"
#include "support/LimitedWriteFile.h"
#include "support/MeshInvariants.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace ulx::scene::test {
namespace {

using video::S3DVertex;

const std::filesystem::path openscad = "/usr/share/openscad/testdata";

// A path that cannot be opened gives an empty vector, not an error: the iterator over a failed
// stream is equal to the end iterator at once.
std::vector<u8> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Adds up the buffers of frame 0, because one file may be spread over several. The division drops
// an incomplete last triangle: four indices count as one. The mesh must not be null.
u32 triangles(IAnimatedMesh* mesh)
{
    u32 n = 0;
    IMesh* frame = mesh->meshForFrame(0);
    for (u32 i = 0; i < frame->meshBufferCount(); ++i)
        n += frame->meshBuffer(i)->indexCount() / 3;
    return n;
}

// A binary STL of `facets` generated facets, each `attribute`.
std::vector<u8> binaryStl(u32 facets, u16 attribute = 0, const char* header = "generated")
{
    // The header is 80 bytes whatever the text, zero-filled behind it. The text is copied without
    // its terminator and must not be longer than 80 characters.
    std::vector<u8> out(80, 0);
    std::memcpy(out.data(), header, std::strlen(header));
    // The count goes out low byte first: 30000 is 0x7530 and becomes 30 75 00 00.
    for (int k = 0; k < 4; ++k)
        out.push_back(u8(facets >> (8 * k)));
    for (u32 f = 0; f < facets; ++f) {
        // Facet f has the normal (0, 0, 1) and the corners (f, 0, 0), (f + 1, 0, 0) and (f, 1, 0).
        // These twelve floats make 48 bytes and the attribute two more, so a file is 84 + 50 *
        // facets bytes long.
        const f32 values[12] = {0, 0, 1, f32(f), 0, 0, f32(f) + 1, 0, 0, f32(f), 1, 0};
        const u8* bytes = reinterpret_cast<const u8*>(values);
        out.insert(out.end(), bytes, bytes + 48);
        out.push_back(u8(attribute));
        out.push_back(u8(attribute >> 8));
    }
    return out;
}

class StlMeshTest : public LoadedMeshTest<CSTLMeshFileLoader, IAnimatedMesh>
{
protected:
    StlMeshTest() : LoadedMeshTest("probe.stl"), writer(new CSTLMeshWriter(world.manager)) {}
    ~StlMeshTest() override { writer->releaseReference(); }

    // Flags 0 asks for the text form and 2 for the binary one. The bytes are copied out before the
    // file's reference is given up, since the file may be gone after that.
    std::vector<u8> write(IMesh* mesh, s32 flags)
    {
        auto* file = new ulx::test::InMemoryWriteFile("out.stl");
        EXPECT_TRUE(writer->writeMesh(file, mesh, flags));
        std::vector<u8> bytes = file->bytes;
        file->releaseReference();
        return bytes;
    }

    // Must stay declared before the writer: members are built in the order of declaration, and the
    // writer's initializer already reads world.manager.
    WriterWorld world;
    CSTLMeshWriter* writer;
};

TEST_F(StlMeshTest, OpenscadFilesGiveThePartsOutcomes)
{
    if (!std::filesystem::exists(openscad))
        GTEST_SKIP() << "openscad-testing-data is not installed (" << openscad << ")";
    const struct
    {
        const char* file;
        s32 triangles; // -1: null
    } cases[] = {
        {"scad/3D/features/import.stl", 46},
        {"scad/3D/features/import_bin.stl", 46},
        // Binary, but its header starts with "solid": read as text, fails.
        {"scad/3D/features/import_bin_solid.stl", -1},
        {"stl/empty.stl", -1},
        {"stl/empty2.stl", 0},
        {"stl/toomanyvertices.stl", -1},
        {"stl/unparseable.stl", -1},
        {"stl/invalidvertex.stl", 14},
        {"scad/misc/bad-stl-tardis.stl", 3636},
        {"stl/adns2610_dev_circuit_inv.stl", 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        IAnimatedMesh* mesh = loadBytes(fileBytes(openscad / c.file));
        // A null mesh and a mesh without triangles are different outcomes: empty.stl must give
        // null, while empty2.stl must load and hold 0 triangles.
        ASSERT_EQ(mesh != nullptr, c.triangles >= 0);
        if (mesh) {
            EXPECT_EQ(s32(triangles(mesh)), c.triangles);
            EXPECT_EQ(mesh->meshType(), EAMT_OBJ);
        }
    }
}

TEST_F(StlMeshTest, BinaryRecordsRunToTheBytesThereAndColoursFromBit15)
{
    // The count says 1000; 3 records and part of a fourth are there.
    std::vector<u8> bytes = binaryStl(3, 0x8000 | (31 << 10) | (1 << 5));
    // Overwrites the low two bytes of the count at offset 80: E8 03 reads as 0x03E8, which is
    // 1000.
    bytes[80] = 0xE8;
    bytes[81] = 0x03;
    // Thirty bytes are less than a 50-byte record, so they must not become a fourth triangle.
    bytes.resize(bytes.size() + 30, 0);
    IAnimatedMesh* mesh = loadBytes(bytes);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(triangles(mesh), 3u);
    const IMeshBuffer* b = mesh->meshForFrame(0)->meshBuffer(0);
    // The attribute has bit 15 set, 31 in the five red bits, 1 in the green and 0 in the blue.
    // Widened to eight bits, 31 becomes 255 and 1 becomes 8, and alpha is full.
    EXPECT_EQ(static_cast<const S3DVertex*>(b->vertices())[0].color.color, video::SColor(255, 255, 8, 0).color);
    EXPECT_EQ(b->normal(0), core::vector3df(0, 0, 1));
    // Five bytes cannot hold the 84 bytes of header and count, and they do not begin with "solid"
    // either, so there is nothing to load.
    EXPECT_EQ(loadBytes(std::vector<u8>(bytes.begin(), bytes.begin() + 5)), nullptr);
}

TEST_F(StlMeshTest, LargeFilesGoOnInAFurtherBuffer)
{
    const std::vector<u8> bytes = binaryStl(30000);
    IAnimatedMesh* mesh = loadBytes(bytes);
    ASSERT_NE(mesh, nullptr);
    IMesh* frame = mesh->meshForFrame(0);
    ASSERT_EQ(frame->meshBufferCount(), 2u);
    // The 30000 facets have 90000 corners, each a vertex of its own. The first buffer takes 65535
    // of them, which is 21845 whole triangles, so none is split between buffers. The other 8155
    // triangles go into the second one.
    EXPECT_EQ(frame->meshBuffer(0)->vertexCount(), 65535u);
    EXPECT_EQ(triangles(mesh), 30000u);
    // The fixture's teardown checks every index against its buffer.
    if (probeBuilt()) {
        const ProbeResult assimp = probe(bytes, "thirty_thousand.stl");
        ASSERT_TRUE(assimp.loaded) << assimp.error;
        EXPECT_EQ(assimp.triangles, 30000u);
    }
}

TEST_F(StlMeshTest, WrittenFormsAsThePartGives)
{
    // Not in the mesh cache: no name. One degenerate triangle, and a buffer
    // of four indices.
    auto* b = new CMeshBuffer<S3DVertex>();
    for (const core::vector3df& p : {core::vector3df(0, 0, 0), core::vector3df(2, 0, 0), core::vector3df(0, 2, 0),
                                     core::vector3df(1, 1, 1)})
        b->Vertices.append(S3DVertex(p, core::vector3df(), video::SColor(0), core::vector2df()));
    // Four indices make one triangle: the last index has no partners and must not give a facet.
    for (u16 i : {0, 1, 2, 3})
        b->Indices.append(i);
    // All three corners lie on one point, so this triangle has no direction to take a normal from.
    // It is still written, with a zero normal.
    auto* flat = new CMeshBuffer<S3DVertex>();
    for (u32 i = 0; i < 3; ++i)
        flat->Vertices.append(S3DVertex(core::vector3df(1, 1, 1), core::vector3df(), video::SColor(0), core::vector2df()));
    for (u16 i : {0, 1, 2})
        flat->Indices.append(i);
    SMesh* mesh = meshOf({b, flat});

    const std::vector<u8> text = write(mesh, 0);
    const std::string t(text.begin(), text.end());
    EXPECT_EQ(t.substr(0, 8), "solid \n\n");
    // The vertices carry zero normals, so the one written has to come from the corners: (2, 0, 0)
    // cross (0, 2, 0) is (0, 0, 4), which has the unit length form (0, 0, 1).
    EXPECT_NE(t.find("facet normal 0.000000 0.000000 1.000000\n  outer loop\n    vertex 0.000000 0.000000 0.000000\n"
                     "    vertex 2.000000 0.000000 0.000000\n    vertex 0.000000 2.000000 0.000000\n  endloop\nendfacet\n\n"),
              std::string::npos);
    EXPECT_NE(t.find("facet normal 0.000000 0.000000 0.000000\n"), std::string::npos);
    EXPECT_EQ(t.substr(t.size() - 11), "\n\nendsolid ");

    const std::vector<u8> binary = write(mesh, 2);
    // One facet from each buffer: 84 bytes of header and count and two records of 50, 184 in all.
    ASSERT_EQ(binary.size(), 84u + 2 * 50);
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 7), "binary ");
    // With no name to add, the 73 header bytes after "binary " stay zero.
    EXPECT_EQ(std::vector<u8>(binary.begin() + 7, binary.begin() + 80), std::vector<u8>(73, 0));
    EXPECT_EQ(binary[80], 2);

    // Back through the loader: three vertices per triangle, the writer's
    // normals, white.
    for (const std::vector<u8>* bytes : {&text, &binary}) {
        IAnimatedMesh* back = loadBytes(*bytes);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(triangles(back), 2u);
        const IMeshBuffer* r = back->meshForFrame(0)->meshBuffer(0);
        EXPECT_TRUE(near(r->position(1), core::vector3df(2, 0, 0)));
        EXPECT_TRUE(near(r->normal(0), core::vector3df(0, 0, 1)));
        // The source vertices had colour 0, so white shows that the vertex colour does not travel
        // through the file.
        EXPECT_EQ(static_cast<const S3DVertex*>(r->vertices())[0].color.color, 0xFFFFFFFFu);
        if (probeBuilt()) {
            const ProbeResult assimp = probe(*bytes, bytes == &text ? "written_text.stl" : "written_binary.stl");
            ASSERT_TRUE(assimp.loaded) << assimp.error;
            EXPECT_EQ(assimp.triangles, 2u);
            ASSERT_FALSE(assimp.parts.empty());
            const auto& v = assimp.parts[0].vertices;
            ASSERT_GE(v.size(), 3u);
            EXPECT_TRUE(near(core::vector3df(v[1][0], v[1][1], v[1][2]), core::vector3df(2, 0, 0), 1e-6f));
        }
    }
    mesh->releaseReference();
}

TEST_F(StlMeshTest, ACachedMeshIsWrittenUnderItsNameCutTo73InBinary)
{
    SMesh* mesh = meshOf({generatedBuffer<S3DVertex>(3, 1)});
    auto* animated = new SAnimatedMesh(mesh, EAMT_OBJ);
    const std::string name(80, 'n');
    // The cache holds the animated mesh, but the writer is handed the static mesh inside it. The
    // name must be found all the same.
    world.manager->meshCache()->addMesh(name.c_str(), animated);
    const std::vector<u8> binary = write(mesh, 2);
    // "binary " takes 7 of the 80 header bytes, which leaves 73 for the name. The text form below
    // has no such limit and keeps all 80 characters.
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 80), "binary " + name.substr(0, 73));
    const std::vector<u8> text = write(mesh, 0);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 6 + 80), "solid " + name);
    animated->releaseReference();
    mesh->releaseReference();
}

TEST_F(StlMeshTest, SoundWritingCases)
{
    SMesh* mesh = meshOf({generatedBuffer<S3DVertex>(6, 4)});
    for (s32 flags : {0, 2}) {
        const size_t size = write(mesh, flags).size();
        // A limit of size - 1 refuses just the end of the output, so the result of the very last
        // write must count as well.
        for (size_t limit : {size_t(0), size / 2, size - 1}) {
            auto* file = new ulx::test::LimitedWriteFile(limit);
            EXPECT_FALSE(writer->writeMesh(file, mesh, flags)) << flags << " " << limit;
            file->releaseReference();
        }
    }
    mesh->releaseReference();

    // 32-bit indices: the corners are the buffer's real vertices.
    auto* wide = new Index32Buffer();
    for (u32 i = 0; i < 3; ++i)
        wide->Vertices.append(S3DVertex(core::vector3df(f32(i + 1), 0, 0), core::vector3df(), video::SColor(0),
                                        core::vector2df()));
    // Vertex i lies at x = i + 1, so these indices give x = 3, 2, 1. Read as 16-bit values on a
    // little-endian machine, the same memory would start 2, 0, 1 and give 3, 1, 2.
    for (u32 index : {2u, 1u, 0u})
        wide->Indices32.append(index);
    SMesh* wideMesh = meshOf({wide});
    const std::string t = [&] {
        const std::vector<u8> b = write(wideMesh, 0);
        return std::string(b.begin(), b.end());
    }();
    EXPECT_NE(t.find("vertex 3.000000 0.000000 0.000000\n    vertex 2.000000 0.000000 0.000000\n"
                     "    vertex 1.000000 0.000000 0.000000\n"),
              std::string::npos);
    wideMesh->releaseReference();

    // A buffer index without a buffer: the count equals the records.
    ulx::test::Held<MeshWithGap> gap(new MeshWithGap());
    // Index 0 answers with no buffer, so the writer has to step over it and still reach the real
    // one.
    gap->Missing = 0;
    IMeshBuffer* one = generatedBuffer<S3DVertex>(4, 2);
    gap->addMeshBuffer(one);
    one->releaseReference();
    const std::vector<u8> binary = write(gap.get(), 2);
    ASSERT_EQ(binary.size(), 84u + 2 * 50);
    // The count stands in the file ahead of the records, so it must leave out the missing buffer
    // just as the records do.
    EXPECT_EQ(binary[80], 2);
}

} // namespace
} // namespace ulx::scene::test
