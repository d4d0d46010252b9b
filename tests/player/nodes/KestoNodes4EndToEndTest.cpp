// The terrain, water and particle system nodes end to end: their document,
// written by the scene writer with both terrain textures embedded, loaded
// by the document onto the window-less device of driver 0, entered as the
// player enters scenes and drawn frame by frame on a stopped clock.

#include "tests/player/nodes/KestoNodes4Document.h"

#include "scene/IMeshBuffer.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/player/nodes/KestoPlayedDocument.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ulx;
using namespace ulx::test;
using D = Nodes4Document;

namespace {

const std::vector<u8>& document()
{
    static const std::vector<u8> made = nodes4Document();
    return made;
}

class Nodes4EndToEnd : public PlayedDocument
{
protected:
    void SetUp() override
    {
        SDeviceCreationRecord record;
        record.driverType = EDT_NULL;
        record.windowWidth = 320;
        record.windowHeight = 240;
        OstriluxDevice* device = createWin32DeviceFromParameters(record);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(enter(device, document()));
        terrain = dynamic_cast<CKestoTerrainSceneNode*>(manager->nodeByName("Ground", nullptr));
        ASSERT_NE(terrain, nullptr);
    }

    // What one tile's mesh holds: the cells' vertices and indices and their
    // alpha values, apart from the grass.
    struct Tile
    {
        u32 cellVertices = 0;
        u32 cellIndices = 0;
        u32 grassVertices = 0;
        std::vector<u32> blendAlphas;
    };
    Tile tile(u32 t) const
    {
        Tile out;
        const scene::SMesh* mesh = terrain->tiles()[t] ? terrain->tiles()[t]->getOwnMesh() : nullptr;
        if (!mesh)
            return out;
        for (u32 i = 0; i < mesh->meshBufferCount(); ++i) {
            const scene::IMeshBuffer* b = mesh->meshBuffer(i);
            if (b->material().Type == video::EMT_TRANS_ALPHACH_REF) {
                out.grassVertices += b->vertexCount();
                continue;
            }
            out.cellVertices += b->vertexCount();
            out.cellIndices += b->indexCount();
            const auto* v = static_cast<const video::S3DVertex*>(b->vertices());
            if (b->material().Type == video::EMT_VERTEX_ALPHA_TWO_TEXTURE_BLEND)
                for (u32 k = 0; k < b->vertexCount(); ++k)
                    out.blendAlphas.push_back(v[k].color.alpha());
        }
        return out;
    }

    CKestoTerrainSceneNode* terrain = nullptr;
};

TEST_F(Nodes4EndToEnd, TheTerrainsTilesAreBoundByIdWithTheirMeshesAndTextures)
{
    ASSERT_EQ(terrain->tiles().size(), 4u);
    for (u32 t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        CKestoMeshSceneNode* node = terrain->tiles()[t];
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->id(), D::firstTileId + static_cast<s32>(t));
        EXPECT_EQ(node->parent(), terrain);
        // Each tile is 16 cells of 4 vertices and 6 indices, and one blade
        // of two crossed quads.
        const Tile read = tile(t);
        EXPECT_EQ(read.cellVertices, 64u);
        EXPECT_EQ(read.cellIndices, 96u);
        EXPECT_EQ(read.grassVertices, 8u);
    }
    EXPECT_FLOAT_EQ(terrain->textureScale(), D::textureScale);
    video::IVideoDriver* driver = player.device->videoDriver();
    ASSERT_EQ(terrain->materialCount(), 2u);
    EXPECT_EQ(terrain->material(0)->layerTexture(0), driver->findTextureByName("#wall.png"));
    EXPECT_EQ(terrain->material(1)->layerTexture(0), driver->findTextureByName("#floor.png"));
    ASSERT_NE(terrain->material(1)->layerTexture(0), nullptr);
    EXPECT_EQ(terrain->material(1)->layerTexture(0)->size(), core::size2du(2, 2)) << "the embedded image";
    EXPECT_EQ(terrain->absoluteTransformation(), core::matrix4());

    auto* water = dynamic_cast<CKestoWaterSceneNode*>(manager->nodeByName("Pool", nullptr));
    ASSERT_NE(water, nullptr);
    ASSERT_NE(water->getMesh(), nullptr);
    EXPECT_EQ(water->getMesh()->meshBufferCount(), 1u);
    EXPECT_EQ(water->position(), core::vector3df(40, 2, 40));

    // Driver 0 draws the tiles and the water's plain material: no shader,
    // no reflection texture.
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_GT(driver->primitivesDrawn(0), 0u);
    EXPECT_EQ(water->shaderMaterial(), -1);
    EXPECT_EQ(water->reflectionTexture(), nullptr);
}

TEST_F(Nodes4EndToEnd, ChangingTheTextureScaleRebuildsTheTilesWithTheirCountsAndWeights)
{
    const CKestoMeshSceneNode* first = terrain->tiles()[0];
    setNodeFloat(terrain, "TextureScale", 0.25f);
    ASSERT_EQ(terrain->tiles().size(), 4u);
    EXPECT_EQ(terrain->tiles()[0], first) << "the same tiles, their meshes rebuilt";
    for (u32 t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const Tile rebuilt = tile(t);
        EXPECT_EQ(rebuilt.cellVertices, 64u);
        EXPECT_EQ(rebuilt.cellIndices, 96u);
        EXPECT_EQ(rebuilt.grassVertices, 8u);
        const scene::IMeshBuffer* b = terrain->tiles()[t]->getOwnMesh()->meshBuffer(0);
        const auto* v = static_cast<const video::S3DVertex*>(b->vertices());
        EXPECT_FLOAT_EQ(v[0].texCoords.X, v[0].position.X * 0.25f);
    }
    // The tiles left of x = 4 hold column 3, next to the higher texture:
    // its 4 cells blend, with weight 255 at the corners they share with
    // column 4. Every other cell of theirs is plain, as are the right tiles.
    for (const u32 t : {0u, 2u}) {
        SCOPED_TRACE(t);
        std::vector<u32> expected;
        for (int cell = 0; cell < D::cellsPerTile; ++cell)
            expected.insert(expected.end(), {0, 255, 0, 255});
        EXPECT_EQ(tile(t).blendAlphas, expected);
    }
    for (const u32 t : {1u, 3u})
        EXPECT_TRUE(tile(t).blendAlphas.empty()) << t;
    frame();
    EXPECT_GT(player.device->videoDriver()->primitivesDrawn(0), 0u);
}

TEST_F(Nodes4EndToEnd, TheDefaultParticleNodeHoldsTenToNineteenParticlesAfterOneSecond)
{
    auto* sparks = dynamic_cast<CKestoParticleSystemSceneNode*>(manager->nodeByName("Sparks", nullptr));
    ASSERT_NE(sparks, nullptr);
    frame();
    EXPECT_TRUE(sparks->particles().empty()) << "the first frame records the time";
    clock.advanceMs(1000 - 16);
    frame();
    EXPECT_GE(sparks->particles().size(), 10u);
    EXPECT_LE(sparks->particles().size(), 19u);
    for (const scene::SParticle& p : sparks->particles())
        EXPECT_GT(p.velocity.Y, 0.0f) << "rising";
}

} // namespace
