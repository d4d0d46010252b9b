// The OBJ loader with its MTL reading and the OBJ writer: corners, fans,
// sharing, groups, the MTL keywords and texture options, the 16-bit split,
// the minetest models beside assimp, and written files read back.

#include "scene/loaders/COBJMeshFileLoader.h"
#include "scene/loaders/COBJMeshWriter.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "scene/CSceneManager.h"
#include "scene/SceneVideoHooks.h"

#include "AssimpProbe.h"
#include "LoaderTestSupport.h"
#include "MeshWriterTestSupport.h"
#include "support/InMemoryFileSystem.h"
#include "support/LimitedWriteFile.h"
#include "support/MeshInvariants.h"
#include "support/RecordingLogger.h"
#include "support/RecordingNullDriver.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ulx::scene::test {
namespace {

using video::S3DVertex;

// The loader tests feed OBJ and MTL text from an in-memory file system and look at the buffers
// that come out, with a recording driver to show textures and normal maps. Loaded meshes are kept
// until the fixture is torn down, where each is checked for broken invariants and then released.
// The writer tests further down use a real folder instead, compare the written text, and send it
// back through the loader to show that the two conversions undo each other.
class ObjMeshTest : public ::testing::Test
{
protected:
    ObjMeshTest() : files(new ulx::test::InMemoryFileSystem())
    {
        files->addFile("wall.bmp", smallBmp());
        // Normals and tangent copies come from the driver's manipulator.
        installMeshManipulatorCreator();
        // The driver needs the files, and the manager and loader need what was made before them,
        // so the objects are created in this order and released in the reverse one.
        driver = new ulx::test::RecordingNullDriver(files, core::size2du(64, 64));
        manager = new CSceneManager(driver, files, nullptr);
        loader = new COBJMeshFileLoader(manager, files);
    }
    ~ObjMeshTest() override
    {
        // Each test that loads a mesh through load() also gets this check, even when it looks at
        // just one value. The text after EXPECT_TRUE is evaluated on failure alone, so front() is
        // not called on an empty list.
        for (IAnimatedMesh* mesh : held) {
            const std::vector<std::string> problems = ulx::test::meshInvariantViolations(mesh, 1);
            EXPECT_TRUE(problems.empty()) << problems.front();
            mesh->releaseReference();
        }
        loader->releaseReference();
        manager->releaseReference();
        driver->releaseReference();
        files->releaseReference();
    }

    // The fixture keeps the reference, so a test must not release the mesh itself. A refused file
    // gives null and is not kept.
    IAnimatedMesh* load(const std::string& text, const char* name = "model.obj")
    {
        IAnimatedMesh* mesh = loadBytes(*loader, std::vector<u8>(text.begin(), text.end()), name);
        if (mesh)
            held.push_back(mesh);
        return mesh;
    }
    // Null stands for a failed load as well as for any number of buffers other than one, so
    // callers test the pointer before they use it.
    IMeshBuffer* only(const std::string& text)
    {
        IAnimatedMesh* mesh = load(text);
        if (!mesh || mesh->meshForFrame(0)->meshBufferCount() != 1)
            return nullptr;
        return mesh->meshForFrame(0)->meshBuffer(0);
    }
    static std::vector<u16> indicesOf(const IMeshBuffer* b)
    {
        return std::vector<u16>(b->indices(), b->indices() + b->indexCount());
    }
    // The material of a one-triangle file that uses `mtl` as "m.mtl".
    video::SMaterial materialOf(const std::string& mtl)
    {
        // The same file name is added again on each call, which lets one test go through several
        // materials in turn.
        files->addFile("m.mtl", "newmtl a\n" + mtl + "\n");
        IMeshBuffer* b = only("mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n");
        // A failed load yields a default material, so the caller's comparison fails instead of a
        // null pointer being followed.
        return b ? b->material() : video::SMaterial();
    }

