// The DMF loader: line cutting and fields, the header with the scene's
// ambient light, the fans from both ends, water objects, one buffer per
// material with its textures, colour textures, alpha testing, the flip of
// older files, and counts, faces and indices the file cannot hold.

#include "scene/loaders/CDMFLoader.h"

#include "foundation/io/IAttributes.h"
#include "video/ITexture.h"

#include "LevelFileBuilders.h"
#include "LevelWorld.h"

#include <gtest/gtest.h>

namespace ulx::scene::test {
namespace {

namespace dmf = ulx::test::dmf;

// Turns small level texts into meshes and checks the buffers, materials, textures and scene
// settings that come out. Most tests describe a level as a dmf::File, change a few fields and pass
// it to load(), which writes it as text and hands the bytes to the loader under a file name. The
// folder in that name is where textures are looked for, unless a scene parameter replaces it.
// Files, driver, log and parameters live in the world member and last from one load to the next
// within a test, so parameters must be stored before the load they are meant for.
class DmfLoaderTest : public ::testing::Test
{
protected:
    // The same bitmap goes under several names to tell the ways of finding it apart: maps/ is the
    // folder of the default file name, other/ serves the texture path parameter, and bare.bmp has
    // no copy in maps/, so it can be found as named but not through the folder.
    DmfLoaderTest()
    {
        for (const char* name : {"maps/wall.bmp", "maps/lm.bmp", "other/wall.bmp", "other/lm.bmp", "bare.bmp"})
            world.files->addFile(name, levelBmp());
        loader = new CDMFLoader(world.manager, world.files);
    }
    // The loader is a plain pointer, so its reference must be given back here. This body runs
    // before the members are destroyed, so the world the loader was built on is still alive.
    ~DmfLoaderTest() override { loader->releaseReference(); }

    // The bytes are taken by the string's length and not up to a terminator, so a text with a zero
    // byte inside reaches the loader whole.
    IAnimatedMesh* load(const std::string& text, const char* name = "maps/room.dmf")
    {
        return world.load(*loader, std::vector<u8>(text.begin(), text.end()), name);
    }
    IAnimatedMesh* load(const dmf::File& file) { return load(dmf::write(file)); }

    // One material and one object with a face of n corners.
    static dmf::File polygonFile(u32 n)
    {
        // The face names material 0, the one entry in the list, so a successful load gives a
        // single buffer.
        dmf::File f;
        f.Materials = {dmf::Material{}};
        f.Objects = {dmf::polygon(n, 0)};
        return f;
    }
    // Row 0 of a texture's pixels.
    static std::vector<u8> firstRow(video::ITexture* texture)
    {
        // The row is copied before unlocking, because the pointer is good only while the texture
        // is locked. Its length is the pitch, so padding at the end of a row would be compared
        // too.
        const auto* p = static_cast<const u8*>(texture->lock(true));
        std::vector<u8> row(p, p + texture->pitch());
        texture->unlock();
        return row;
    }
    static std::vector<u8> lastRow(video::ITexture* texture)
    {
        const auto* p = static_cast<const u8*>(texture->lock(true));
        // The last row starts Height - 1 pitches into the pixels: with 8 rows, 7 pitches. The cast
        // widens the product before it is used as an offset.
        const u8* last = p + size_t(texture->size().Height - 1) * texture->pitch();
        std::vector<u8> row(last, last + texture->pitch());
        texture->unlock();
        return row;
    }

