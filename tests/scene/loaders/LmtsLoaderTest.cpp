// The LMTS loader: one buffer per subset with unshared vertices and plane
// normals, the separate base and light-map lists, the reversed-magic twin,
// surplus header and record bytes, its messages, and subsets or counts the
// file cannot hold.

#include "scene/loaders/CLMTSMeshFileLoader.h"

#include "foundation/io/IAttributes.h"

#include "LevelFileBuilders.h"
#include "LevelWorld.h"

#include <gtest/gtest.h>

namespace ulx::scene::test {
namespace {

namespace lmts = ulx::test::lmts;

// Checks what the LMTS loader makes of level files built in memory, from a plain two-subset level
// to tables and records it must refuse. A test usually starts from twoSubsets and changes it; the
// file is then written to bytes and loaded through the world, which holds the mesh and checks its
// invariants when the fixture ends. The loader works over the world's file system, driver and
// parameters, so the constructor fills in the textures and the path before it makes the loader.
// Messages gather in the world's logger for the length of a test unless the test clears them.
class LmtsLoaderTest : public ::testing::Test
{
protected:
    LmtsLoaderTest()
    {
        for (const char* name : {"maps/base.bmp", "maps/light.bmp", "maps/other.bmp"})
            world.files->addFile(name, levelBmp());
        world.manager->parameters()->storeString("LMTS_TexturePath", "maps/");
        loader = new CLMTSMeshFileLoader(world.files, world.driver, world.manager->parameters());
    }
    // This body runs before the world member is destroyed, so the file system, driver and
    // parameters still exist when the loader is released.
    ~LmtsLoaderTest() override { loader->releaseReference(); }

    IAnimatedMesh* load(const lmts::File& file) { return world.load(*loader, lmts::write(file), "level.lmts"); }

    // Base texture 0, light map 1; two subsets of one and two triangles.
    static lmts::File twoSubsets()
    {
        lmts::File f;
        f.Textures = {{"base.bmp", 0}, {"light.bmp", 1}};
        lmts::addTriangle(f, 0);
        lmts::addTriangle(f, 1);
        lmts::addTriangle(f, 2);
        // A subset gives its first triangle, its triangle count, its base texture id and its
        // light-map id: {1, 2, 0, 1} covers triangles 1 and 2.
        f.Subsets = {{0, 1, 0, 1}, {1, 2, 0, 1}};
        return f;
    }