    ulx::test::RecordingLogger logger;
    ulx::test::InMemoryFileSystem* files;
    ulx::test::RecordingNullDriver* driver;
    CSceneManager* manager;
    COBJMeshFileLoader* loader;
    std::vector<IAnimatedMesh*> held;
};

// The corners run anticlockwise and are numbered 1 to 4 in face lines.
const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST_F(ObjMeshTest, CornersFansAndSharing)
{
    // The extension may stand anywhere in the name, but its case matters.
    EXPECT_TRUE(loader->isALoadableFileExtension("a.obj.bak"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.OBJ"));

    // Vertices are stored in the order the corners are read, and just the indices are reversed.
    // Negating x mirrors the shape, and the reversed corners keep its faces turned to the proper
    // side.
    IMeshBuffer* fan = only(square + "f 1 2 3 4\n");
    ASSERT_NE(fan, nullptr);
    // (3, 2, 1) and (4, 3, 1) in the file's numbering; x is negated.
    EXPECT_EQ(indicesOf(fan), (std::vector<u16>{2, 1, 0, 3, 2, 0}));
    EXPECT_TRUE(near(fan->position(1), core::vector3df(-1, 0, 0)));

    // Negative numbers count back from the last position read, so -1 is (3, 0, 0). The reversed
    // face begins with -3, the position at x = 1, which becomes -1. The last line has no line
    // break and must still be read.
    IMeshBuffer* back = only("v 1 0 0\nv 2 0 0\nv 3 0 0\nf -1 -2 -3");
    ASSERT_NE(back, nullptr);
    const u16* i = back->indices();
    EXPECT_TRUE(near(back->position(i[0]), core::vector3df(-1, 0, 0)));
    EXPECT_TRUE(near(back->position(i[2]), core::vector3df(-3, 0, 0)));

    // The empty middle part leaves the texture coordinate at (0, 0). Normal 2 is (1, 0, 0), and
    // its x is negated like that of a position.
    IMeshBuffer* normals = only(square + "vn 0 0 1\nvn 1 0 0\nf 1//2 2//2 3//2\n");
    ASSERT_NE(normals, nullptr);
    EXPECT_TRUE(near(normals->normal(0), core::vector3df(-1, 0, 0)));
    EXPECT_EQ(normals->texCoords(0), core::vector2df(0, 0));
    // Bare corners have no normal: the buffer's normals are recomputed.
    IMeshBuffer* bare = only(square + "f 1 2 3\n");
    ASSERT_NE(bare, nullptr);
    EXPECT_NE(bare->normal(0), core::vector3df(0, 0, 0));

    // Corners 1/1 and 3/1 occur in both faces and become one vertex each, so six corners need four
    // vertices.
    IMeshBuffer* shared = only(square + "vt 0.25 0.5\nf 1/1 2/1 3/1\nf 1/1 3/1 4/1\n");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->vertexCount(), 4u);
    EXPECT_EQ(shared->indexCount(), 6u);
    EXPECT_EQ(shared->texCoords(0), core::vector2df(0.25f, 0.5f));

    // "v" and a tab is no position line: the face then names position 4.
    IAnimatedMesh* tab = load("v\t9 9 9\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 4 1 2");
    // Three positions remain, so the first face is whole and the second, naming position 4, is
    // dropped. The mesh still loads with three indices.
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->meshForFrame(0)->meshBuffer(0)->indexCount(), 3u);
    EXPECT_TRUE(near(tab->meshForFrame(0)->meshBuffer(0)->position(2), core::vector3df(0, 0, 1)));
    EXPECT_TRUE(logger.has("OBJ loader: faces naming a vertex, texture coordinate or normal not read before them "
                           "are skipped: model.obj",
                           ELL_WARNING));

    // A face of 66 corners must come through uncut: a fan of n corners has n - 2 triangles, here
    // 64.
    std::string big;
    for (int k = 0; k < 66; ++k)
        big += "v " + std::to_string(k) + " " + std::to_string(k * k % 7) + " 0\n";
    big += "f";
    for (int k = 1; k <= 66; ++k)
        big += " " + std::to_string(k);
    IMeshBuffer* wide = only(big);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->indexCount(), 64u * 3);