    LevelWorld world;
    CDMFLoader* loader;
};

TEST_F(DmfLoaderTest, FacesFanFromBothEndsIntoTheirMaterialsBuffer)
{
    EXPECT_TRUE(loader->isALoadableFileExtension("room.dmf.old"));
    EXPECT_FALSE(loader->isALoadableFileExtension("room.dm"));
    // A face of n corners gives n - 2 triangles, taken in turn from the two ends of the corner
    // list. For n = 5 the first is 4 0 1, then the low end moves up and 4 1 3 follows, then the
    // high end moves down and 3 1 2 closes the face. A plain fan around one corner covers the same
    // area but fails here, since the order is compared too.
    const std::pair<u32, std::vector<u16>> cases[] = {
        {3, {2, 0, 1}}, {4, {3, 0, 1, 3, 1, 2}}, {5, {4, 0, 1, 4, 1, 3, 3, 1, 2}}};
    for (const auto& [n, indices] : cases) {
        SCOPED_TRACE(n);
        IAnimatedMesh* mesh = load(polygonFile(n));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->meshType(), EAMT_UNKNOWN);
        ASSERT_EQ(mesh->meshBufferCount(), 1u);
        const IMeshBuffer* b = mesh->meshBuffer(0);
        EXPECT_EQ(LevelWorld::indicesOf(b), indices);
        ASSERT_EQ(b->vertexCount(), n);
        const auto& v = LevelWorld::vertexAt(b, 1);
        EXPECT_TRUE(near(v.normal, core::vector3df(0, 0, 1)));
        EXPECT_EQ(v.texCoords, core::vector2df(0.25f, 0.5f));
        EXPECT_EQ(v.texCoords2, core::vector2df(0.125f, 0.0625f));
        EXPECT_EQ(v.color, video::SColor(0xFFFFFFFFu));
        EXPECT_EQ(b->material().Type, video::EMT_LIGHTMAP_LIGHT);
        EXPECT_TRUE(b->material().Lighting);
        EXPECT_EQ(LevelWorld::layerName(b, 0), "maps/wall.bmp");
        EXPECT_EQ(LevelWorld::layerName(b, 1), "maps/lm.bmp");
    }
    dmf::File f = polygonFile(3);
    // The three different values show that z alone changes sign on loading and that no axes are
    // swapped: (2, 3, 4) becomes (2, 3, -4).
    f.Objects[0].Vertices[1] = {2, 3, 4};
    IAnimatedMesh* mesh = load(f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshBuffer(0)->position(1), core::vector3df(2, 3, -4));
}

TEST_F(DmfLoaderTest, TheHeaderSetsTheAmbientLightOrGivesAnEmptyMesh)
{
    IAnimatedMesh* mesh = load(polygonFile(3));
    ASSERT_NE(mesh, nullptr);
    const video::SColorf ambient = world.manager->ambientLight();
    // The header's colour channels are divided by 255 to give floats, so 64, 32 and 16 come out as
    // about 0.251, 0.125 and 0.063.
    EXPECT_NEAR(ambient.r, 64 / 255.0f, 1e-6);
    EXPECT_NEAR(ambient.g, 32 / 255.0f, 1e-6);
    EXPECT_NEAR(ambient.b, 16 / 255.0f, 1e-6);

    // Line feeds alone: every line loses its last real character.
    dmf::File lf = polygonFile(3);
    lf.LineEnd = "\n";
    dmf::File old = polygonFile(3);
    old.Version = "0.9";
    for (const dmf::File* f : {&lf, &old}) {
        IAnimatedMesh* empty = load(*f);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->meshBufferCount(), 0u);
    }
    // Null is the answer for no bytes, a single character or no file at all. A longer text with an
    // unusable header gives a mesh without buffers instead, so callers have to tell the two apart.
    EXPECT_EQ(load(""), nullptr);
    EXPECT_EQ(load("x"), nullptr);
    EXPECT_EQ(loader->createMesh(nullptr), nullptr);
    // Text after a zero byte is not read: "Del" is one line, "De".
    std::string cut = dmf::write(polygonFile(3));
    cut[3] = 0;
    IAnimatedMesh* none = load(cut);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->meshBufferCount(), 0u);
}

TEST_F(DmfLoaderTest, WaterObjectsAreSkipped)
{
    dmf::File f;
    f.Materials = {dmf::Material{}, dmf::Material{}};
    f.Objects = {dmf::polygon(4, 1), dmf::polygon(3, 0), dmf::polygon(4, 0)};
    f.Objects[0].Name = "water_pool";
    // The name alone does not make an object water: it takes the name together with flag 0, which
    // is why the third object below, also named as water, still counts.
    f.Objects[0].Flag = "0";
    f.Objects[2].Name = "water_fall"; // flag 1: not water
    IAnimatedMesh* mesh = load(f);
    ASSERT_NE(mesh, nullptr);
    // Material 1 is used by water only: its buffer is removed.
    ASSERT_EQ(mesh->meshBufferCount(), 1u);
    // The triangle and the quad that are kept share material 0: 3 + 4 vertices, and 3 + 6 indices
    // because the quad becomes two triangles.
    EXPECT_EQ(mesh->meshBuffer(0)->vertexCount(), 7u);
    EXPECT_EQ(mesh->meshBuffer(0)->indexCount(), 9u);
}