    LevelWorld world;
    CLMTSMeshFileLoader* loader;
};

TEST_F(LmtsLoaderTest, EachSubsetIsABufferOfUnsharedVertices)
{
    // The extension may stand anywhere in the name, so a trailing ".old" does not matter, but it
    // must be complete.
    EXPECT_TRUE(loader->isALoadableFileExtension("x.lmts.old"));
    EXPECT_FALSE(loader->isALoadableFileExtension("x.lmt"));

    IAnimatedMesh* mesh = load(twoSubsets());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshType(), EAMT_LMTS);
    ASSERT_EQ(mesh->meshBufferCount(), 2u);
    const IMeshBuffer* second = mesh->meshBuffer(1);
    EXPECT_EQ(second->vertexType(), video::EVT_2TCOORDS);
    // Two triangles of three corners make six vertices. Vertex 0 is the first corner of triangle 1
    // (Z = 1) and vertex 3 the first of triangle 2 (Z = 2), which shows that the subset's own
    // offset was applied.
    EXPECT_EQ(second->vertexCount(), 6u);
    EXPECT_EQ(LevelWorld::indicesOf(second), (std::vector<u16>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(second->position(0).Z, 1);
    EXPECT_EQ(second->position(3).Z, 2);
    const auto& v = LevelWorld::vertexAt(second, 1);
    EXPECT_TRUE(near(v.normal, core::vector3df(0, 0, 1)));
    EXPECT_EQ(v.texCoords, core::vector2df(1, 0));
    EXPECT_EQ(v.texCoords2, core::vector2df(0.75f, 0.5f));
    EXPECT_EQ(v.color, video::SColor(0xFFFFFFFFu));
    for (u32 i = 0; i < 2; ++i) {
        const IMeshBuffer* b = mesh->meshBuffer(i);
        EXPECT_EQ(b->material().Type, video::EMT_LIGHTMAP);
        EXPECT_FALSE(b->material().Lighting);
        EXPECT_EQ(LevelWorld::layerName(b, 0), "maps/base.bmp");
        EXPECT_EQ(LevelWorld::layerName(b, 1), "maps/light.bmp");
    }
    EXPECT_EQ(mesh->boundingBox().Maximum.Z, 2);
}

TEST_F(LmtsLoaderTest, AFileOfTheOtherByteOrderAndSurplusBytesLoadTheSameMesh)
{
    const lmts::File plain = twoSubsets();
    lmts::File twin = plain;
    twin.Reversed = true;
    lmts::File padded = plain;
    // The sizes stated in the header set the distance between records. A reader that stepped by
    // the size of its own structures would take the surplus bytes for the start of the next
    // record.
    padded.HeaderSize = 32;
    padded.SubsetSize = 16;
    padded.VertexSize = 36;
    for (const lmts::File* other : {&twin, &padded}) {
        IAnimatedMesh* a = load(plain);
        IAnimatedMesh* b = load(*other);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // The counts are asserted before the loops because both meshes are indexed with the bounds
        // of the first.
        ASSERT_EQ(a->meshBufferCount(), b->meshBufferCount());
        for (u32 i = 0; i < a->meshBufferCount(); ++i) {
            ASSERT_EQ(a->meshBuffer(i)->vertexCount(), b->meshBuffer(i)->vertexCount());
            for (u32 k = 0; k < a->meshBuffer(i)->vertexCount(); ++k)
                EXPECT_EQ(LevelWorld::vertexAt(a->meshBuffer(i), k), LevelWorld::vertexAt(b->meshBuffer(i), k));
            EXPECT_EQ(a->meshBuffer(i)->material(), b->meshBuffer(i)->material());
        }
    }
}

TEST_F(LmtsLoaderTest, TextureIdsNamePlacesInTheirOwnList)
{
    lmts::File f;
    // Base list: base (0), other (1), gone (2), gone (3); light-map list:
    // light (0).
    f.Textures = {{"base.bmp", 0}, {"light.bmp", 1}, {"other.bmp", 0}, {"gone.bmp", 0}, {"gone.bmp", 0}};
    for (int k = 0; k < 5; ++k)
        lmts::addTriangle(f, f32(k));
    // The last two numbers are ids into the file's texture table, and each is turned into a place:
    // record 2, other.bmp, is the second base texture and so has place 1. The place is then looked
    // up in the list of the layer being filled, whichever list the record itself belongs to.
    f.Subsets = {
        {0, 1, 0, 2}, // other.bmp is no light map and its place (1) is past the light-map list: solid
        {1, 1, 2, 0}, // base.bmp's place (0) is inside the light-map list: light.bmp
        {2, 1, 9, 9}, // ids past the texture table: nothing
        {3, 1, 4, 3}, // missing files leave their layers empty
        {4, 1, 2, 1},
    };
    IAnimatedMesh* mesh = load(f);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 5u);
    const std::pair<std::string, std::string> layers[] = {
        {"maps/base.bmp", ""}, {"maps/other.bmp", "maps/light.bmp"}, {"", ""}, {"", ""},
        {"maps/other.bmp", "maps/light.bmp"}};
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const IMeshBuffer* b = mesh->meshBuffer(i);
        EXPECT_EQ(LevelWorld::layerName(b, 0), layers[i].first);
        EXPECT_EQ(LevelWorld::layerName(b, 1), layers[i].second);
        // The light-map layer alone decides the type, so the subsets with no texture at all are
        // solid as well.
        EXPECT_EQ(b->material().Type, layers[i].second.empty() ? video::EMT_SOLID : video::EMT_LIGHTMAP);
    }
    // One warning per record, not per use.
    EXPECT_EQ(std::count(world.logger.lines.begin(), world.logger.lines.end(),
                         "LMTS WARNING: Texture does not exist: maps/gone.bmp"),
              2);
    EXPECT_TRUE(world.logger.has("LMTS WARNING: Texture does not exist: maps/gone.bmp", ELL_WARNING));
}

TEST_F(LmtsLoaderTest, ANameFillingItsFieldEndsThere)
{
    lmts::File f = twoSubsets();
    // Of the 300 letters, 256 come back in the warning. A texture that cannot be found is no
    // error, so the mesh still loads.
    f.Textures[0].Name = std::string(300, 'b');
    ASSERT_NE(load(f), nullptr);
    EXPECT_TRUE(world.logger.has("LMTS WARNING: Texture does not exist: maps/" + std::string(256, 'b'), ELL_WARNING));
}

TEST_F(LmtsLoaderTest, WrongBlockIdsAndShortTablesAreRefused)
{
    EXPECT_EQ(loader->createMesh(nullptr), nullptr);
    struct Case
    {
        const char* what;
        std::vector<u8> bytes;
        std::string message;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh level, so one change never carries over into the next.
    auto add = [&](const char* what, auto change, const std::string& message) {
        lmts::File f = twoSubsets();
        change(f);
        cases.push_back({what, lmts::write(f), message});
    };
    // Record sizes claimed in the header only, the records left as they are.
    auto claim = [&](const char* what, size_t at, const std::string& message) {
        std::vector<u8> bytes = lmts::write(twoSubsets());
        // Both bytes of the 16-bit size become 0xFF, which makes it 65535 in either byte order. At
        // offset 8 this is the header size, at 20 the subset record size and at 22 the vertex
        // record size.
        bytes[at] = bytes[at + 1] = 0xFF;
        cases.push_back({what, bytes, message});
    };
    add("header", [](lmts::File& f) { f.Magic = 0x53544D4D; }, "LMTS ERROR: wrong header magic id!");
    add("texture", [](lmts::File& f) { f.TextureId = 0; }, "LMTS ERROR: wrong texture magic id!");
    add("subset", [](lmts::File& f) { f.SubsetId = 0x54584554; }, "LMTS ERROR: wrong subset magic id!");
    add("triangle", [](lmts::File& f) { f.TriangleId = 0x53495255; }, "LMTS ERROR: wrong triangle magic id!");
    claim("header past the end", 8, "LMTS ERROR: wrong texture magic id!");
    add("textures", [](lmts::File& f) { f.TextureCount = 0xFFFF; },
        "LMTS ERROR: the file is shorter than its texture table!");
    add("subsets", [](lmts::File& f) { f.SubsetCount = 0xFFFF; },
        "LMTS ERROR: the file is shorter than its subset table!");
    claim("subset records", 20, "LMTS ERROR: the file is shorter than its subset table!");
    // With three vertices to a triangle this count no longer fits 32 bits, so the case also covers
    // a table size that would wrap round to a small number.
    add("triangles", [](lmts::File& f) { f.TriangleCount = 0x7FFFFFFF; },
        "LMTS ERROR: the file is shorter than its triangle table!");
    claim("vertex records", 22, "LMTS ERROR: the file is shorter than its triangle table!");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases expect the same message, such as the wrong texture id and the header past
        // the end, so a line left from an earlier case could hide a missing one.
        world.logger.lines.clear();
        world.logger.levels.clear();
        EXPECT_EQ(world.load(*loader, c.bytes, "level.lmts"), nullptr);
        EXPECT_TRUE(world.logger.has(c.message + ": level.lmts", ELL_ERROR));
    }
    // Too short for its header.
    EXPECT_EQ(world.load(*loader, {0x4C, 0x4D}, "level.lmts"), nullptr);
}

// A subset that leaves the triangle table, or one whose vertices 16-bit
// indices cannot reach, keeps an empty buffer: the next subset still gets
// its own buffer and textures.
TEST_F(LmtsLoaderTest, SubsetsTheTableOrTheIndicesCannotHoldStayEmpty)
{
    lmts::File f = twoSubsets();
    // The level has three triangles already, so the table ends up with 21846, one more than 16-bit
    // indices can serve: 21845 * 3 = 65535, but 21846 * 3 = 65538.
    for (int k = 0; k < 21846 - 3; ++k)
        lmts::addTriangle(f, 0);
    // The second subset starts at 0xFFFFFFFF, where adding its count of 2 in 32 bits wraps to 1
    // and would look like a place inside the table. The third lies inside the table but needs
    // 65538 vertices. The last has a light-map id past the two textures, hence its solid material.
    f.Subsets = {{2, 2, 0, 1}, {0xFFFFFFFFu, 2, 0, 1}, {0, 21846, 0, 1}, {0, 21845, 0, 1}, {1, 1, 0, 5}};
    IAnimatedMesh* mesh = load(f);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 5u);
    const u32 vertices[] = {6, 0, 0, 65535, 3};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(mesh->meshBuffer(i)->vertexCount(), vertices[i]) << i;
    EXPECT_EQ(LevelWorld::layerName(mesh->meshBuffer(4), 0), "maps/base.bmp");
    EXPECT_EQ(mesh->meshBuffer(4)->material().Type, video::EMT_SOLID);
    EXPECT_TRUE(world.logger.has(
        "LMTS loader: a subset's triangles run past the triangle table, it stays empty: level.lmts", ELL_WARNING));
    EXPECT_TRUE(world.logger.has(
        "LMTS loader: a subset has more vertices than 16-bit indices reach, it stays empty: level.lmts", ELL_WARNING));
}

} // namespace
} // namespace ulx::scene::test
