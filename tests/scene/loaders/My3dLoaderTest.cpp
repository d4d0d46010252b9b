// The MY3D loader: its blocks and messages, texture items and light-map
// detection, light maps stored in the file (raw, run-length, run list) and
// their program-wide names, buffer reuse within the driver's primitive
// limit and 16-bit indices, the material rules with two-sided faces, and
// counts and indices the file cannot hold.

#include "scene/loaders/CMY3DMeshFileLoader.h"

#include "foundation/io/IAttributes.h"

#include "LevelFileBuilders.h"
#include "LevelWorld.h"

#include <gtest/gtest.h>

#include <functional>

namespace ulx::scene::test {
namespace {

namespace my3d = ulx::test::my3d;

// Each test builds a my3d::File in memory, turns it into bytes with my3d::write and loads it as
// models/room.my3d, so that plain texture names are looked up beside it. Checks then read the mesh
// buffers, the driver's records of textures and the logger's lines. Driver flags, scene parameters
// and logged lines live in the shared world and carry over from one load to the next within a
// test, so the order of loads and checks matters. Failure tests change one field or byte of a file
// that otherwise loads and expect a null mesh with a given message.
class My3dLoaderTest : public ::testing::Test
{
protected:
    My3dLoaderTest()
    {
        // b.bmp is placed in two folders, so the name of a loaded texture tells which folder was
        // used. Light maps sit in a Lightmaps folder beside the model, and LightingMap.bmp itself
        // is absent, which the missing light map case depends on.
        for (const char* name : {"models/wall.bmp", "models/a.bmp", "models/b.bmp", "shared/b.bmp",
                                 "models/Lightmaps/wall_lm.bmp", "models/Lightmaps/roomLightingMap.bmp"})
            world.files->addFile(name, levelBmp());
        loader = new CMY3DMeshFileLoader(world.manager, world.files);
    }
    // The body runs before the members are destroyed, so the loader lets go while the manager and
    // files in world still exist.
    ~My3dLoaderTest() override { loader->releaseReference(); }

    // Gives null when the loader refuses the file. The tests use the returned mesh without
    // releasing it.
    IAnimatedMesh* load(const my3d::File& f) { return world.load(*loader, my3d::write(f), "models/room.my3d"); }

    // One triangle under material index 0, which is also the index the single material entry keeps
    // by default. A test that adds a second material has to set that one's Index itself.
    static my3d::File oneMaterial(std::vector<my3d::Texture> textures, const std::string& name = "material")
    {
        my3d::File f;
        my3d::Material m;
        m.Name = name;
        m.Textures = std::move(textures);
        f.Materials = {m};
        f.Meshes = {my3d::triangles(0, 1)};
        return f;
    }
    static my3d::Texture named(const std::string& name)
    {
        my3d::Texture t;
        t.Name = name;
        return t;
    }
    // The default 2 by 2 size fits 12 bytes of data at 24 bits a pixel (2 * 2 * 3) or 8 bytes at
    // 16 bits. Nothing here ties the size to the data, so a test can make the two disagree.
    static my3d::Texture embedded(u32 mode, u32 format, std::vector<u8> data, u32 width = 2, u32 height = 2)
    {
        my3d::Texture t;
        t.Embedded = true;
        t.Mode = mode;
        t.Format = format;
        t.Width = width;
        t.Height = height;
        t.Data = std::move(data);
        return t;
    }
    bool failedWith(const my3d::File& f, const std::string& message)
    {
        // The log is emptied first, so a message left by an earlier load cannot satisfy the check.
        world.logger.lines.clear();
        world.logger.levels.clear();
        return load(f) == nullptr && world.logger.has(message, ELL_ERROR);
    }