TEST_F(DmfLoaderTest, MaterialsFindTheirTexturesAndLightMaps)
{
    dmf::File f;
    f.Materials.resize(4);
    f.Materials[0].Texture = "deep\\folder\\wall.bmp"; // found by its file name in the folder
    f.Materials[1].Texture = "bare.bmp";               // found as named
    f.Materials[1].LightMap = "sub\\lm.bmp";          // the folder part is dropped
    f.Materials[2].HasLightMap = false;               // solid, tinted by ambient and shadow
    f.Materials[3].LightMapKind = 1;                   // no light map
    // Every material gets a triangle, since a buffer nothing uses is removed. That keeps buffer i
    // equal to material i in the checks below.
    for (s32 m = 0; m < 4; ++m)
        f.Objects.push_back(dmf::polygon(3, m));
    IAnimatedMesh* mesh = load(f);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 4u);
    EXPECT_EQ(LevelWorld::layerName(mesh->meshBuffer(0), 0), "maps/wall.bmp");
    EXPECT_EQ(LevelWorld::layerName(mesh->meshBuffer(1), 0), "bare.bmp");
    EXPECT_EQ(LevelWorld::layerName(mesh->meshBuffer(1), 1), "maps/lm.bmp");
    // The same ambient colour as in the header test, 64, 32 and 16 written as 0x402010, mixed with
    // opaque black at a factor of 0.6.
    const video::SColor tinted = video::SColor(0xff402010u).getInterpolated(video::SColor(0xFF000000u), 0.6f);
    for (u32 i : {2u, 3u}) {
        const video::SMaterial& m = mesh->meshBuffer(i)->material();
        EXPECT_EQ(m.Type, video::EMT_SOLID) << i;
        EXPECT_EQ(m.Ambient, tinted) << i;
        EXPECT_EQ(LevelWorld::layerName(mesh->meshBuffer(i), 1), "") << i;
    }

    // "DMF_TexturePath" replaces the file's folder; "DMF_MaterialsDir"
    // keeps the light map's folders.
    world.manager->parameters()->storeString("DMF_TexturePath", "other");
    // The loader was built in the fixture before these parameters were stored, so the second load
    // also shows that they are read after construction.
    world.manager->parameters()->storeBool("DMF_MaterialsDir", true);
    // The backslash stays in the registered name because the loader puts the folder and a slash
    // before the light map's name as written, and the lookup must match that exactly.
    world.files->addFile("other/sub\\lm.bmp", levelBmp());
    IAnimatedMesh* elsewhere = load(f);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(LevelWorld::layerName(elsewhere->meshBuffer(0), 0), "other/wall.bmp");
    EXPECT_EQ(LevelWorld::layerName(elsewhere->meshBuffer(1), 1), "other/sub\\lm.bmp");
}

TEST_F(DmfLoaderTest, ColourMaterialsAndAlphaTesting)
{
    dmf::File f;
    f.Materials.resize(2);
    f.Materials[0].Kind = 1;
    // With kind 1 the texture field is a colour in hexadecimal, alpha first, so this one is opaque
    // green.
    f.Materials[0].Texture = "ff00ff00";
    f.Materials[1].Blend = 4;
    f.Objects = {dmf::polygon(3, 0), dmf::polygon(3, 1)};
    world.manager->parameters()->storeFloat("DMF_AlphaRef", 0.25f);
    world.manager->parameters()->storeBool("DMF_FlipAlpha", true);
    // The flag is switched off first so that finding it on after the load proves the loader set
    // it.
    world.driver->setTextureFlag(video::ETCF_ALWAYS_32_BIT, false);
    IAnimatedMesh* mesh = load(f);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 2u);
    const MipNotingDriver::Picture& green = world.driver->pictures.at("");
    EXPECT_EQ(green.size, core::size2du(8, 8));
    // The far corner of the 8 by 8 picture is checked, which a fill that stopped early would miss.
    EXPECT_EQ(green.at(7, 7), video::SColor(0xff00ff00u));
    EXPECT_NE(mesh->meshBuffer(0)->material().layerTexture(0), nullptr);
    EXPECT_EQ(mesh->meshBuffer(0)->material().Type, video::EMT_LIGHTMAP_LIGHT);
    EXPECT_EQ(LevelWorld::vertexAt(mesh->meshBuffer(0), 1).texCoords.Y, 0.5f);

    const video::SMaterial& tested = mesh->meshBuffer(1)->material();
    EXPECT_EQ(tested.Type, video::EMT_TRANS_ALPHACH);
    EXPECT_EQ(tested.Param1, 0.25f);
    // The flip changes the sign of the second coordinate, 0.5 to -0.5, for the alpha tested
    // material. The colour material above keeps 0.5 under the same parameter.
    EXPECT_EQ(LevelWorld::vertexAt(mesh->meshBuffer(1), 1).texCoords.Y, -0.5f);
    EXPECT_TRUE(world.driver->textureFlag(video::ETCF_ALWAYS_32_BIT));
}