    // Without a single usable face there is no mesh: empty text, positions alone, and a face whose
    // positions do not exist.
    EXPECT_EQ(load(""), nullptr);
    EXPECT_EQ(load(square), nullptr);
    EXPECT_EQ(load("f 1 2 3\n"), nullptr);
}

TEST_F(ObjMeshTest, OneMaterialInTwoGroupsGivesTwoBuffersUnlessGroupsAreIgnored)
{
    files->addFile("m.mtl", "newmtl red\nKd 1 0 0\n");
    const std::string text = "mtllib m.mtl\n" + square + "g a\nusemtl red\nf 1 2 3\ng b\nusemtl red\nf 1 3 4\n";
    IAnimatedMesh* grouped = load(text);
    ASSERT_NE(grouped, nullptr);
    // The same material is chosen again in group b, and the group still keeps its triangles apart.
    EXPECT_EQ(grouped->meshForFrame(0)->meshBufferCount(), 2u);
    EXPECT_EQ(grouped->meshForFrame(0)->meshBuffer(0)->material().Diffuse, video::SColor(255, 255, 0, 0));
    // The parameter is read at load time, so the same loader now joins both groups: two triangles,
    // six indices, one buffer.
    manager->parameters()->storeBool("OBJ_IgnoreGroups", true);
    IAnimatedMesh* ignored = load(text);
    ASSERT_NE(ignored, nullptr);
    ASSERT_EQ(ignored->meshForFrame(0)->meshBufferCount(), 1u);
    EXPECT_EQ(ignored->meshForFrame(0)->meshBuffer(0)->indexCount(), 6u);
}

TEST_F(ObjMeshTest, MtlKeywordsAndTextureOptions)
{
    // 0.5 * 255 is 127.5 and is cut to 127. Opacity below 1 also switches the material to vertex
    // alpha, while 1.0 leaves it solid.
    video::SMaterial half = materialOf("d 0.5");
    EXPECT_EQ(half.Diffuse.alpha(), 127u);
    EXPECT_EQ(half.Type, video::EMT_TRANS_VERTEX_ALPHA);
    video::SMaterial whole = materialOf("d 1.0");
    EXPECT_EQ(whole.Diffuse.alpha(), 255u);
    EXPECT_EQ(whole.Type, video::EMT_SOLID);
    // Shininess is the Ns value times 0.128: 128 becomes 16.384. The writer divides by the same
    // factor.
    EXPECT_NEAR(materialOf("Ns 128").Shininess, 16.384f, 1e-4f);

    // The option and its number must be passed over to reach the file name. The number also
    // counts: 2.0 gives a normal map amplitude of 6, three for each unit.
    video::SMaterial bump = materialOf("bump -bm 2.0 wall.bmp");
    ASSERT_NE(bump.layerTexture(1), nullptr);
    EXPECT_EQ(bump.Type, video::EMT_PARALLAXMAP_SOLID);
    EXPECT_FLOAT_EQ(bump.Param1, 0.035f);
    ASSERT_EQ(driver->normalMaps.size(), 1u);
    EXPECT_EQ(driver->normalMaps[0].texture, bump.layerTexture(1));
    EXPECT_EQ(driver->normalMaps[0].amplitude, 6.0f);

    // The reader has to tell an option's arguments from the file name. Here the options carry two
    // numbers, and -2 starts with the same sign as an option does.
    for (const char* line : {"map_Kd -o 1 1 wall.bmp", "map_Kd -s 1 -2 wall.bmp", "map_Kd wall.bmp"}) {
        SCOPED_TRACE(line);
        const video::SMaterial m = materialOf(line);
        ASSERT_NE(m.layerTexture(0), nullptr);
        EXPECT_EQ(m.layerTexture(0)->name(), core::stringc("wall.bmp"));
    }
    // The option applies to each layer of the material, not just to the one that holds this
    // texture.
    const video::SMaterial clamped = materialOf("map_Kd -clamp on wall.bmp");
    for (const video::SMaterialLayer& layer : clamped.Layers)
        EXPECT_EQ(layer.TextureWrap, video::ETW_CLAMP);
}