    LevelWorld world;
    CMY3DMeshFileLoader* loader;
};

TEST_F(My3dLoaderTest, FacesBecomeCornersCBAWithTheirChannels)
{
    // The extension counts anywhere in the name, not just at its end.
    EXPECT_TRUE(loader->isALoadableFileExtension("room.my3d.bak"));
    EXPECT_FALSE(loader->isALoadableFileExtension("room.my3"));
    my3d::File f;
    // Material index 7 has no entry in this file, so the mesh falls back to the default look
    // checked further down.
    f.Meshes = {my3d::triangles(7, 2)};
    IAnimatedMesh* mesh = load(f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshType(), EAMT_UNKNOWN);
    ASSERT_EQ(mesh->meshBufferCount(), 1u);
    const IMeshBuffer* b = mesh->meshBuffer(0);
    // Two faces give 2 * 3 = 6 vertices: corners are not shared between faces, and the indices
    // simply count up.
    ASSERT_EQ(b->vertexCount(), 6u);
    EXPECT_EQ(LevelWorld::indicesOf(b), (std::vector<u16>{0, 1, 2, 3, 4, 5}));
    // Corner C first.
    EXPECT_EQ(b->position(0), core::vector3df(0, 1, 0));
    // Vertex 2 is corner A of the first face. Vertex 3 is corner C of the second face, which lies
    // one unit further along x.
    EXPECT_EQ(b->position(2), core::vector3df(0, 0, 0));
    EXPECT_EQ(b->position(3), core::vector3df(1, 1, 0));
    // In the order C, B, A, vertex 1 is corner B. The two channels give it different coordinates,
    // so swapped channels would show.
    const auto& c = LevelWorld::vertexAt(b, 1);
    EXPECT_EQ(c.texCoords, core::vector2df(1, 0));
    EXPECT_EQ(c.texCoords2, core::vector2df(1, 1));
    EXPECT_EQ(c.normal, core::vector3df(0, 0, 1));
    // Without a material entry: white, solid, lit.
    EXPECT_EQ(c.color, video::SColor(0xFFFFFFFFu));
    EXPECT_EQ(b->material().Type, video::EMT_SOLID);
    EXPECT_TRUE(b->material().Lighting);

    // Without channels the coordinates are (0, 0).
    f.Meshes = {my3d::triangles(0, 1, 0)};
    IAnimatedMesh* bare = load(f);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(LevelWorld::vertexAt(bare->meshBuffer(0), 1).texCoords, core::vector2df(0, 0));
    EXPECT_FALSE(world.logger.has("Loading finished, but can not find MY3D_FILE_END_ID token.", ELL_WARNING));
    // A missing end mark costs a warning and not the mesh. The log is not cleared in this test, so
    // the check that the warning is absent has to come before this load.
    f.End = false;
    EXPECT_NE(load(f), nullptr);
    EXPECT_TRUE(world.logger.has("Loading finished, but can not find MY3D_FILE_END_ID token.", ELL_WARNING));
}

TEST_F(My3dLoaderTest, TextureItemsChooseTheMaterialType)
{
    // Mip maps are switched on so that the test can see them switched off for the light map alone
    // and the flag put back afterwards.
    world.driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, true);
    // The _lm ending marks the second texture as a light map, which is then found in the Lightmaps
    // folder and goes to layer 1.
    IAnimatedMesh* lit = load(oneMaterial({named("wall.bmp"), named("wall_lm.bmp")}));
    ASSERT_NE(lit, nullptr);
    const IMeshBuffer* b = lit->meshBuffer(0);
    EXPECT_EQ(b->material().Type, video::EMT_LIGHTMAP_M2);
    EXPECT_FALSE(b->material().Lighting);
    EXPECT_EQ(LevelWorld::layerName(b, 0), "models/wall.bmp");
    // Texture names come back in lower case, while the driver's records below keep the case in
    // which the file was asked for.
    EXPECT_EQ(LevelWorld::layerName(b, 1), "models/lightmaps/wall_lm.bmp");
    EXPECT_FALSE(world.driver->mipMapsAtCreation.at("models/Lightmaps/wall_lm.bmp"));
    EXPECT_TRUE(world.driver->mipMapsAtCreation.at("models/wall.bmp"));
    EXPECT_TRUE(world.driver->textureFlag(video::ETCF_CREATE_MIP_MAPS));

