// The OCT level loader: buffers per (lightmap, texture) pair with their
// layer fix-ups, the fan from both ends, lightmap textures and their mip-map
// flag, records and faces that point outside the tables, and the memory a
// file of large counts takes.

#include "scene/loaders/COCTLoader.h"

#include "LevelFileBuilders.h"
#include "LevelWorld.h"
#include "support/HeapMeter.h"

#include <gtest/gtest.h>

namespace ulx::scene::test {
namespace {

namespace oct = ulx::test::oct;

class OctLoaderTest : public ::testing::Test
{
protected:
    OctLoaderTest()
    {
        world.files->addFile("level/wall.bmp", levelBmp());
        world.files->addFile("level/floor.bmp", levelBmp());
        world.files->addFile("tex/top.bmp", levelBmp());
        loader = new COCTLoader(world.manager, world.files);
    }
    ~OctLoaderTest() override { loader->releaseReference(); }

    IAnimatedMesh* load(const oct::Level& level) { return world.load(*loader, oct::write(level), "level/map.oct"); }

    // Two textures and two lightmaps.
    static oct::Level tables()
    {
        oct::Level level;
        level.Textures = {{0, "wall.bmp"}, {1, "floor.bmp"}};
        level.Lightmaps = {oct::Lightmap{0}, oct::Lightmap{1}};
        return level;
    }