TEST_F(ObjMeshTest, LargeMaterialsSplitAndParallaxBuffersStayIndexable)
{
    // 70,000 distinct corners: past 16-bit indices, into a second buffer.
    std::string text;
    for (int k = 0; k < 70002; ++k)
        text += "v " + std::to_string(k) + " " + std::to_string(k % 3) + " 0\n";
    // Triangles step by three, so no corner is used twice and nothing can be shared.
    for (int k = 1; k + 2 <= 70002; k += 3)
        text += "f " + std::to_string(k) + " " + std::to_string(k + 1) + " " + std::to_string(k + 2) + "\n";
    IAnimatedMesh* large = load(text);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->meshForFrame(0)->meshBufferCount(), 2u);

    // 30,000 triangles under a bump-mapped (parallax) material.
    files->addFile("m.mtl", "newmtl p\nbump wall.bmp\n");
    std::string parallax = "mtllib m.mtl\nusemtl p\n";
    for (int k = 0; k < 30002; ++k)
        parallax += "v " + std::to_string(k % 200) + " " + std::to_string(k / 200) + " " + std::to_string(k % 7) + "\n";
    // Neighbouring triangles share positions here, so 30,002 vertices would fit one buffer. With
    // three vertices of its own for each triangle the count would be 90,000, which needs a second.
    for (int k = 1; k <= 30000; ++k)
        parallax += "f " + std::to_string(k) + " " + std::to_string(k + 1) + " " + std::to_string(k + 2) + "\n";
    IAnimatedMesh* tangents = load(parallax);
    ASSERT_NE(tangents, nullptr);
    IMesh* frame = tangents->meshForFrame(0);
    ASSERT_EQ(frame->meshBufferCount(), 2u);
    // The split must lose and repeat nothing, so the triangles of both buffers are added up.
    u32 triangles = 0;
    for (u32 i = 0; i < frame->meshBufferCount(); ++i) {
        EXPECT_EQ(frame->meshBuffer(i)->vertexType(), video::EVT_TANGENTS);
        triangles += frame->meshBuffer(i)->indexCount() / 3;
    }
    EXPECT_EQ(triangles, 30000u);
    // The teardown checks every index against its buffer's vertices.
}

TEST_F(ObjMeshTest, MinetestModelsAgreeWithAssimp)
{
    const std::filesystem::path games = "/usr/share/games/minetest/games";
    // The models come from an installed package, so a machine without it skips the test instead of
    // failing.
    if (!std::filesystem::exists(games))
        GTEST_SKIP() << "minetest-data is not installed (" << games << ")";
    const char* models[] = {
        "minetest_game/mods/default/models/torch_floor.obj",   "minetest_game/mods/default/models/torch_wall.obj",
        "minetest_game/mods/default/models/torch_ceiling.obj", "minetest_game/mods/default/models/chest_open.obj",
        "minetest_game/mods/boats/models/boats_boat.obj",      "minetest_game/mods/doors/models/doors_fencegate_open.obj",
        "devtest/mods/testnodes/models/testnodes_pyramid.obj", "devtest/mods/testformspec/models/testformspec_chest.obj",
    };
    for (const char* model : models) {
        SCOPED_TRACE(model);
        const std::filesystem::path path = games / model;
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The temporary path made by filename() lives until the call ends, so the name is valid
        // for as long as load() needs it.
        IAnimatedMesh* mesh = load(text, path.filename().c_str());
        ASSERT_NE(mesh, nullptr);
        u32 triangles = 0;
        for (u32 i = 0; i < mesh->meshForFrame(0)->meshBufferCount(); ++i)
            triangles += mesh->meshForFrame(0)->meshBuffer(i)->indexCount() / 3;
        EXPECT_GT(triangles, 0u);
        // Without the probe, the test still shows that each model loads and has triangles.
        if (probeBuilt()) {
            const ProbeResult assimp = probeFile(path, true);
            ASSERT_TRUE(assimp.loaded) << assimp.error;
            EXPECT_EQ(triangles, assimp.triangles);
        }
    }
}

