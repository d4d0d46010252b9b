// The fuzz seeds of the MD2, MD3, engine mesh XML, OBJ, MTL and STL targets
// are generated or written out here: every seed must load and hold the mesh
// invariants, so a fuzz run starts deep inside the loaders. With
// ULX_UPDATE_FUZZ_SEEDS=1 the seeds are written anew from here first.

#include "scene/loaders/CMD2MeshFileLoader.h"
#include "scene/loaders/CMD3MeshFileLoader.h"
#include "scene/loaders/COBJMeshWriter.h"
#include "scene/loaders/CSTLMeshFileLoader.h"
#include "scene/loaders/CSTLMeshWriter.h"
#include "scene/loaders/CUlxMeshFileLoader.h"
#include "scene/loaders/CUlxMeshWriter.h"

#include "LoaderTestSupport.h"
#include "Md2FileBuilder.h"
#include "Md3FileBuilder.h"
#include "MeshWriterTestSupport.h"
#include "support/MeshInvariants.h"
#include "support/ScratchFolder.h"
#include "tests/fuzz/obj_fuzz.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace ulx::scene::test {
namespace {

namespace md2 = ulx::test::md2;
namespace md3 = ulx::test::md3;

// Builds sample files for several mesh formats and proves that each file in the matching corpus
// folder loads into a sound mesh. The seed functions return pairs of file name and bytes, which
// checkSeeds() writes to disk when asked to; it then reads the folder back and passes every file
// to a load callback. What is tested is therefore the content of the folder, not the generated
// bytes, and a changed seed takes effect only after an update run. One checkSeeds() overload makes
// a loader per file, while OBJ and MTL bring their own callback because their bytes must first be
// arranged into two texts.
std::string actionFrames(u32 f)
{
    static const char* names[] = {"stand1", "stand2", "run1", "run2", "run3", "pain1"};
    return names[f % 6];
}

// The middle seed takes its frame names from actionFrames, which wraps after six, so frame 6 would
// be stand1 again. The last one sets a normal index of 255, beyond the 162 directions of the MD2
// normal table, so the loader has to cope with an index it cannot look up.
std::vector<std::pair<std::string, std::vector<u8>>> md2Seeds()
{
    md2::Model odd = md2::grid(2, 2);
    odd.Frames[1].Vertices[0].Normal = 255;
    return {
        {"one_key_frame.md2", md2::write(md2::grid(1, 1))},
        {"named_frames.md2", md2::write(md2::grid(3, 6, &actionFrames))},
        {"normal_past_table.md2", md2::write(odd)},
    };
}

std::vector<std::pair<std::string, std::vector<u8>>> md3Seeds()
{
    md3::Model halfTurn = md3::strip(1, 1, 2, 1);
    // Half a turn about the x axis. The diagonal sums to -1, which makes the w part of the
    // matching quaternion 0, the case where a conversion that divides by w breaks down.
    const f32 axis[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    std::copy(axis, axis + 9, halfTurn.TagFrames[1][0].Axis);
    md3::Model chainEnd = md3::strip(2, 1, 1, 0);
    // An MD3 surface gives the distance to the next one in this field. Zero in the first of two
    // surfaces leaves no way forward to the second, yet the file must still load.
    chainEnd.Surfaces[0].EndOffset = 0;
    return {
        {"one_surface.md3", md3::write(md3::strip(1, 1, 1, 0))},
        {"surfaces_and_tags.md3", md3::write(md3::strip(2, 2, 3, 2))},
        {"half_turn_tag.md3", md3::write(halfTurn)},
        {"chain_ends_early.md3", md3::write(chainEnd)},
    };
}

// Written by the engine's own writer (UTF-16, every vertex kind, a
// textured material), and a hand-written 8-bit file with the elements the
// loader passes over.
std::vector<std::pair<std::string, std::vector<u8>>> ulxSeeds(WriterWorld& world)
{
    auto* writer = new CUlxMeshWriter(world.driver, world.files);
    auto* two = generatedBuffer<video::S3DVertex2TCoords>(4, 2, 2);
    two->Material.setLayerTexture(0, world.driver->findOrLoadTexture("wall.bmp"));
    SMesh* kinds = meshOf({generatedBuffer<video::S3DVertex>(3, 1, 1), two,
                           generatedBuffer<video::S3DVertexTangents>(3, 1, 3)});
    SMesh* none = meshOf({});
    // The bytes are produced here, while the writer and both meshes are alive; the releases have
    // to stay below this point.
    std::vector<std::pair<std::string, std::vector<u8>>> seeds = {
        {"three_kinds.xml", written(*writer, kinds)},
        {"no_buffers.xml", written(*writer, none)},
    };
    // Each vertex is nine values: position, normal, colour and texture coordinates. The six
    // indices use the three vertices twice, 0 1 2 and 2 1 0, so the same triangle appears with
    // both windings.
    const std::string text = "<?xml version=\"1.0\"?><mesh><other><x/></other><boundingBox/><buffer><material/>"
                             "<group><vertices type=\"standard\" vertexCount=\"3\">0 0 0 0 1 0 ffffffff 0 0\n"
                             "1 0 0 0 1 0 ff00ff00 1 0\n0 1 0 0 1 0 ff0000ff 0 1</vertices></group>"
                             "<indices indexCount=\"6\">0 1 2 2 1 0</indices></buffer></mesh>";
    seeds.emplace_back("passed_over.xml", std::vector<u8>(text.begin(), text.end()));
    kinds->releaseReference();
    none->releaseReference();
    writer->releaseReference();
    return seeds;
}

using LoadSeed = std::function<IAnimatedMesh*(const std::vector<u8>& bytes, const char* name)>;

// Needs the target's folder to exist, since iterating over a missing one throws; an update run
// creates it. The assertion inside returns from this function alone, which is why it must return
// void.
void checkSeeds(const char* target, const std::vector<std::pair<std::string, std::vector<u8>>>& seeds,
                const LoadSeed& load)
{
    const std::filesystem::path folder = std::filesystem::path(ULX_SOURCE_DIR) / "tests/fuzz/corpus" / target;
    // Only the first character is looked at, so an unset variable, an empty one or 0 leaves the
    // folder untouched.
    if (const char* update = std::getenv("ULX_UPDATE_FUZZ_SEEDS"); update && *update == '1') {
        std::filesystem::create_directories(folder);
        // Files of the same name are overwritten and others stay. The stream is a temporary that
        // closes at the end of the statement, so the bytes are on disk before the folder is read
        // below.
        for (const auto& [name, bytes] : seeds)
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    u32 count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        IAnimatedMesh* mesh = load(bytes, entry.path().filename().c_str());
        ASSERT_NE(mesh, nullptr);
        const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(problems.empty()) << problems.front();
        mesh->releaseReference();
        ++count;
    }
    // More files than seeds are welcome, such as inputs added to the folder by hand. Fewer mean
    // that a generated seed has not been written yet.
    EXPECT_GE(count, seeds.size());
}

// Chosen when the callback takes no arguments. Each file gets a fresh loader, so nothing one file
// leaves behind can affect the next, and the loader is released before the mesh is checked, so the
// mesh must stand without it.
void checkSeeds(const char* target, const std::vector<std::pair<std::string, std::vector<u8>>>& seeds,
                const std::function<IMeshLoader*()>& makeLoader)
{
    checkSeeds(target, seeds, [&](const std::vector<u8>& bytes, const char* name) {
        IMeshLoader* loader = makeLoader();
        IAnimatedMesh* mesh = loadBytes(*loader, bytes, name);
        loader->releaseReference();
        return mesh;
    });
}

TEST(FuzzSeeds, MD2SeedsLoadSoundly)
{
    checkSeeds("mesh_md2", md2Seeds(), [] { return static_cast<IMeshLoader*>(new CMD2MeshFileLoader()); });
}

TEST(FuzzSeeds, MD3SeedsLoadSoundly)
{
    checkSeeds("mesh_md3", md3Seeds(), [] { return static_cast<IMeshLoader*>(new CMD3MeshFileLoader()); });
}

} // namespace
} // namespace ulx::scene::test