    IAnimatedMesh* named11 = load(oneMaterial({named("LightingMap.bmp"), named("a.bmp")}));
    ASSERT_NE(named11, nullptr);
    // "LightingMap" before the dot is a light map, and a texture after a
    // light map is not loaded; with the light map missing from disk the
    // material ends solid.
    EXPECT_EQ(LevelWorld::layerName(named11->meshBuffer(0), 0), "");
    EXPECT_EQ(named11->meshBuffer(0)->material().Type, video::EMT_SOLID);
    EXPECT_TRUE(world.logger.has("Could not open file of texture: models/Lightmaps/LightingMap.bmp", ELL_WARNING));
    // Text in front of LightingMap does not hide it: this name still counts as a light map and
    // takes layer 1.
    IAnimatedMesh* room = load(oneMaterial({named("a.bmp"), named("roomLightingMap.bmp")}));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(LevelWorld::layerName(room->meshBuffer(0), 1), "models/lightmaps/roomlightingmap.bmp");

    // A second plain texture: reflection, the second texture (from the
    // base folder) in layer 0.
    world.manager->parameters()->storeString("MY3D_TexturePath", "shared/");
    // b.bmp exists in both folders, so shared/b.bmp shows that the parameter's folder wins for it.
    // a.bmp exists in models alone and is still found. The parameter stays set for the loads
    // below.
    IAnimatedMesh* reflection = load(oneMaterial({named("a.bmp"), named("b.bmp")}));
    ASSERT_NE(reflection, nullptr);
    const IMeshBuffer* r = reflection->meshBuffer(0);
    EXPECT_EQ(r->material().Type, video::EMT_REFLECTION_2LAYER);
    EXPECT_TRUE(r->material().Lighting);
    EXPECT_EQ(LevelWorld::layerName(r, 0), "shared/b.bmp");
    EXPECT_EQ(LevelWorld::layerName(r, 1), "models/a.bmp");
    // The colour packed from the header's low bytes.
    EXPECT_EQ(r->material().Diffuse, video::SColor(255, 200, 100, 50));
    EXPECT_EQ(LevelWorld::vertexAt(r, 0).color, video::SColor(255, 200, 100, 50));

    // Transparency: vertex alpha, the colour faded towards nothing.
    my3d::File clear = oneMaterial({named("a.bmp")});
    // The 0.75 used in the expected colour is 1 - 0.25, the part left over by the transparency.
    clear.Materials[0].Transparency = 0.25f;
    IAnimatedMesh* faded = load(clear);
    ASSERT_NE(faded, nullptr);
    EXPECT_EQ(faded->meshBuffer(0)->material().Type, video::EMT_TRANS_VERTEX_ALPHA);
    EXPECT_EQ(LevelWorld::vertexAt(faded->meshBuffer(0), 0).color,
              video::SColor(255, 200, 100, 50).getInterpolated(video::SColor(0u), 0.75f));
    // The material's name picks the sphere map here, since the texture is the same one as in the
    // transparent case.
    IAnimatedMesh* sphere = load(oneMaterial({named("a.bmp")}, "SphereMap-chrome"));
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->meshBuffer(0)->material().Type, video::EMT_SPHERE_MAP);
}

TEST_F(My3dLoaderTest, AlphaChannelMaterialsGetTwoSidedFaces)
{
    // The single face is stored twice, first as C, B, A and then as A, B, C with the normal turned
    // round, which makes six vertices.
    IAnimatedMesh* mesh = load(oneMaterial({named("a.bmp")}, "AlphaChannel-leaves"));
    ASSERT_NE(mesh, nullptr);
    const IMeshBuffer* b = mesh->meshBuffer(0);
    EXPECT_EQ(b->material().Type, video::EMT_TRANS_ALPHACH);
    // Culling stays on: seen from behind, the reversed copy is the one that is drawn.
    EXPECT_TRUE(b->material().BackfaceCulling);
    ASSERT_EQ(b->vertexCount(), 6u);
    EXPECT_EQ(b->position(0), core::vector3df(0, 1, 0));
    EXPECT_EQ(b->position(3), core::vector3df(0, 0, 0));
    EXPECT_EQ(b->position(5), core::vector3df(0, 1, 0));
    EXPECT_EQ(b->normal(0), core::vector3df(0, 0, 1));
    EXPECT_EQ(b->normal(4), core::vector3df(0, 0, -1));
}