// The writer goes through a real file system: it opens the MTL file beside
// the OBJ file by name.
class ObjWriterTest : public ::testing::Test
{
protected:
    // Members are initialised in the order of their declaration, so disk has to stay declared
    // before driver, which is built from it.
    ObjWriterTest() : disk(io::createFileSystem()), driver(video::makeNullDriver(disk, core::size2du(64, 64)))
    {
        manager = new CSceneManager(driver, disk, nullptr);
        writer = new COBJMeshWriter(manager, disk);
        folder = ulx::test::scratchFolder();
    }
    ~ObjWriterTest() override
    {
        writer->releaseReference();
        manager->releaseReference();
        driver->releaseReference();
        disk->releaseReference();
    }
    // Binary mode keeps line ends as they were written, which the comparisons with line breaks
    // depend on. A file that cannot be opened reads as empty text.
    std::string read(const std::string& name)
    {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool write(IMesh* mesh, const std::string& name = "out.obj")
    {
        io::IWriteFile* file = disk->createWriteFile((folder / name).c_str(), false);
        const bool ok = writer->writeMesh(file, mesh, 0);
        // The file is released before the result goes back, so that the text is complete on disk
        // when a test reads it.
        file->releaseReference();
        return ok;
    }

    ulx::test::RecordingLogger logger;
    io::IFileSystem* disk;
    video::IVideoDriver* driver;
    CSceneManager* manager;
    COBJMeshWriter* writer;
    std::filesystem::path folder;
};

TEST_F(ObjWriterTest, LinesMaterialsAndIndexBase)
{
    auto* first = new CMeshBuffer<S3DVertex>();
    first->Vertices.append(S3DVertex(core::vector3df(1, 2, 3), core::vector3df(0, 0, 1), video::SColor(0),
                                     core::vector2df(0.25f, 0.75f)));
    first->Vertices.append(S3DVertex(core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), video::SColor(0),
                                     core::vector2df(0, 0)));
    first->Vertices.append(S3DVertex(core::vector3df(1, 0, 0), core::vector3df(0, 0, 1), video::SColor(0),
                                     core::vector2df(1, 0)));
    // The fourth index starts a triangle that is never finished. It must yield no face line, as
    // the text expected below shows.
    for (u16 i : {0, 1, 2, 0})
        first->Indices.append(i);
    first->Material.Shininess = 16.384f;
    auto* empty = new CMeshBuffer<S3DVertex>();
    auto* third = generatedBuffer<S3DVertex>(3, 1);
    // An equal material in another buffer must reuse the name mat0 and not add a second entry to
    // the MTL file.
    third->Material = first->Material;
    SMesh* mesh = meshOf({first, empty, third});
    ASSERT_TRUE(write(mesh));
    const std::string obj = read("out.obj");
    // The MTL file takes its name from the OBJ file and is named without its folder. The x of the
    // position is negated, as the loader does on the way in.
    EXPECT_EQ(obj.rfind("# exported by Quindlebox\nmtllib out.mtl\n\ng grp1\nv -1.000000 2.000000 3.000000\n", 0), 0u);
    // The second texture coordinate is written with its sign changed, not as 1 - v.
    EXPECT_NE(obj.find("vt 0.250000 -0.750000\n"), std::string::npos);
    EXPECT_NE(obj.find("vn -0.000000 0.000000 1.000000\n"), std::string::npos);
    // One number serves for position, texture coordinate and normal, since the writer puts out all
    // three for each vertex.
    EXPECT_NE(obj.find("usemtl mat0\nf 3/3/3 2/2/2 1/1/1 \n\n"), std::string::npos);
    // The empty buffer leaves a gap; the third starts after the first's 3.
    EXPECT_EQ(obj.find("g grp2"), std::string::npos);
    EXPECT_NE(obj.find("g grp3\n"), std::string::npos);
    // Numbers in the file start at 1 and the first buffer used three, so index i of this buffer is
    // written as i + 4. The reversed order puts t[2] first.
    const u16* t = mesh->meshBuffer(2)->indices();
    EXPECT_NE(obj.find("usemtl mat0\nf " + std::to_string(t[2] + 4) + "/"), std::string::npos);
    const std::string mtl = read("out.mtl");
    EXPECT_NE(mtl.find("newmtl mat0\n"), std::string::npos);
    EXPECT_EQ(mtl.find("newmtl mat1"), std::string::npos);
    EXPECT_NE(mtl.find("Ns 128.000000\n"), std::string::npos);