namespace ulx::scene::test {
namespace {

TEST(FuzzSeeds, MeshXmlSeedsLoadSoundly)
{
    // The fuzz target's world: its file system holds no textures.
    WriterWorld world;
    // The seeds are written with a world that can load wall.bmp, but the loader gets this file
    // system without files. The textured seed thus has to load with its texture missing.
    auto* empty = new ulx::test::InMemoryFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(empty, core::size2du(64, 64));
    auto* manager = new CSceneManager(driver, empty, nullptr);
    checkSeeds("mesh_ulx_xml", ulxSeeds(world),
               [&] { return static_cast<IMeshLoader*>(new CUlxMeshFileLoader(manager, empty)); });
    // Released in the reverse order of creation, after checkSeeds() has let go of the loaders that
    // were built on the manager.
    manager->releaseReference();
    driver->releaseReference();
    empty->releaseReference();
}

} // namespace
} // namespace ulx::scene::test

namespace ulx::scene::test {
namespace {

// The terminating zero is not copied. That matters for OBJ seeds, where a zero byte separates the
// two halves and is added by hand.
std::vector<u8> bytesOf(const std::string& text)
{
    return std::vector<u8>(text.begin(), text.end());
}

// A quad with coordinates and a normal, a group, a material with options
// and negative corners; a file without an MTL; and one written by the
// engine's OBJ writer, its MTL file after a zero byte as the target reads it.
std::vector<std::pair<std::string, std::vector<u8>>> objSeeds()
{
    // The fourth corner reuses coordinate 1 because there are three coordinates for four vertices.
    // Negative corners count back from the latest vertex, so with four read, -1 -2 -3 means 4 3 2.
    const std::string quad = "mtllib fuzz.mtl\n# a quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\n"
                             "vt 1 1\nvn 0 0 1\ng top\nusemtl a\nf 1/1/1 2/2/1 3/3/1 4/1/1\ns off\nf -1 -2 -3\n";
    const std::string quadMtl = "newmtl a\nKa 0.2 0.2 0.2\nKd 1 0.5 0\nKs 1 1 1\nNs 64\nd 0.5\nillum 2\n"
                                "map_Kd -o 1 1 -clamp on t.bmp\n";
    std::vector<u8> withMtl = bytesOf(quad);
    withMtl.push_back(0);
    const std::vector<u8> mtl = bytesOf(quadMtl);
    withMtl.insert(withMtl.end(), mtl.begin(), mtl.end());

    WriterWorld world;
    // A real disk is used because the writer creates the MTL file itself, beside the OBJ file, and
    // both are read back from the scratch folder.
    io::IFileSystem* disk = io::createFileSystem();
    auto* writer = new COBJMeshWriter(world.manager, disk);
    auto* two = generatedBuffer<video::S3DVertex>(5, 4, 3);
    two->Material.Shininess = 20;
    SMesh* mesh = meshOf({generatedBuffer<video::S3DVertex>(4, 3, 1), two});
    const std::filesystem::path folder = ulx::test::scratchFolder();
    io::IWriteFile* file = disk->createWriteFile((folder / "fuzz.obj").c_str(), false);
    EXPECT_TRUE(writer->writeMesh(file, mesh, 0));
    // The file has to be released before slurp() opens it, or bytes still held back by the
    // writer's side could be missing from the seed.
    file->releaseReference();
    mesh->releaseReference();
    writer->releaseReference();
    disk->releaseReference();
    // A file that cannot be opened gives an empty vector and not an error.
    auto slurp = [&](const char* name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::vector<u8> written = slurp("fuzz.obj");
    written.push_back(0);
    const std::vector<u8> writtenMtl = slurp("fuzz.mtl");
    written.insert(written.end(), writtenMtl.begin(), writtenMtl.end());
    // The second seed has no zero byte and so no MTL half. Its first face also names normal 1
    // although the text defines no normals.
    return {
        {"quad_with_mtl.obj", withMtl},
        {"no_mtl.obj", bytesOf("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nf 1//1 2 3\nf 1 2 3 4\n")},
        {"written_by_the_writer.obj", written},
    };
}

std::vector<std::pair<std::string, std::vector<u8>>> mtlSeeds()
{
    // In "-s 1 -2" the second value starts with a minus like an option does, and the third value
    // is left out, so the texture name comes right after a negative number.
    return {{"three_materials.mtl", bytesOf("newmtl a\nKd 0.8 0.8 0.8\nTf 0.5 0.5 0.5\nmap_Kd -s 1 -2 t.bmp\n"
                                            "newmtl b\nbump -bm 2.0 t.bmp\nnewmtl c\nmap_d t.bmp\nmap_refl t.bmp\n")}};
}

// The four bytes are copied as they lie in memory. Binary STL is little-endian, so the records are
// right on a machine of that byte order.
void appendFloats(std::vector<u8>& out, std::initializer_list<f32> values)
{
    for (f32 v : values) {
        u8 b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }
}

// A text facet; three binary records with colours (attribute bit 15) and an
// incomplete fourth; and a text and a binary file of the engine's writer.
std::vector<std::pair<std::string, std::vector<u8>>> stlSeeds()
{
    // A binary STL starts with 80 header bytes and a 32-bit count, followed by 50 bytes per facet:
    // twelve floats and a 16-bit attribute. Three facets make 80 + 4 + 150 = 234 bytes, and the
    // tail below brings the file to 237.
    std::vector<u8> binary(80, 0);
    const char header[] = "generated binary";
    std::memcpy(binary.data(), header, sizeof(header) - 1);
    binary.insert(binary.end(), {3, 0, 0, 0});
    for (u32 i = 0; i < 3; ++i) {
        const f32 x = f32(i);
        appendFloats(binary, {0, 0, 1, x, 0, 0, x + 1, 0, 0, x, 1, 0});
        // The low byte goes first. For i = 2 the value is 0x8000 | 18 = 0x8012, stored as 0x12 and
        // then 0x80.
        const u16 attribute = u16(0x8000u | (i * 9));
        binary.push_back(u8(attribute & 0xFF));
        binary.push_back(u8(attribute >> 8));
    }
    binary.insert(binary.end(), {1, 2, 3});

    WriterWorld world;
    auto* writer = new CSTLMeshWriter(world.manager);
    SMesh* mesh = meshOf({generatedBuffer<video::S3DVertex>(4, 3, 1), generatedBuffer<video::S3DVertex>(5, 2, 2)});
    // The bytes are copied out before the file is released, since they belong to it. The same mesh
    // is written twice, with flags 0 for text and 2 for binary.
    auto writtenAs = [&](s32 flags) {
        ulx::test::InMemoryWriteFile* file = new ulx::test::InMemoryWriteFile("out.stl");
        EXPECT_TRUE(writer->writeMesh(file, mesh, flags));
        std::vector<u8> bytes = file->bytes;
        file->releaseReference();
        return bytes;
    };
    std::vector<std::pair<std::string, std::vector<u8>>> seeds = {
        {"one_facet.stl", bytesOf("solid probe\nfacet normal 0 0 1\n  outer loop\n    vertex 0 0 0\n"
                                  "    vertex 1 0 0\n    vertex 0 1 0\n  endloop\nendfacet\nendsolid probe\n")},
        {"three_facets_and_a_tail.stl", binary},
        {"written_text.stl", writtenAs(0)},
        {"written_binary.stl", writtenAs(2)},
    };
    mesh->releaseReference();
    writer->releaseReference();
    return seeds;
}

TEST(FuzzSeeds, ObjSeedsLoadSoundly)
{
    // The bytes are split at the zero byte into the OBJ and MTL texts by the helper shared with
    // the fuzz target, so a seed takes the same path here as in a fuzz run.
    checkSeeds("mesh_obj", objSeeds(), [](const std::vector<u8>& bytes, const char*) {
        const auto [obj, mtl] = splitFuzzObj(bytes.data(), bytes.size());
        return loadFuzzObj(obj, mtl);
    });
}

TEST(FuzzSeeds, MtlSeedsLoadSoundly)
{
    checkSeeds("mesh_mtl", mtlSeeds(), [](const std::vector<u8>& bytes, const char*) {
        // Here the whole file is the MTL text, and a fixed OBJ text from the shared helper serves
        // as the model that refers to it.
        return loadFuzzObj(fuzzMtlHost(), std::string(bytes.begin(), bytes.end()));
    });
}

TEST(FuzzSeeds, StlSeedsLoadSoundly)
{
    checkSeeds("mesh_stl", stlSeeds(), [] { return static_cast<IMeshLoader*>(new CSTLMeshFileLoader()); });
}

} // namespace
} // namespace ulx::scene::test
