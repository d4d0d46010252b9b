// The program's terrain node: the blend of its painting, the tile meshes
// and when they are rebuilt, the buffer limit, the grass, the height query,
// the identity it keeps, damaged blocks and counts, tiles bound by id, the
// block's bytes and the clone.

#include "player/nodes/CKestoTerrainSceneNode.h"

#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/IMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/ITriangleSelector.h"
#include "scene/SMesh.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/SceneFrame.h"
#include "video/IImage.h"
#include "video/ITexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using Terrain = CKestoTerrainSceneNode;

namespace {

// Builds small terrains and checks what the node makes of them. addTerrain fills the grid, one
// record per point, two textures and the blend; it is the later setTextureScale, an attribute
// round trip, that gives the tiles their meshes, so a test changes grid, origin or grass before
// that call. meshOf then hands out one tile's mesh for a look at its vertices, indices and
// materials. The stream tests use TerrainBlock instead, whose lists and written counts can be set
// apart to make damaged input.
class KestoTerrain : public ::testing::Test
{
protected:
    // A terrain below the root (which holds it) over a grid of w x d points
    // with the given painting (row by row) and heights from h(x, z).
    template <class Height>
    Terrain* addTerrain(s32 w, s32 d, const std::vector<s32>& paint, Height h, s32 cellsPerTile = 0, s32 tiles = 1)
    {
        auto* terrain = new Terrain(nullptr, world.manager->rootNode(), world.manager, world.driver, 3);
        // Drops the reference from new. The root's reference keeps the node alive, so the returned
        // pointer is borrowed and must not be released by the test.
        terrain->releaseReference();
        Terrain::SGrid grid;
        grid.cellSize = 10;
        grid.width = w;
        grid.depth = d;
        grid.tilesX = grid.tilesZ = tiles;
        // With 0 given, a single tile takes w cells a side, as many as there are records: a 2 x 2
        // grid draws four cells, and its tile extent is 2 * 10 = 20.
        grid.cellsPerTile = cellsPerTile ? cellsPerTile : w;
        grid.tileExtent = grid.cellsPerTile * grid.cellSize;
        terrain->setGrid(grid);
        for (s32 z = 0; z < d; ++z)
            for (s32 x = 0; x < w; ++x) {
                Terrain::STerrainData cell;
                cell.height = h(x, z);
                // Records lie row by row with x running fastest, so in a grid 3 wide the point (1,
                // 1) is record 4. A painting shorter than the grid leaves the remaining records at
                // texture 0.
                const size_t i = static_cast<size_t>(x + z * w);
                cell.textureIndex = i < paint.size() ? paint[i] : 0;
                terrain->terrainData().append(cell);
            }
        terrain->addTexture(texture("a.png"));
        terrain->addTexture(texture("b.png"));
        // Derives both layers and the corner weights from the painting, so it has to follow the
        // loop that appends the records.
        terrain->computeBlend(0, 0, w, d);
        return terrain;
    }
    // The empty painting gives texture 0 to the whole grid, so no cell has a higher neighbour to
    // blend with.
    Terrain* flatTerrain(s32 w, s32 d, s32 cellsPerTile = 0, s32 tiles = 1)
    {
        return addTerrain(w, d, {}, [](s32, s32) { return 0.0f; }, cellsPerTile, tiles);
    }

    // Makes a 2 x 2 texture under the given name. The image is only a source and is released here;
    // the texture comes back without a reference for the caller to give up.
    video::ITexture* texture(const char* name)
    {
        video::IImage* image = world.driver->newImage(video::ECF_A8R8G8B8, core::size2du(2, 2));
        video::ITexture* t = world.driver->addTextureFromImage(name, image);
        image->releaseReference();
        return t;
    }

    static void setTextureScale(Terrain* terrain, f32 scale)
    {
        // The bag is first filled with the node's present values, so reading it back changes the
        // texture scale alone and leaves name, position and the rest as they were.
        Attributes bag;
        terrain->writeAttributes(bag.get());
        bag->storeFloat("TextureScale", scale);
        terrain->readAttributes(bag.get());
    }