TEST_F(My3dLoaderTest, MeshesShareABufferWithinTheDriversLimit)
{
    my3d::File f = oneMaterial({named("a.bmp")});
    // All three meshes name the same material, so their 2 + 2 + 1 faces come to 15 vertices in one
    // buffer.
    f.Meshes = {my3d::triangles(0, 2), my3d::triangles(0, 2), my3d::triangles(0, 1)};
    IAnimatedMesh* shared = load(f);
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->meshBufferCount(), 1u);
    EXPECT_EQ(shared->meshBuffer(0)->vertexCount(), 15u);

    // 6 + 6 passes a limit of 10: the second mesh opens a buffer and the
    // third (3 vertices) joins the first, the first entry of its material.
    world.driver->primitiveLimit = 10;
    IAnimatedMesh* split = load(f);
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(split->meshBufferCount(), 2u);
    // 6 + 3 = 9 stays within 10, so the first buffer can still grow after a second one was opened
    // for its material.
    EXPECT_EQ(split->meshBuffer(0)->vertexCount(), 9u);
    EXPECT_EQ(split->meshBuffer(1)->vertexCount(), 6u);
}

// Indices are 16 bits: a mesh that would push its buffer past 65,536
// vertices opens another, and one that alone needs more is left out.
TEST_F(My3dLoaderTest, BuffersStayWithinSixteenBitIndices)
{
    my3d::File f;
    // The first mesh has 60,000 vertices. The second would bring that to 66,000, past 65,536, so
    // it opens a buffer of 6,000. The third needs 21,846 * 3 = 65,538 on its own and is dropped.
    // The last adds three vertices to the first buffer, giving 60,003, which also shows that
    // loading goes on after a dropped mesh.
    f.Meshes = {my3d::triangles(0, 20000, 0), my3d::triangles(0, 2000, 0), my3d::triangles(0, 21846, 0),
                my3d::triangles(0, 1, 0)};
    IAnimatedMesh* mesh = load(f);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 2u);
    EXPECT_EQ(mesh->meshBuffer(0)->vertexCount(), 60003u);
    EXPECT_EQ(mesh->meshBuffer(1)->vertexCount(), 6000u);
    EXPECT_TRUE(world.logger.has("MY3D loader: a mesh with more vertices than 16-bit indices reach is left out",
                                 ELL_WARNING));
}