TEST_F(DmfLoaderTest, OlderFilesTurnTheirTexturesUpsideDownOnce)
{
    dmf::File f;
    // Sharing is the point here: a flip done once per material would turn the common picture twice
    // and leave it as it was.
    f.Materials.resize(2); // both on maps/wall.bmp and maps/lm.bmp
    f.Objects = {dmf::polygon(3, 0), dmf::polygon(3, 1)};
    ASSERT_NE(load(f), nullptr);
    // The pointer is taken after the first load and used again after the second, so the later
    // checks see the pixels of this same texture turned in place.
    video::ITexture* wall = world.driver->findTextureByName("maps/wall.bmp");
    ASSERT_NE(wall, nullptr);
    const std::vector<u8> top = firstRow(wall);
    const std::vector<u8> bottom = lastRow(wall);
    // If both rows were alike, a flip could not be told from no flip.
    ASSERT_NE(top, bottom);

    f.Version = "1.0";
    ASSERT_NE(load(f), nullptr);
    EXPECT_EQ(firstRow(wall), bottom);
    EXPECT_EQ(lastRow(wall), top);
}

// Counts past the lines end the reading; faces naming a vertex outside
// their object or a material that is not there, or with fewer fields than
// their corners need, are skipped.
TEST_F(DmfLoaderTest, WhatTheFileCannotHoldIsSkipped)
{
    dmf::File f = polygonFile(3);
    f.Objects.push_back(dmf::polygon(4, 0));
    const std::string good = dmf::write(f);
    // Swaps the first occurrence in the sound text. A pattern that is not found is reported, and
    // the text comes back unchanged, so the case goes on without throwing.
    auto replaced = [&](const std::string& what, const std::string& with) {
        std::string text = good;
        const size_t at = text.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        return at == std::string::npos ? text : text.replace(at, what.size(), with);
    };
    struct Case
    {
        const char* what;
        std::string text;
        u32 indices;
    };
    // The sound text holds a triangle and a quad, 3 + 6 = 9 indices. A bad count comes before or
    // within the first object and ends the reading, leaving 0. A bad triangle is dropped alone and
    // leaves the quad's 6, and a bad quad leaves the triangle's 3.
    const Case cases[] = {
        {"material count", replaced("\r\n1\r\n0;", "\r\n99999999\r\n0;"), 0},
        {"negative material count", replaced("\r\n1\r\n0;", "\r\n-1\r\n0;"), 0},
        {"vertex count", replaced("box;0;1;\r\n3\r\n", "box;0;1;\r\n2147483647\r\n"), 0},
        {"face count", replaced("\r\n1\r\n3;0;", "\r\n99999\r\n3;0;"), 0},
        {"vertex number", replaced("3;0;0;1;2;", "3;0;0;1;3;"), 6},
        {"negative vertex number", replaced("3;0;0;1;2;", "3;0;0;-1;2;"), 6},
        {"material index", replaced("3;0;0;1;2;", "3;1;0;1;2;"), 6},
        {"corner count", replaced("3;0;0;1;2;", "2000000000;0;0;1;2;"), 6},
        {"fields", replaced("4;0;0;1;2;3;", "7;0;0;1;2;3;"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the warning of an earlier case would satisfy the check for a later one.
        world.logger.lines.clear();
        IAnimatedMesh* mesh = load(c.text);
        ASSERT_NE(mesh, nullptr);
        // The sum runs over whatever buffers exist, so a mesh that ended up with none counts as 0
        // and needs no case of its own.
        u32 indices = 0;
        for (u32 i = 0; i < mesh->meshBufferCount(); ++i)
            indices += mesh->meshBuffer(i)->indexCount();
        EXPECT_EQ(indices, c.indices);
        EXPECT_TRUE(world.logger.has(
            "DMF loader: counts, faces or indices the file cannot hold are skipped: maps/room.dmf", ELL_WARNING));
    }
}

} // namespace
} // namespace ulx::scene::test