    LevelWorld world;
    COCTLoader* loader;
};

TEST_F(OctLoaderTest, BuffersFollowTheLightmapAndTexturePairs)
{
    EXPECT_TRUE(loader->isALoadableFileExtension("a.oct.bak"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.oc"));

    oct::Level level = tables();
    oct::addQuad(level, 0, 1, 0);   // (row 1, column 2): floor with lightmap 1
    oct::addQuad(level, 2, -1, 0);  // (1, 0): the lightmap alone
    oct::addQuad(level, 4, -1, -1); // (0, 0): nothing, removed
    oct::addQuad(level, 6, 0, -1);  // (0, 1): wall without lightmap
    oct::addQuad(level, 8, 7, 9);   // ids past the tables: (2, 2)
    oct::addQuad(level, 10, -5, -3); // below -1 counts as -1: removed like (0, 0)
    IAnimatedMesh* mesh = load(level);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshType(), EAMT_OCT);
    ASSERT_EQ(mesh->meshBufferCount(), 4u);

    // In the format's buffer order: (0, 1), (1, 0), (1, 2), (2, 2).
    struct Expected
    {
        std::string layer0, layer1;
        video::EMaterialType type;
        bool lighting;
        f32 x;
    };
    const Expected expected[] = {
        {"level/wall.bmp", "", video::EMT_SOLID, true, 6},
        {"level/map.oct.lightmap.1", "", video::EMT_SOLID, true, 2},
        {"level/floor.bmp", "level/map.oct.lightmap.1", video::EMT_LIGHTMAP, false, 0},
        {"level/floor.bmp", "level/map.oct.lightmap.2", video::EMT_LIGHTMAP, false, 8},
    };
    for (u32 i = 0; i < 4; ++i) {
        const IMeshBuffer* b = mesh->meshBuffer(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(b->vertexType(), video::EVT_2TCOORDS);
        EXPECT_EQ(LevelWorld::layerName(b, 0), expected[i].layer0);
        EXPECT_EQ(LevelWorld::layerName(b, 1), expected[i].layer1);
        EXPECT_EQ(b->material().Type, expected[i].type);
        EXPECT_EQ(b->material().Lighting, expected[i].lighting);
        ASSERT_EQ(b->vertexCount(), 4u);
        EXPECT_EQ(b->position(0).X, expected[i].x);
    }
    // Without a texture the lightmap coordinates come first.
    const auto& lightmapOnly = LevelWorld::vertexAt(mesh->meshBuffer(1), 2);
    EXPECT_EQ(lightmapOnly.texCoords, core::vector2df(0.5f, 0.5f));
    EXPECT_EQ(lightmapOnly.texCoords2, core::vector2df(0, 0));
    const auto& both = LevelWorld::vertexAt(mesh->meshBuffer(2), 2);
    EXPECT_EQ(both.texCoords, core::vector2df(1, 1));
    EXPECT_EQ(both.texCoords2, core::vector2df(0.5f, 0.5f));
    EXPECT_EQ(both.color, video::SColor(0x00FFFFFFu));
    EXPECT_TRUE(near(both.normal, core::vector3df(0, 0, 1)));
}

TEST_F(OctLoaderTest, FacesFanFromBothEnds)
{
    oct::Level level = tables();
    // A pentagon, a quad, a line and a point, all on (wall, lightmap 1).
    for (int k = 0; k < 5; ++k)
        level.Vertices.push_back({0, 0, 0, 0, f32(k == 1 || k == 2), f32(k >= 2), 0});
    level.Faces.push_back({0, 5, 0, 0});
    level.Faces.push_back({0, 4, 0, 0});
    level.Faces.push_back({0, 2, 0, 0});
    level.Faces.push_back({0, 1, 0, 0});
    IAnimatedMesh* mesh = load(level);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 1u);
    const IMeshBuffer* b = mesh->meshBuffer(0);
    EXPECT_EQ(b->vertexCount(), 9u);
    EXPECT_EQ(LevelWorld::indicesOf(b), (std::vector<u16>{4, 0, 1, 4, 1, 3, 3, 1, 2, 8, 5, 6, 8, 6, 7}));
}

TEST_F(OctLoaderTest, LightmapsAreMadeWithoutMipMapsFromColumnsOfBlueGreenRed)
{
    oct::Level level = tables();
    // Pixel (x 1, y 2) is the record's 128 + 2nd.
    u8* p = &level.Lightmaps[1].Pixels[(1 * 128 + 2) * 3];
    p[0] = 10;
    p[1] = 20;
    p[2] = 30;
    oct::addQuad(level, 0, 0, 1);
    for (bool mipMaps : {true, false}) {
        world.driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, mipMaps);
        world.driver->clearTextures();
        ASSERT_NE(load(level), nullptr);
        EXPECT_EQ(world.driver->textureFlag(video::ETCF_CREATE_MIP_MAPS), mipMaps);
        EXPECT_FALSE(world.driver->mipMapsAtCreation.at("level/map.oct.lightmap.2"));
    }
    ASSERT_NE(world.driver->findTextureByName("level/map.oct.lightmap.2"), nullptr);
    const MipNotingDriver::Picture& picture = world.driver->pictures.at("level/map.oct.lightmap.2");
    EXPECT_EQ(picture.size, core::size2du(128, 128));
    EXPECT_EQ(picture.format, video::ECF_R8G8B8);
    EXPECT_EQ(picture.at(1, 2), video::SColor(255, 30, 20, 10));
    EXPECT_EQ(picture.at(2, 1), video::SColor(255, 0, 0, 0));
}

TEST_F(OctLoaderTest, TextureNamesTurnBackslashesAndFallBackToTheFileFolder)
{
    oct::Level level;
    // Found as named, found in the file's folder, a 64-byte name without
    // its zero byte, and nowhere.
    level.Textures = {{0, "tex\\top.bmp"}, {1, "wall.bmp"}, {2, std::string(70, 'a')}, {3, "gone.bmp"}};
    for (s32 t = 0; t < 4; ++t)
        oct::addQuad(level, f32(2 * t), t, -1);
    IAnimatedMesh* mesh = load(level);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->meshBufferCount(), 2u);
    EXPECT_EQ(LevelWorld::layerName(mesh->meshBuffer(0), 0), "tex/top.bmp");
    EXPECT_EQ(LevelWorld::layerName(mesh->meshBuffer(1), 0), "level/wall.bmp");
    EXPECT_TRUE(world.logger.has("Could not open file of texture: level/" + std::string(64, 'a'), ELL_WARNING));
    EXPECT_TRUE(world.logger.has("Could not open file of texture: level/gone.bmp", ELL_WARNING));
}

// Records whose ids leave their tables are skipped rather than written
// outside them; faces whose vertices run past the table add nothing.
TEST_F(OctLoaderTest, RecordsAndFacesPointingOutsideTheTablesAreSkipped)
{
    oct::Level level;
    level.Textures = {{5, "wall.bmp"}, {0xFFFFFFFFu, "floor.bmp"}, {0, "floor.bmp"}};
    level.Lightmaps = {oct::Lightmap{3}, oct::Lightmap{0x80000000u}};
    oct::addQuad(level, 0, 0, 0);
    oct::addQuad(level, 2, 1, 1);
    level.Faces.push_back({6, 4, 0, 0});          // runs past the 8 vertices
    level.Faces.push_back({0xFFFFFFFEu, 4, 0, 0}); // first + count wraps in 32 bits
    IAnimatedMesh* mesh = load(level);
    ASSERT_NE(mesh, nullptr);
    // Slot 1 of the textures and both lightmap slots were never written:
    // (lightmap 0, floor) and (lightmap 1, nothing) are left without
    // lightmaps and the second has no texture at all.
    ASSERT_EQ(mesh->meshBufferCount(), 1u);
    const IMeshBuffer* b = mesh->meshBuffer(0);
    EXPECT_EQ(LevelWorld::layerName(b, 0), "level/floor.bmp");
    EXPECT_EQ(LevelWorld::layerName(b, 1), "");
    EXPECT_EQ(b->vertexCount(), 4u);
    EXPECT_TRUE(world.logger.has("OCT loader: faces running past the vertex table are skipped: level/map.oct",
                                 ELL_WARNING));
}

TEST_F(OctLoaderTest, ShortFilesAndLargeCounts)
{
    EXPECT_EQ(loader->createMesh(nullptr), nullptr);
    EXPECT_EQ(world.load(*loader, {1, 2, 3}, "level/map.oct"), nullptr);
    EXPECT_TRUE(world.logger.has("OCT loader: the file is shorter than its header: level/map.oct", ELL_ERROR));

    // A million textures claimed by a file that holds one.
    oct::Level claim = tables();
    oct::addQuad(claim, 0, 0, 0);
    claim.TextureCount = 1000000;
    {
        ulx::test::HeapMeter meter;
        EXPECT_EQ(load(claim), nullptr);
        if (ulx::test::HeapMeter::available()) {
            EXPECT_LT(meter.allocated(), size_t(1) << 20);
        }
    }
    EXPECT_TRUE(world.logger.has("OCT loader: the file is shorter than its tables: level/map.oct", ELL_ERROR));

    // A file that really holds 20,000 texture records and 40 lightmaps
    // names (L + 1)(T + 1) = 820,041 buffers; only the one its face uses
    // is made.
    oct::Level many;
    many.Textures.resize(20000);
    for (u32 i = 0; i < 20000; ++i)
        many.Textures[i].Id = i;
    many.Textures[19999].Name = "wall.bmp";
    many.Lightmaps.resize(40);
    for (u32 i = 0; i < 40; ++i)
        many.Lightmaps[i].Id = i;
    oct::addQuad(many, 0, 19999, 39);
    const std::vector<u8> bytes = oct::write(many);
    ulx::test::HeapMeter meter;
    IAnimatedMesh* mesh = world.load(*loader, bytes, "level/map.oct");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshBufferCount(), 1u);
    if (!ulx::test::HeapMeter::available())
        GTEST_SKIP() << "allocations are counted under the address sanitizer only";
    // The file's bytes, their copy and 40 lightmap images and textures.
    EXPECT_LT(meter.allocated(), 4 * bytes.size() + (size_t(40) << 17));
}

} // namespace
} // namespace ulx::scene::test