    static scene::SMesh* meshOf(Terrain* terrain, u32 tile = 0)
    {
        // A tile number past the end and an empty tile entry both give null, which lets a test
        // assert on the result before it looks into the mesh.
        CKestoMeshSceneNode* node = tile < terrain->tiles().size() ? terrain->tiles()[tile] : nullptr;
        return node ? node->getOwnMesh() : nullptr;
    }

    KestoNodeWorld world;
};

TEST_F(KestoTerrain, TheBlendGivesOneLayerOrWeightsAtTheSharedCorners)
{
    // 3 x 3 cells, the centre painted 2 and its ring 1.
    Terrain* terrain = addTerrain(3, 3, {1, 1, 1, 1, 2, 1, 1, 1, 1}, [](s32, s32) { return 0.0f; });
    const auto& data = terrain->terrainData();
    const Terrain::STerrainData& centre = data[4];
    EXPECT_EQ(centre.firstLayer, 2);
    EXPECT_EQ(centre.secondLayer, 2) << "no higher neighbour: one layer, even beside other paint";
    for (const u8 w : centre.weights)
        EXPECT_EQ(w, 0);

    struct Row
    {
        u32 cell;
        // Corner order is (x, z), (x + 1, z), (x, z + 1), (x + 1, z + 1). Cell 0 touches the
        // centre with its far corner, hence 255 in the last place; cell 1 shares its whole far
        // edge, hence the last two.
        u8 weights[4];
    };
    // Each ring cell takes layer 2 at the corners it shares with the centre.
    for (const Row& r : std::vector<Row>{{0, {0, 0, 0, 255}},
                                         {1, {0, 0, 255, 255}},
                                         {2, {0, 0, 255, 0}},
                                         {3, {0, 255, 0, 255}},
                                         {5, {255, 0, 255, 0}},
                                         {6, {0, 255, 0, 0}},
                                         {7, {255, 255, 0, 0}},
                                         {8, {255, 0, 0, 0}}}) {
        SCOPED_TRACE(r.cell);
        EXPECT_EQ(data[r.cell].firstLayer, 1);
        EXPECT_EQ(data[r.cell].secondLayer, 2);
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(data[r.cell].weights[k], r.weights[k]) << k;
    }

    // Columns are searched left to right and the last column's find wins.
    Terrain* mixed = addTerrain(3, 3, {3, 0, 0, 0, 0, 0, 0, 0, 5}, [](s32, s32) { return 0.0f; });
    // Seen from the centre, paint 3 lies in the left column and paint 5 in the right one. Both are
    // higher than its own 0, and the right column is searched later, so 5 stays.
    EXPECT_EQ(mixed->terrainData()[4].secondLayer, 5);
}

TEST_F(KestoTerrain, TileMeshesAreRebuiltOnlyWhenTheTextureScaleChanges)
{
    // Two tiles a side with two cells each cover the 4 x 4 records, which gives the four tiles
    // asserted below.
    Terrain* terrain = addTerrain(4, 4, {0, 1}, [](s32 x, s32) { return static_cast<f32>(x); }, 2, 2);
    setTextureScale(terrain, 0.5f);
    ASSERT_EQ(terrain->tiles().size(), 4u);
    std::vector<const scene::IMeshBuffer*> before;
    for (u32 t = 0; t < 4; ++t) {
        ASSERT_NE(meshOf(terrain, t), nullptr);
        ASSERT_GT(meshOf(terrain, t)->meshBufferCount(), 0u);
        before.push_back(meshOf(terrain, t)->meshBuffer(0));
        // A selector is hung on each tile as a second witness: besides the buffer's address, its
        // presence or absence tells whether the tile was rebuilt.
        scene::ITriangleSelector* selector = world.manager->createTriangleBBSelector(terrain->tiles()[t]);
        terrain->tiles()[t]->setTriangleSelector(selector);
        selector->releaseReference();
    }
    // 0.5 + 5e-7 is a different float from 0.5, so this step shows that scales are compared with a
    // tolerance. An exact comparison would rebuild the tiles and drop their selectors.
    setTextureScale(terrain, 0.5f + 5e-7f);
    for (u32 t = 0; t < 4; ++t) {
        EXPECT_EQ(meshOf(terrain, t)->meshBuffer(0), before[t]);
        EXPECT_NE(terrain->tiles()[t]->triangleSelector(), nullptr);
    }
    setTextureScale(terrain, 0.25f);
    for (u32 t = 0; t < 4; ++t) {
        // The selector was made from the former mesh, so a rebuild has to take it off the tile;
        // kept, it would answer with triangles that are no longer drawn.
        EXPECT_EQ(terrain->tiles()[t]->triangleSelector(), nullptr) << t;
        const scene::IMeshBuffer* buffer = meshOf(terrain, t)->meshBuffer(0);
        const auto* v = static_cast<const video::S3DVertex*>(buffer->vertices());
        EXPECT_FLOAT_EQ(v[0].texCoords.X, v[0].position.X * 0.25f);
    }
}

TEST_F(KestoTerrain, ACellIsFourVerticesAndSixIndicesWithItsWeightsAsAlpha)
{
    // Heights are 0 at x = 0 and 3 at x = 1. With the origin's Y of 5 they become the 5 and 8 in
    // the corner table.
    Terrain* terrain = addTerrain(2, 2, {0, 1, 0, 0}, [](s32 x, s32) { return 3.0f * static_cast<f32>(x); });
    terrain->setGridOrigin(core::vector3df(100, 5, 200));
    setTextureScale(terrain, 0.1f);
    scene::SMesh* mesh = meshOf(terrain);
    ASSERT_NE(mesh, nullptr);
    // Cells painted 0 blend into texture 1 beside the cell painted 1, which
    // is plain; cell (0, 0) comes first.
    ASSERT_EQ(mesh->meshBufferCount(), 2u);
    const scene::IMeshBuffer* blend = mesh->meshBuffer(0);
    EXPECT_EQ(blend->material().Type, video::EMT_VERTEX_ALPHA_TWO_TEXTURE_BLEND);
    EXPECT_NE(blend->material().layerTexture(1), nullptr);
    EXPECT_TRUE(blend->material().Lighting);
    EXPECT_EQ(mesh->meshBuffer(1)->material().Type, video::EMT_SOLID);
    // Three cells are painted 0, each with four vertices and six indices of its own. Nothing is
    // shared between neighbours, since the same point can need a different weight in each cell.
    ASSERT_EQ(blend->vertexCount(), 12u);
    ASSERT_EQ(blend->indexCount(), 18u);
    const auto* v = static_cast<const video::S3DVertex*>(blend->vertices());
    const core::vector3df corners[4] = {{100, 5, 200}, {110, 8, 200}, {100, 5, 210}, {110, 8, 210}};
    // Cell (0, 0) meets the cell painted 1 along its x + 1 edge, so texture 1 has full weight at
    // corners 1 and 3 and none at 0 and 2.
    const u32 alpha[4] = {0, 255, 0, 255};
    for (u32 k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(v[k].position, corners[k]);
        EXPECT_EQ(v[k].color.alpha(), alpha[k]);
        // The colour stays white under the weight, so that alpha is the one channel that differs
        // between corners.
        EXPECT_EQ(v[k].color.color & 0xffffff, 0xffffffu);
        EXPECT_NEAR(v[k].texCoords.X, corners[k].X * 0.1f, 1e-4f);
        EXPECT_GT(v[k].normal.Y, 0.9f) << "normals point up";
    }
    // Both triangles share the diagonal from corner 0 to corner 3. The order within each one
    // matters for which side faces up.
    const u16 expected[6] = {0, 3, 1, 0, 2, 3};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(blend->indices()[i], expected[i]);
}

TEST_F(KestoTerrain, NoTileBufferReachesTheIndexLimit)
{
    // One tile of 200 x 200 cells makes 240,000 indices. At fewer than 65,536 in a buffer, that is
    // at most 10,922 cells each, so 40,000 cells need four buffers. The indices run out before the
    // vertices do.
    Terrain* terrain = flatTerrain(201, 201, 200);
    setTextureScale(terrain, 0.3f);
    scene::SMesh* mesh = meshOf(terrain);
    ASSERT_NE(mesh, nullptr);
    ASSERT_GE(mesh->meshBufferCount(), 4u) << "40,000 cells need a further buffer of the same texture";
    u32 indices = 0;
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i) {
        const scene::IMeshBuffer* b = mesh->meshBuffer(i);
        EXPECT_LT(b->vertexCount(), 65536u);
        EXPECT_LT(b->indexCount(), 65536u);
        EXPECT_EQ(b->material().layerTexture(0), mesh->meshBuffer(0)->material().layerTexture(0));
        indices += b->indexCount();
    }
    // The sum shows that no cell is lost or doubled where one buffer ends and the next begins.
    EXPECT_EQ(indices, 40000u * 6u);
}