TEST_F(My3dLoaderTest, LightMapsStoredInTheFileAreNamedAcrossTheProgramRun)
{
    // Twelve bytes are exactly a 2 by 2 image of three bytes a pixel.
    const std::vector<u8> pixels24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<u8> runs;
    // A run list is a series of 32-bit counts, each followed by one 16-bit colour. Three pixels of
    // one colour and one of another fill the four pixels of the image.
    for (u32 k : {3u, 1u}) {
        ulx::test::LittleEndianWriter w;
        w.put32(k).put16(k == 3 ? 0x801F : 0x7C00);
        runs.insert(runs.end(), w.bytes.begin(), w.bytes.end());
    }
    // The first material pairs a texture from disk with an image stored raw. The second holds two
    // stored images and no file, so three light map names are used up in this load.
    my3d::File f = oneMaterial({named("wall.bmp"), embedded(my3d::raw, my3d::bits24, pixels24)});
    f.Materials.push_back(f.Materials[0]);
    f.Materials[1].Index = 1;
    // The run-length image packs the same bytes as the raw one, so both must unpack to equal
    // pixels.
    f.Materials[1].Textures = {embedded(my3d::runLength, my3d::bits24, my3d::runLengthOf(pixels24)),
                               embedded(my3d::runList, my3d::bits16, runs)};
    f.Meshes.push_back(my3d::triangles(1, 1));
    world.driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, true);
    IAnimatedMesh* mesh = load(f);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 2u);
    const std::string first = LevelWorld::layerName(mesh->meshBuffer(0), 1);
    // The prefix is 14 characters long and the number follows it. The test reads that number
    // instead of expecting a fixed one, because loads in earlier tests may already have moved the
    // counter.
    ASSERT_EQ(first.rfind("my3d.lightmap.", 0), 0u) << first;
    const s32 n = std::stoi(first.substr(14));
    // The second material's two images: the later one is its light map.
    EXPECT_EQ(LevelWorld::layerName(mesh->meshBuffer(1), 1), "my3d.lightmap." + std::to_string(n + 2));
    EXPECT_EQ(mesh->meshBuffer(0)->material().Type, video::EMT_LIGHTMAP_M2);

    const auto& raw = world.driver->pictures.at("My3D.Lightmap." + std::to_string(n));
    const auto& packed = world.driver->pictures.at("My3D.Lightmap." + std::to_string(n + 1));
    EXPECT_EQ(raw.format, video::ECF_R8G8B8);
    EXPECT_EQ(raw.pixels, packed.pixels);
    // The run of three covers (0, 0) and (0, 1), and the last pixel, (1, 1), has the other colour.
    const auto& list = world.driver->pictures.at("My3D.Lightmap." + std::to_string(n + 2));
    EXPECT_EQ(list.format, video::ECF_A1R5G5B5);
    EXPECT_EQ(list.at(0, 0), list.at(0, 1));
    EXPECT_NE(list.at(0, 0), list.at(1, 1));
    EXPECT_FALSE(world.driver->mipMapsAtCreation.at("My3D.Lightmap." + std::to_string(n + 2)));
    EXPECT_TRUE(world.driver->textureFlag(video::ETCF_CREATE_MIP_MAPS));

    // The counter runs on in the next file.
    IAnimatedMesh* next = load(oneMaterial({embedded(my3d::raw, my3d::bits24, pixels24)}));
    // This material has no plain texture, yet its light map still goes to layer 1, with layer 0
    // left to its own devices.
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(LevelWorld::layerName(next->meshBuffer(0), 1), "my3d.lightmap." + std::to_string(n + 3));
}

