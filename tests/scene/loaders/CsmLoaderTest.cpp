// The CSM level loader: the version 5 blocks, light maps named after the
// file, one buffer per surface with its colours, negated second v and
// reversed winding, texture names under "CSM_TexturePath", files cut short,
// and counts that claim more than the file holds.

#include "scene/loaders/CCSMLoader.h"

#include "foundation/io/IAttributes.h"

#include "LevelFileBuilders.h"
#include "LevelWorld.h"
#include "support/HeapMeter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ulx::scene::test {
namespace {

namespace csm = ulx::test::csm;

// A read file over bytes that counts the reads asked of it.
class CountingReadFile final : public io::IReadFile
{
public:
    CountingReadFile(std::vector<u8> bytes, const char* name) : bytes(std::move(bytes)), name(name) {}
    s32 read(void* buffer, s32 sizeToRead) override
    {
        ++reads;
        if (sizeToRead < 1 || at >= s32(bytes.size()))
            return 0;
        const s32 n = std::min(sizeToRead, s32(bytes.size()) - at);
        std::memcpy(buffer, bytes.data() + at, size_t(n));
        at += n;
        return n;
    }
    bool seek(s32 finalPos, bool relative) override
    {
        const s64 target = relative ? s64(at) + finalPos : finalPos;
        if (target < 0 || target > s64(bytes.size()))
            return false;
        at = s32(target);
        return true;
    }
    s32 size() const override { return s32(bytes.size()); }
    s32 position() const override { return at; }
    const char* fileName() const override { return name.c_str(); }

    u64 reads = 0;

private:
    std::vector<u8> bytes;
    s32 at = 0;
    std::string name;
};

class CsmLoaderTest : public ::testing::Test
{
protected:
    CsmLoaderTest()
    {
        world.files->addFile("tex/stone.bmp", levelBmp());
        loader = new CCSMLoader(world.manager, world.files);
    }
    ~CsmLoaderTest() override { loader->releaseReference(); }

    IAnimatedMesh* load(const std::vector<u8>& bytes, const char* name = "levels/map.csm")
    {
        return world.load(*loader, bytes, name);
    }

    // Two light maps; one mesh of two surfaces with the same texture, on
    // light maps 2 and 1.
    static csm::File level(s32 version)
    {
        csm::File f;
        f.Version = version;
        f.Lightmaps = {csm::Lightmap{2, 2, {}}, csm::Lightmap{1, 3, {}}};
        f.Meshes.push_back({"m", {csm::triangleSurface("stone.bmp", 2), csm::triangleSurface("stone.bmp", 1)}});
        return f;
    }