TEST_F(KestoTerrain, GrassStandsAsTwoCrossedQuadsAndATileExtentOfZeroPlacesNone)
{
    Terrain* terrain = flatTerrain(4, 4, 4);
    Terrain::SGrassInstance blade;
    blade.bladeHeight = 2;
    blade.bladeWidth = 4;
    blade.x = 15;
    blade.z = 12;
    blade.textureIndex = 1;
    // Grass goes into the tile's mesh when that is built, so the blade has to be in the list
    // before the texture scale is set.
    terrain->grass().append(blade);
    setTextureScale(terrain, 0.5f);
    scene::SMesh* mesh = meshOf(terrain);
    const scene::IMeshBuffer* grass = nullptr;
    // Finds the grass by its material type, which does not depend on where its buffer stands among
    // those of the ground.
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i)
        if (mesh->meshBuffer(i)->material().Type == video::EMT_TRANS_ALPHACH_REF)
            grass = mesh->meshBuffer(i);
    ASSERT_NE(grass, nullptr);
    EXPECT_FLOAT_EQ(grass->material().Param1, 0.5f);
    // A blade is a flat quad, and culling would make it vanish when seen from behind.
    EXPECT_FALSE(grass->material().BackfaceCulling);
    ASSERT_EQ(grass->vertexCount(), 8u);
    ASSERT_EQ(grass->indexCount(), 12u);
    const auto* v = static_cast<const video::S3DVertex*>(grass->vertices());
    // Angle 0: the first quad runs along Z.
    EXPECT_EQ(v[0].position, core::vector3df(15, 0, 14));
    // The blade is 4 wide around z = 12, so its foot runs from 14 to 10; vertex 2 stands 2 higher,
    // above vertex 0.
    EXPECT_EQ(v[1].position, core::vector3df(15, 0, 10));
    EXPECT_EQ(v[2].position, core::vector3df(15, 2, 14));
    EXPECT_EQ(v[3].texCoords, core::vector2df(1, 0));
    EXPECT_EQ(v[0].normal, core::vector3df(0, 1, 0));
    // Index 6 is the first one of the second quad. That quad's vertices begin at 4 and the pattern
    // starts with a quad's third vertex, so the value is 4 + 2 = 6.
    EXPECT_EQ(grass->indices()[6], 6);
    // The boxes take the blades in, over the flat ground.
    EXPECT_FLOAT_EQ(grass->boundingBox().Maximum.Y, 2.0f);
    EXPECT_FLOAT_EQ(mesh->boundingBox().Maximum.Y, 2.0f);

    // A blade's tile depends on the tile extent. With an extent of zero or less no tile can be
    // found for it, while the ground mesh is still built.
    for (const s32 extent : {0, -10}) {
        Terrain* bare = flatTerrain(4, 4, 4);
        Terrain::SGrid grid = bare->grid();
        grid.tileExtent = extent;
        bare->setGrid(grid);
        // The first position would fit the tile if the extent were valid; infinity and NaN have no
        // tile number at all.
        for (const f32 x : {15.0f, std::numeric_limits<f32>::infinity(), std::numeric_limits<f32>::quiet_NaN()}) {
            blade.x = x;
            bare->grass().append(blade);
        }
        setTextureScale(bare, 0.5f);
        for (u32 i = 0; i < meshOf(bare)->meshBufferCount(); ++i)
            EXPECT_NE(meshOf(bare)->meshBuffer(i)->material().Type, video::EMT_TRANS_ALPHACH_REF);
    }
}