TEST_F(My3dLoaderTest, EmbeddedImageFailuresHaveTheirMessages)
{
    const std::vector<u8> pixels24(12, 7);
    std::vector<u8> longRun = my3d::runLengthOf(pixels24);
    longRun.insert(longRun.end() - 0, {0xFF, 9}); // 128 more bytes than the image holds
    // Two bytes were appended above, and this byte goes up by the same two.
    longRun[2] += 2;
    // Nine bytes unpack where the 2 by 2 image needs twelve.
    std::vector<u8> shortRun = my3d::runLengthOf(std::vector<u8>(9, 7));
    auto runs = [](std::vector<std::pair<u32, u16>> list) {
        ulx::test::LittleEndianWriter w;
        for (auto [k, v] : list)
            w.put32(k).put16(v);
        return w.bytes;
    };
    my3d::Texture noId = embedded(my3d::raw, my3d::bits24, pixels24);
    noId.DataId = 0x2500;
    // The first byte belongs to the run-length id, so clearing it spoils the id and leaves the
    // packed data as it was.
    std::vector<u8> noRleId = my3d::runLengthOf(pixels24);
    noRleId[0] = 0;
    struct Case
    {
        const char* what;
        my3d::Texture texture;
        std::string message;
    };
    // The images are 2 by 2 unless a size is given. The run lists cover 3 + 2 = 5 and 3 pixels
    // where 4 are needed, so both too many and too few are errors. The raw image of 100 by 100
    // asks for 30,000 bytes and has 12. In the last case 0x10000 * 0x10000 is 2 to the power 32,
    // which would wrap to 0 in 32 bits, so the size has to be refused before it is used to reserve
    // or read pixels.
    const Case cases[] = {
        {"data id", noId, "Can not find MY3D_TEXDATA_HEADER_ID, loading failed!"},
        {"format", embedded(my3d::raw, 0x5F33325F, pixels24), "Unknown format of image data (My3D.Lightmap."},
        {"mode", embedded(0x41414141, my3d::bits24, pixels24),
         "Unknown method of compression image data, loading failed!"},
        {"run-length id", embedded(my3d::runLength, my3d::bits24, noRleId),
         "Can not find MY3D_TEXDATA_RLE_HEADER_ID, loading failed!"},
        {"run-length overrun", embedded(my3d::runLength, my3d::bits24, longRun),
         "Error extracting data from RLE compression, loading failed!"},
        {"run-length short", embedded(my3d::runLength, my3d::bits24, shortRun),
         "Error extracting data from RLE compression, loading failed!"},
        {"run list past the image", embedded(my3d::runList, my3d::bits16, runs({{3, 1}, {2, 1}})),
         "Image data seems to be corrupted, loading failed!"},
        {"run list short", embedded(my3d::runList, my3d::bits16, runs({{3, 1}})),
         "Image data seems to be corrupted, loading failed!"},
        {"raw past the file", embedded(my3d::raw, my3d::bits24, pixels24, 100, 100),
         "Image data seems to be corrupted, loading failed!"},
        {"too large", embedded(my3d::raw, my3d::bits24, pixels24, 0x10000, 0x10000),
         "MY3D loader: an embedded light map of no or too many pixels, loading failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.logger.lines.clear();
        EXPECT_EQ(load(oneMaterial({c.texture})), nullptr);
        bool found = false;
        // Messages are compared by their beginning, because the one for an unknown format goes on
        // with the running light map number.
        for (const std::string& line : world.logger.lines)
            found = found || line.rfind(c.message, 0) == 0;
        EXPECT_TRUE(found) << c.message;
    }
}

TEST_F(My3dLoaderTest, BlocksOutOfPlaceHaveTheirMessages)
{
    struct Case
    {
        const char* what;
        std::function<void(my3d::File&)> change;
        std::string message;
    };
    // Each change breaks one field of a file that otherwise loads. With MaterialCount at 2 and one
    // material written, the reader meets the mesh list where it expects a second material header.
    // The huge count must be refused by comparing it with the file's size, before anything is
    // reserved for it.
    const Case cases[] = {
        {"magic", [](my3d::File& f) { f.Magic = 0x4D593345; }, "Bad MY3D file header, loading failed!"},
        {"version 2", [](my3d::File& f) { f.Version = 2; }, "Bad MY3D file header, loading failed!"},
        {"scene", [](my3d::File& f) { f.SceneId = 0x1001; }, "Cannot find MY3D_SCENE_HEADER_ID, loading failed!"},
        {"material list", [](my3d::File& f) { f.MaterialListId = 0; }, "Can not find MY3D_MAT_LIST_ID, loading failed!"},
        {"material header", [](my3d::File& f) { f.MaterialCount = 2; },
         "Cannot find MY3D_MAT_HEADER_ID, loading failed!"},
        {"mesh list", [](my3d::File& f) { f.MeshListId = 0x3001; }, "Can not find MY3D_MESH_LIST_ID, loading failed!"},
        {"material count", [](my3d::File& f) { f.MaterialCount = 0x7FFFFFFF; },
         "MY3D loader: a count is larger than the file, loading failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is built anew for each case, so changes do not add up.
        my3d::File f = oneMaterial({named("a.bmp")});
        c.change(f);
        EXPECT_TRUE(failedWith(f, c.message));
    }
    EXPECT_EQ(loader->createMesh(nullptr), nullptr);

    // Ids inside a mesh, patched in the written bytes: the mesh block
    // begins after the material list.
    my3d::File f;
    f.Meshes = {my3d::triangles(0, 1, 2)};
    const std::vector<u8> good = my3d::write(f);
    // The sum is 52 and holds for a file without materials. The offsets below also rely on one
    // triangle and two channels, so a change to the mesh above has to be followed here.
    const size_t mesh = 4 + 2 + 2 + 40 + 2 + 2;
    const size_t verts = mesh + 2 + 264;
    // After the id and a 4-byte count come three vertices of 40 bytes each: 318 + 126 = 444.
    const size_t faces = verts + 2 + 4 + 3 * 40;
    const size_t tverts0 = faces + 2 + 4 + 12;
    // The one face takes 12 bytes, and each of the three texture vertices takes 8. The second
    // channel repeats the same layout.
    const size_t tfaces0 = tverts0 + 2 + 4 + 3 * 8;
    const size_t tverts1 = tfaces0 + 2 + 4 + 12;
    const size_t tfaces1 = tverts1 + 2 + 4 + 3 * 8;
    // A bare offset points at a block's id, and an offset plus 2 points at the count behind that
    // id.
    const std::pair<size_t, std::string> ids[] = {
        {verts, "Can not find MY3D_VERTS_ID, loading failed!"},
        {faces, "Can not find MY3D_FACES_ID, loading failed!"},
        {tverts0, "Can not find MY3D_TVERTS_ID (0texture channel), loading failed!"},
        {tfaces0, "Can not find MY3D_TFACES_ID (0texture channel), loading failed!"},
        {tverts1, "Can not find MY3D_TVERTS_ID (1texture channel), loading failed!"},
        {tfaces1, "Can not find MY3D_TFACES_ID (1texture channel), loading failed!"},
        {verts + 2, "MY3D loader: a count is larger than the file, loading failed!"},
        {faces + 2, "MY3D loader: a count is larger than the file, loading failed!"},
        {tverts0 + 2, "MY3D loader: a count is larger than the file, loading failed!"},
        {tfaces1 + 2, "MY3D loader: a count is larger than the file, loading failed!"},
    };
    for (const auto& [at, message] : ids) {
        SCOPED_TRACE(message);
        std::vector<u8> bytes = good;
        // The second byte of the field is changed. In an id this gives an unknown id; in a count
        // it adds 0x4000, so 3 vertices become 16,387, far more than these few hundred bytes can
        // hold.
        bytes[at + 1] ^= 0x40;
        world.logger.lines.clear();
        world.logger.levels.clear();
        EXPECT_EQ(world.load(*loader, bytes, "models/room.my3d"), nullptr);
        EXPECT_TRUE(world.logger.has(message, ELL_ERROR));
    }
    // A mesh id out of place ends the mesh list without a message.
    std::vector<u8> stop = good;
    stop[mesh + 1] = 0;
    IAnimatedMesh* none = world.load(*loader, stop, "models/room.my3d");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->meshBufferCount(), 0u);
}

TEST_F(My3dLoaderTest, FacesNamingWhatTheirListsDoNotHoldAreSkipped)
{
    my3d::File f;
    my3d::Mesh m = my3d::triangles(0, 4);
    m.Faces[0][1] = 12;              // past the vertices
    m.Channels[0].Faces[1][2] = 3;   // past the texture vertices
    m.Channels[1].Faces.resize(3);   // no texture face for the last face
    f.Meshes = {m};
    IAnimatedMesh* mesh = load(f);
    ASSERT_NE(mesh, nullptr);
    // Of the four faces only the third has every vertex and texture vertex it names: the first
    // asks for vertex 12 of 0 to 11, the second for a texture vertex past its list, and the fourth
    // has no entry in channel 1. What remains starts with corner C at x = 2.
    EXPECT_EQ(mesh->meshBuffer(0)->vertexCount(), 3u);
    EXPECT_EQ(mesh->meshBuffer(0)->position(0), core::vector3df(2, 1, 0));
    EXPECT_TRUE(world.logger.has(
        "MY3D loader: faces naming a vertex or texture vertex outside their lists are skipped", ELL_WARNING));
}

} // namespace
} // namespace ulx::scene::test