    // Back through the loader: positions, normals, and v as 1 + v.
    auto* objLoader = new COBJMeshFileLoader(manager, disk);
    io::IReadFile* file = disk->createReadFile((folder / "out.obj").c_str());
    IAnimatedMesh* back = objLoader->createMesh(file);
    // The file and the loader are let go before the mesh is looked at, so the mesh has to stand on
    // its own.
    file->releaseReference();
    objLoader->releaseReference();
    ASSERT_NE(back, nullptr);
    const IMeshBuffer* b = back->meshForFrame(0)->meshBuffer(0);
    ASSERT_EQ(b->indexCount(), 3u);
    // The writer's reversed corners and the loader's reversed fan restore
    // the buffer's order.
    const u32 v0 = b->indices()[0];
    // x has been negated twice, once by the writer and once by the loader, and is back at 1.
    EXPECT_TRUE(near(b->position(v0), core::vector3df(1, 2, 3)));
    EXPECT_TRUE(near(b->normal(v0), core::vector3df(0, 0, 1)));
    // 0.75 was written as -0.75, and the loader takes 1 - v, so it comes back as 1.75. A
    // whole-number shift shows the same spot of a repeating texture.
    EXPECT_TRUE(near(core::vector3df(b->texCoords(v0).X, b->texCoords(v0).Y, 0), core::vector3df(0.25f, 1.75f, 0)));
    EXPECT_NEAR(b->material().Shininess, 16.384f, 1e-4f);
    back->releaseReference();
    if (probeBuilt()) {
        const ProbeResult assimp = probeFile(folder / "out.obj", true);
        ASSERT_TRUE(assimp.loaded) << assimp.error;
        // One triangle comes from the first buffer and one from the third. The unfinished one adds
        // none.
        EXPECT_EQ(assimp.triangles, 2u);
        ASSERT_FALSE(assimp.parts.empty());
        bool found = false;
        // The probe reports positions as they stand in the file, with x still negated.
        for (const auto& v : assimp.parts[0].vertices)
            found = found || near(core::vector3df(v[0], v[1], v[2]), core::vector3df(-1, 2, 3), 1e-6f);
        EXPECT_TRUE(found);
    }
    mesh->releaseReference();
}

TEST_F(ObjWriterTest, SoundWritingCases)
{
    SMesh* mesh = meshOf({generatedBuffer<S3DVertex>(5, 3)});
    // A complete write in memory gives the exact size from which the limits below are taken. The
    // path lies in the scratch folder because the MTL file is still opened on disk beside it.
    auto* full = new ulx::test::InMemoryWriteFile((folder / "full.obj").string());
    ASSERT_TRUE(writer->writeMesh(full, mesh, 0));
    const size_t size = full->bytes.size();
    full->releaseReference();
    // The write must fail when nothing fits, when it stops halfway and when just the last byte is
    // lost, so the result of the final write counts too.
    for (size_t limit : {size_t(0), size / 2, size - 1}) {
        auto* file = new ulx::test::LimitedWriteFile(limit, (folder / "limited.obj").string());
        EXPECT_FALSE(writer->writeMesh(file, mesh, 0)) << limit;
        file->releaseReference();
    }
    mesh->releaseReference();

    // A buffer with 32-bit indices must give the same face line as one with 16-bit indices.
    // Reading its indices at the wrong width would mix up the three corner numbers.
    auto* wide = new Index32Buffer();
    for (u32 i = 0; i < 3; ++i)
        wide->Vertices.append(vertexOf<S3DVertex>(i));
    for (u32 index : {0u, 1u, 2u})
        wide->Indices32.append(index);
    SMesh* wideMesh = meshOf({wide});
    ASSERT_TRUE(write(wideMesh, "wide.obj"));
    EXPECT_NE(read("wide.obj").find("f 3/3/3 2/2/2 1/1/1 \n"), std::string::npos);
    wideMesh->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