TEST_F(KestoTerrain, TheHeightQueryAtCellCentresAndOnBothTriangles)
{
    // A cell whose far corner is raised, so its two triangles differ.
    Terrain* terrain =
        addTerrain(2, 2, {}, [](s32 x, s32 z) { return x == 1 && z == 1 ? 8.0f : 2.0f * static_cast<f32>(x); });
    struct Row
    {
        f32 x, z, height;
        core::vector3df normal;
    };
    // 1.04 is the squared length of (0.2, -1, 0), the normal of the plane h = 0.2 x through three
    // corners. The other plane, h = 0.2 x + 0.6 z, takes in the raised corner. At (5, 5) they give
    // 1 and 4, and the query has to answer 1. Its normals point down, unlike those of the mesh.
    const f32 r = 1.0f / std::sqrt(1.04f);
    for (const Row& row : std::vector<Row>{
             // On the first triangle's long edge, the cell centre among them.
             {5, 5, 1, {0.2f * r, -r, 0}},
             {2, 8, 0.4f, {0.2f * r, -r, 0}},
             // On the second triangle's long edge.
             {2.5f, 2.5f, 2.0f, core::vector3df(0.2f, -1, 0.6f).normalize()},
             {7.5f, 7.5f, 6.0f, core::vector3df(0.2f, -1, 0.6f).normalize()},
         }) {
        SCOPED_TRACE(testing::Message() << row.x << ", " << row.z);
        core::vector3df normal(9, 9, 9);
        EXPECT_NEAR(terrain->heightAt(row.x, row.z, normal), row.height, 1e-4f);
        EXPECT_NEAR(normal.X, row.normal.X, 1e-4f);
        EXPECT_NEAR(normal.Y, row.normal.Y, 1e-4f);
        EXPECT_NEAR(normal.Z, row.normal.Z, 1e-4f);
    }

    // Without records, or with a cell size of 0: 0 and the normal unchanged.
    terrain->terrainData().erase(1, 3);
    Terrain::SGrid grid = terrain->grid();
    for (const s32 cell : {10, 0}) {
        grid.cellSize = cell;
        terrain->setGrid(grid);
        // A value that no query would produce, so that any write to the normal shows.
        core::vector3df normal(9, 9, 9);
        EXPECT_EQ(terrain->heightAt(5, 5, normal), 0.0f);
        EXPECT_EQ(normal, core::vector3df(9, 9, 9));
    }
}