    LevelWorld world;
    CCSMLoader* loader;
};

TEST_F(CsmLoaderTest, EverySurfaceIsABufferWithItsTextureAndLightMap)
{
    EXPECT_TRUE(loader->isALoadableFileExtension("a.csm.1"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.cs"));
    world.manager->parameters()->storeString("CSM_TexturePath", "tex");

    IAnimatedMesh* mesh = load(csm::write(level(4)));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshType(), EAMT_CSM);
    ASSERT_EQ(mesh->meshBufferCount(), 2u);
    EXPECT_TRUE(world.logger.has("CCSMLoader loading light map: levels/map.csmLMAP_1", ELL_INFORMATION));
    EXPECT_TRUE(world.logger.has("CCSMLoader loading light map: levels/map.csmLMAP_2", ELL_INFORMATION));
    EXPECT_EQ(world.driver->pictures.at("levels/map.csmLMAP_2").size, core::size2du(1, 3));

    const std::string lightMaps[] = {"levels/map.csmlmap_2", "levels/map.csmlmap_1"};
    for (u32 i = 0; i < 2; ++i) {
        const IMeshBuffer* b = mesh->meshBuffer(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(b->vertexType(), video::EVT_2TCOORDS);
        EXPECT_EQ(LevelWorld::layerName(b, 0), "tex/stone.bmp");
        EXPECT_EQ(LevelWorld::layerName(b, 1), lightMaps[i]);
        EXPECT_EQ(b->material().Type, video::EMT_LIGHTMAP_M4);
        EXPECT_FALSE(b->material().Lighting);
        // Reversed winding.
        EXPECT_EQ(LevelWorld::indicesOf(b), (std::vector<u16>{0, 2, 1}));
    }
    const auto& v = LevelWorld::vertexAt(mesh->meshBuffer(0), 2);
    EXPECT_EQ(v.position, core::vector3df(0, 1, 0));
    EXPECT_EQ(v.normal, core::vector3df(0, 0, 1));
    EXPECT_EQ(v.color, video::SColor(0xFF143456u));
    EXPECT_EQ(v.texCoords, core::vector2df(0.5f, 0.5f));
    EXPECT_EQ(v.texCoords2, core::vector2df(0.125f, -0.75f));
}

TEST_F(CsmLoaderTest, TextureNamesGoUnderTheTexturePathWithASlash)
{
    ASSERT_NE(load(csm::write(level(4))), nullptr);
    EXPECT_NE(std::find(world.files->asked.begin(), world.files->asked.end(), "/stone.bmp"),
              world.files->asked.end());
    EXPECT_TRUE(world.logger.has("Could not open file of texture: /stone.bmp", ELL_WARNING));
}

TEST_F(CsmLoaderTest, VersionFiveAddsVisgroupsAndAMeshValue)
{
    IAnimatedMesh* four = load(csm::write(level(4)));
    IAnimatedMesh* five = load(csm::write(level(5)));
    ASSERT_NE(four, nullptr);
    ASSERT_NE(five, nullptr);
    ASSERT_EQ(five->meshBufferCount(), 2u);
    EXPECT_EQ(LevelWorld::vertexAt(five->meshBuffer(0), 1), LevelWorld::vertexAt(four->meshBuffer(0), 1));

    // Version 4 bytes read as version 5: the light-map count is taken for
    // the visgroups and everything after it shifts.
    std::vector<u8> relabelled = csm::write(level(4));
    relabelled[0] = 5;
    IAnimatedMesh* shifted = load(relabelled);
    ASSERT_NE(shifted, nullptr);
    EXPECT_NE(shifted->meshBufferCount(), 2u);
}

TEST_F(CsmLoaderTest, FilesCutShortReadZerosFromWhereTheyEnd)
{
    EXPECT_EQ(loader->createMesh(nullptr), nullptr);
    IAnimatedMesh* empty = load({});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->meshBufferCount(), 0u);

    // Cut inside the second surface's vertices: its vertex table cannot
    // fit any more, so the reading ends after the first surface.
    csm::File f = level(4);
    const std::vector<u8> whole = csm::write(f);
    IAnimatedMesh* cut = load(std::vector<u8>(whole.begin(), whole.end() - 100));
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(cut->meshBufferCount(), 2u);
    EXPECT_EQ(cut->meshBuffer(0)->vertexCount(), 3u);
    EXPECT_EQ(cut->meshBuffer(1)->vertexCount(), 0u);
}

TEST_F(CsmLoaderTest, TrianglesNamingVerticesOutsideTheirSurfaceAreSkipped)
{
    csm::File f = level(4);
    auto& triangles = f.Meshes[0].Surfaces[0].Triangles;
    triangles = {{0, 1, 3}, {-1, 0, 1}, {2, 1, 0}, {0x7FFFFFFF, 0, 0}};
    IAnimatedMesh* mesh = load(csm::write(f));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(LevelWorld::indicesOf(mesh->meshBuffer(0)), (std::vector<u16>{2, 0, 1}));
}

// Counts are weighed against the bytes left: a claim of 2^31 - 1 groups,
// or a text file read as counts, ends the reading at once instead of
// allocating and looping over zeros.
TEST_F(CsmLoaderTest, ClaimedCountsEndTheReadingWhenTheirRecordsCannotFit)
{
    std::vector<u8> groups = csm::write(level(4));
    for (u32 claim : {0x7FFFFFFFu, 0x80000000u, 0x10000000u}) {
        SCOPED_TRACE(claim);
        for (int k = 0; k < 4; ++k)
            groups[4 + k] = u8(claim >> (8 * k));
        std::string text = "This is no level at all, only words.\nThe second line.\n";
        for (const std::vector<u8>& bytes : {groups, std::vector<u8>(text.begin(), text.end())}) {
            ulx::test::HeapMeter meter;
            auto* file = new CountingReadFile(bytes, "levels/map.csm");
            IAnimatedMesh* mesh = loader->createMesh(file);
            ASSERT_NE(mesh, nullptr);
            EXPECT_LE(file->reads, bytes.size() + 16);
            if (ulx::test::HeapMeter::available()) {
                EXPECT_LT(meter.allocated(), size_t(1) << 20);
            }
            mesh->releaseReference();
            file->releaseReference();
        }
    }
    // A light map larger than the file and a surface whose tables cannot fit.
    csm::File f = level(4);
    f.Groups = 0;
    std::vector<u8> bytes = csm::write(f);
    bytes[12] = bytes[13] = bytes[14] = 0xFF; // the first light map's width
    ulx::test::HeapMeter meter;
    IAnimatedMesh* mesh = load(bytes);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshBufferCount(), 0u);
    if (ulx::test::HeapMeter::available()) {
        EXPECT_LT(meter.allocated(), size_t(1) << 20);
    }
}

} // namespace
} // namespace ulx::scene::test