TEST_F(KestoTerrain, MovingTheTerrainHasNoEffectOnTheDrawnTiles)
{
    Terrain* terrain = flatTerrain(2, 2);
    setTextureScale(terrain, 0.5f);
    // The camera looks at the ground so that the tile is in view. Without a drawn buffer the loop
    // below would check nothing, which the assertion before it rules out.
    placeCamera(world.manager, SCameraPlacement{{5, 20, -30}, {5, 0, 5}});
    terrain->setPosition(core::vector3df(100, 50, 0));
    terrain->setRotation(core::vector3df(0, 90, 0));
    drawFrame(world.manager, world.driver);
    ASSERT_FALSE(world.driver->meshBuffers.empty());
    // Tile vertices already hold their place in the world, the grid origin included, so the tiles
    // have to be drawn with an identity matrix.
    for (const auto& drawn : world.driver->meshBuffers)
        EXPECT_EQ(drawn.world, core::matrix4());
    EXPECT_EQ(terrain->position(), core::vector3df(0, 0, 0));
}

TEST_F(KestoTerrain, TileCountsBeyondTheCapAreRefused)
{
    // 70,000 is too many on one side alone. The two maxima multiply to about 4.6e18, far beyond 32
    // bits, so a wrapped product must not pass as a small count. The last row has a negative side.
    for (const auto& [x, z] : std::vector<std::pair<s32, s32>>{
             {70000, 1}, {std::numeric_limits<s32>::max(), std::numeric_limits<s32>::max()}, {-1, 4}}) {
        RecordingLogger log;
        Terrain* terrain = flatTerrain(2, 2, 2, 1);
        Terrain::SGrid grid = terrain->grid();
        grid.tilesX = x;
        grid.tilesZ = z;
        terrain->setGrid(grid);
        // Refusal comes before the first tile is made: the call returns false, no child appears
        // and the log gets a line.
        EXPECT_FALSE(terrain->rebuildMeshes(0, 0, 2, 2));
        EXPECT_TRUE(terrain->children().empty());
        EXPECT_FALSE(log.lines.empty());
    }
}

// The terrain block's fields in stream order.
struct TerrainBlock
{
    // In order: extent, cell size, tile extent, tiles X and Z, width, depth, cells per tile. They
    // agree with each other: 2 cells of 10 make a tile of 20, and 3 x 2 points need the six
    // records below.
    s32 grid[8] = {40, 10, 20, 2, 1, 3, 2, 2};
    s32 lighting = 1;
    core::vector3df origin{1, 2, 3};
    f32 scale = 0.25f;
    std::vector<const char*> textures{""};
    // Height and texture index of each point. The single 1 gives its neighbours a second layer to
    // blend into.
    std::vector<std::pair<f32, s32>> records{{1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};
    std::vector<std::vector<f32>> grass{{1, 2, 3, 4, 0.5f}};
    std::vector<s32> tiles{7, -1};
    // When set, these replace the written count while the list itself stays as it is, so a block
    // can promise more entries than it carries.
    std::optional<s32> textureCount, recordCount, grassCount, tileCount;

    // Writes the fields in the order of the stream: box, a reserved zero, grid, lighting, origin,
    // scale, then four lists, each behind its count.
    KestoBytes bytes() const
    {
        KestoBytes b;
        b.floats({-1, -2, -3, 4, 5, 6}).i32(0);
        for (const s32 v : grid)
            b.i32(v);
        b.i32(lighting).floats({origin.X, origin.Y, origin.Z}).f32v(scale);
        b.i32(textureCount.value_or(static_cast<s32>(textures.size())));
        for (const char* t : textures)
            b.str(t);
        b.i32(recordCount.value_or(static_cast<s32>(records.size())));
        for (const auto& [h, t] : records)
            b.f32v(h).i32(t);
        b.i32(grassCount.value_or(static_cast<s32>(grass.size())));
        for (const auto& g : grass)
            b.floats({g[0], g[1], g[2], g[3], g[4]}).i32(1);
        b.i32(tileCount.value_or(static_cast<s32>(tiles.size())));
        for (const s32 t : tiles)
            b.i32(t);
        return b;
    }
};

TEST_F(KestoTerrain, TheBlockHasItsGoldenBytesAndIsBlendedAfterReading)
{
    auto* terrain = new Terrain(nullptr, world.manager->rootNode(), world.manager, world.driver, 3);
    terrain->releaseReference();
    TerrainBlock block;
    // Ending exactly at the chunk's end shows that the reader took the whole block and nothing
    // beyond it.
    const BlockRead read = readBlockInto(terrain, block.bytes(), world.device);
    EXPECT_EQ(read.position, read.chunkEnd);
    EXPECT_EQ(terrain->grid().width, 3);
    EXPECT_EQ(terrain->gridOrigin(), core::vector3df(1, 2, 3));
    EXPECT_EQ(terrain->materialCount(), 1u);
    ASSERT_EQ(terrain->terrainData().size(), 6u);
    // The stream holds no layers or weights. Point 0 is painted 0 and its neighbour 1, so a second
    // layer of 1 can only come from blending the records once they are read.
    EXPECT_EQ(terrain->terrainData()[0].secondLayer, 1) << "blended after reading";
    EXPECT_EQ(terrain->grass().size(), 1u);
    // Spelled out byte by byte, low byte first, because a round trip alone would miss a mistake
    // made alike in reading and writing.
    const std::vector<u8> golden = {
        0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x40, 0xc0, // box minimum
        0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0xa0, 0x40, 0x00, 0x00, 0xc0, 0x40, // box maximum
        0x00, 0x00, 0x00, 0x00,                                                 // reserved
        0x28, 0, 0, 0, 0x0a, 0, 0, 0, 0x14, 0, 0, 0, 0x02, 0, 0, 0,             // extent, cell, tile, tiles X
        0x01, 0, 0, 0, 0x03, 0, 0, 0, 0x02, 0, 0, 0, 0x02, 0, 0, 0,             // tiles Z, width, depth, per tile
        0x01, 0, 0, 0,                                                          // lighting
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // origin
        0x00, 0x00, 0x80, 0x3e,                                                 // texture scale
        0x01, 0, 0, 0, 0x00, 0, 0, 0,                                           // one empty texture reference
        0x06, 0, 0, 0,                                                          // six records
        0x00, 0x00, 0x80, 0x3f, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x40, 1, 0, 0, 0, //
        0x00, 0x00, 0x40, 0x40, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x40, 0, 0, 0, 0, //
        0x00, 0x00, 0xa0, 0x40, 0, 0, 0, 0, 0x00, 0x00, 0xc0, 0x40, 0, 0, 0, 0, //
        0x01, 0, 0, 0,                                                          // one blade
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, //
        0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0x00, 0x3f, 1, 0, 0, 0,             //
        0x02, 0, 0, 0, 0x07, 0, 0, 0, 0xff, 0xff, 0xff, 0xff,                   // two tile ids
    };
    ASSERT_TRUE(sameBytes(block.bytes().b, golden));
    // The tile ids 7 and -1 are written back as read, although this scene has no tile nodes to
    // bind them to.
    EXPECT_TRUE(sameBytes(blockBytes(terrain, world.driver), golden));
}

TEST_F(KestoTerrain, CountsBeyondTheBlockAreRefusedBeforeAnythingIsMade)
{
    // 536,870,912 is 2^29: times the 8 bytes of a record it is 2^32, which wraps to 0 in 32 bits.
    // 100 is a harmless number that the bytes left in the block still cannot fill.
    const s32 huge = std::numeric_limits<s32>::max();
    for (int list = 0; list < 4; ++list) {
        for (const s32 count : {huge, 536870912, 100}) {
            SCOPED_TRACE(testing::Message() << "list " << list << " count " << count);
            TerrainBlock block;
            std::optional<s32>* counts[4] = {&block.textureCount, &block.recordCount, &block.grassCount,
                                             &block.tileCount};
            *counts[list] = count;
            RecordingLogger log;
            auto* terrain = new Terrain(nullptr, world.manager->rootNode(), world.manager, world.driver, 3);
            terrain->releaseReference();
            const BlockRead read = readBlockInto(terrain, block.bytes(), world.device);
            EXPECT_LE(read.position, read.chunkEnd);
            EXPECT_FALSE(log.lines.empty());
            // The limits are what the block really carries: six records, one blade and one
            // texture.
            EXPECT_LE(terrain->terrainData().size(), 6u);
            EXPECT_LE(terrain->grass().size(), 1u);
            EXPECT_LE(terrain->materialCount(), 1u);
        }
    }
}

TEST_F(KestoTerrain, DamagedGridsAreLoggedAndShortDataIsSkipped)
{
    struct Row
    {
        s32 width, depth;
        bool damaged;
    };
    // 65536 x 65536 is 2^32 and wraps to 0 in 32 bits, so it counts as damaged. 2^30 and 3 * 2^28
    // points still fit, and these grids are accepted though just six records follow.
    for (const Row& r : std::vector<Row>{{-3, 2, true},
                                         {3, -2, true},
                                         {65536, 65536, true},
                                         {1 << 30, 1, false},
                                         {3, 1 << 28, false}}) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.depth);
        TerrainBlock block;
        block.grid[5] = r.width;
        block.grid[6] = r.depth;
        // A huge tile beside a modest 4 x 4 tile count, so that the grid's size is put to the test
        // and not the cap on tiles.
        block.grid[7] = 1 << 20;
        block.grid[3] = block.grid[4] = 4;
        RecordingLogger log;
        auto* terrain = new Terrain(nullptr, world.manager->rootNode(), world.manager, world.driver, 3);
        terrain->releaseReference();
        readBlockInto(terrain, block.bytes(), world.device);
        EXPECT_EQ(log.has("Terrain grid is damaged, its painting is not blended", ELL_ERROR), r.damaged);
        // Only the six records are visited, however large the grid.
        EXPECT_TRUE(terrain->rebuildMeshes(0, 0, r.width, r.depth));
        // Both results are dropped. What counts is that a query far outside the grid, or with a
        // NaN that has no cell number, comes back at all.
        core::vector3df normal(9, 9, 9);
        (void)terrain->heightAt(1e9f, 5, normal);
        (void)terrain->heightAt(std::numeric_limits<f32>::quiet_NaN(), 5, normal);
    }
}

TEST_F(KestoTerrain, TilesAreBoundByIdAfterReadingAndTheCloneTakesDataTexturesAndBox)
{
    Terrain* terrain = flatTerrain(2, 2, 1, 2);
    setTextureScale(terrain, 0.5f);
    ASSERT_EQ(terrain->tiles().size(), 4u);
    // Distinct ids let each tile be told apart after the round trip, as the stream refers to tiles
    // by id.
    for (u32 t = 0; t < 4; ++t)
        terrain->tiles()[t]->setId(static_cast<s32>(50 + t));
    terrain->tiles()[2]->setId(-1);
    auto* back = world.roundTrip<Terrain>(terrain);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->tiles().size(), 4u);
    EXPECT_EQ(back->tiles()[2], nullptr) << "-1 is an empty entry";
    for (const u32 t : {0u, 1u, 3u}) {
        ASSERT_NE(back->tiles()[t], nullptr);
        EXPECT_EQ(back->tiles()[t]->id(), static_cast<s32>(50 + t));
        EXPECT_EQ(back->tiles()[t]->parent(), back);
        EXPECT_GT(back->tiles()[t]->getOwnMesh()->meshBufferCount(), 0u);
    }

    // The clone gets the records and its own materials over the same textures, but neither grid
    // nor tiles, so it has nothing to draw until those are set.
    auto* copy = dynamic_cast<Terrain*>(terrain->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->terrainData().size(), 4u);
    EXPECT_EQ(copy->materialCount(), 2u);
    EXPECT_EQ(copy->material(1)->layerTexture(0), terrain->material(1)->layerTexture(0));
    EXPECT_EQ(copy->grid().width, 0) << "the grid stays at its defaults";
    EXPECT_TRUE(copy->tiles().empty());
    EXPECT_EQ(copy->material(2), nullptr);
}

TEST_F(KestoTerrain, AttributesAreTheSimpleSetAndTextureScale)
{
    Terrain* terrain = flatTerrain(2, 2);
    Attributes bag;
    terrain->writeAttributes(bag.get());
    EXPECT_EQ(bag.keys(), (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Visible", "TextureScale"}));
    EXPECT_FLOAT_EQ(bag->fetchFloat("TextureScale"), 0.02f);
    // Asked for the full set, the node writes no keys at all, not even its own TextureScale.
    Attributes full;
    io::SAttributeReadWriteOptions options = fullAttributeSet();
    terrain->writeAttributes(full.get(), &options);
    EXPECT_TRUE(full.keys().empty());
}

} // namespace
