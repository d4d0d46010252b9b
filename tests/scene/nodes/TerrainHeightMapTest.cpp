/*
 * Feeds height maps to terrain nodes from images encoded in memory, raw samples and fixture files,
 * then compares the grid, the render buffer, the patch count and the log with worked values. A
 * test makes a node with addTerrain, which takes the requested level count and the patch size,
 * loads it, and reads vertices at row * side + column. Rows run along X and columns along Z.
 * Refused loads are told apart by their logged message, so the RecordingLogger has to exist before
 * the load.
 */
#include "TerrainTestSupport.h"

#include "support/FakeClock.h"

#include <cmath>

namespace ulx::scene::test {
namespace {

using ulx::test::RecordingLogger;

class TerrainHeightMap : public TerrainTest
{
};

// Squaring the width decides the index type: 257 * 257 = 66049 vertices are too many for 16-bit
// indices, 255 * 255 = 65025 are not. A patch spans 16 quads, so 256 quads make 16 patches a side,
// while 254 make 15 and the last 14 quads go without a patch.
TEST_F(TerrainHeightMap, ImageWidthGivesTheGridAndItsIndexWidth)
{
    struct Case
    {
        u32 side;
        u32 vertices;
        video::EIndexType indices;
        s32 patches;
    };
    for (const Case c : {Case{257, 66049, video::EIT_32BIT, 16}, Case{255, 65025, video::EIT_16BIT, 15}}) {
        CTerrainSceneNode* node = addTerrain();
        // The image is taller than wide: only its width counts.
        ASSERT_TRUE(loadImage(node, pngOf(driver, c.side, c.side + 3, [](u32 x, u32) { return u8(x); })));
        EXPECT_EQ(node->grid().size, static_cast<s32>(c.side));
        EXPECT_EQ(gridOf(node)->vertexCount(), c.vertices);
        EXPECT_EQ(gridOf(node)->indexType(), c.indices);
        EXPECT_EQ(node->renderBuffer()->vertexCount(), c.vertices);
        EXPECT_EQ(node->renderBuffer()->indexType(), c.indices);
        EXPECT_EQ(node->patchCount(), c.patches);
        EXPECT_EQ(node->renderBuffer()->indexCount(), static_cast<u32>(16 * 16 * c.patches * c.patches * 6));
        EXPECT_EQ(node->heightMapFile(), "map.png");
    }
}

TEST_F(TerrainHeightMap, ImagePixelsGiveHeightsAndTextureCoordinates)
{
    CTerrainSceneNode* node = addTerrain(4, 3);
    // Row i of the grid reads image column side - 1 - i.
    const auto grey = [](u32 x, u32 y) { return u8(10 * x + y); };
    // Row 1, column 2 reads image column 3, row 2, so its height is 10 * 3 + 2 = 32. Weighting x
    // and y differently lets a swapped axis or a missing mirror show up.
    ASSERT_TRUE(loadImage(node, pngOf(driver, 5, 5, grey)));
    for (s32 i = 0; i < 5; ++i)
        for (s32 j = 0; j < 5; ++j)
            EXPECT_FLOAT_EQ(gridHeight(node, i, j), f32(grey(u32(4 - i), u32(j)))) << i << " " << j;
    const auto* grid = static_cast<const video::S3DVertex2TCoords*>(gridOf(node)->vertices());
    const video::S3DVertex2TCoords& v = grid[2 * 5 + 3];
    // Y is compared with itself, so this checks that the row became X and the column Z; the
    // heights were checked above.
    EXPECT_EQ(v.position, core::vector3df(2, v.position.Y, 3));
    EXPECT_EQ(v.texCoords, core::vector2df(0.5f, 0.75f));
    EXPECT_EQ(v.texCoords2, v.texCoords);
    EXPECT_EQ(v.color, video::SColor(0xffffffff));
}

TEST_F(TerrainHeightMap, FixtureImagesOfEachFormatLoad)
{
    for (const char* name : {"hills.png", "hills.bmp"}) {
        io::IReadFile* file = fileSystem->createReadFile(fixture(name).c_str());
        ASSERT_NE(file, nullptr) << name;
        CTerrainSceneNode* node = addTerrain();
        EXPECT_TRUE(node->loadHeightMapImage(file, video::SColor(0xff808080), 1)) << name;
        file->releaseReference();
        EXPECT_EQ(node->grid().size, 33) << name;
        EXPECT_EQ(node->patchCount(), 2) << name;
        // The hills are not flat.
        EXPECT_LT(node->grid().boundingBox.Minimum.Y + 10, node->grid().boundingBox.Maximum.Y) << name;
    }
}

TEST_F(TerrainHeightMap, PatchSizeCapsTheLevelCount)
{
    struct Case
    {
        s32 patchSize, requested, kept;
    };
    // From size 9 up, a patch size of 2^n + 1 allows n levels: 17 spans 16 = 2^4 quads, so a
    // request for 5 is cut to 4. A request below the cap stands, and size 5 keeps the 9 levels
    // asked for.
    const Case cases[] = {{9, 5, 3}, {17, 5, 4}, {33, 6, 5}, {65, 7, 6}, {129, 8, 7}, {17, 2, 2}, {5, 9, 9}};
    for (const Case& c : cases) {
        CTerrainSceneNode* node = addTerrain(c.requested, c.patchSize);
        ASSERT_TRUE(loadFloats(node, 129, [](s32, s32) { return 0.0f; })) << c.patchSize;
        EXPECT_EQ(node->grid().lodCount, c.kept) << c.patchSize;
    }
}

TEST_F(TerrainHeightMap, RawSamplesOfEachKind)
{
    struct Case
    {
        s32 bits;
        bool isSigned, isFloat;
        u32 sample;
        f32 height;
    };
    u32 oneAndHalf;
    const f32 f = 1.5f;
    std::memcpy(&oneAndHalf, &f, sizeof f);
    // Integer samples are scaled so that their top byte is the whole part of the height: 16-bit
    // values are divided by 256 (512 gives 2), 32-bit ones by 2^24 (3 << 24 gives 3). Signed kinds
    // read the same bits as two's complement, so the byte 0xf0 is 240 - 256 = -16. Floats are
    // taken as they are.
    const Case cases[] = {
        {8, false, false, 200, 200.0f},
        {8, true, false, 0xf0, -16.0f},
        {16, false, false, 512, 2.0f},
        {16, true, false, 0xff00, -1.0f},
        {32, false, false, 3u << 24, 3.0f},
        {32, true, false, 0xff000000u, -1.0f},
        {32, false, true, oneAndHalf, 1.5f},
        // Widths without a sample kind read nothing: every height is 0.
        {24, false, false, 0x123456, 0.0f},
    };
    for (const Case& c : cases) {
        CTerrainSceneNode* node = addTerrain(4, 3);
        const u32 bytes = u32(c.bits / 8);
        std::vector<u32> samples(16, 0);
        // Sample 6 is row 1, column 2 of a 4-wide grid, as 1 * 4 + 2 = 6. Raw rows are not
        // mirrored, unlike image columns.
        samples[6] = c.sample;
        ASSERT_TRUE(loadRaw(node, rawOf(samples, bytes), c.bits, c.isSigned, c.isFloat, 4)) << c.bits;
        EXPECT_FLOAT_EQ(gridHeight(node, 1, 2), c.height) << c.bits << " " << c.isSigned;
    }
    // Floats are 32-bit only.
    CTerrainSceneNode* node = addTerrain();
    // 64 bytes would be enough for 4 x 4 samples of two bytes, so the refusal comes from the float
    // flag and not from the size.
    EXPECT_FALSE(loadRaw(node, std::vector<u8>(64, 0), 16, false, true, 4));
}

TEST_F(TerrainHeightMap, RawFileOfToolSamplesTakesItsSideFromTheSize)
{
    io::IReadFile* file = fileSystem->createReadFile(fixture("level512.raw").c_str());
    ASSERT_NE(file, nullptr);
    CTerrainSceneNode* node = addTerrain(4, 3);
    // Width 0 asks for the side to be worked out from the file size; an 8 x 8 grid of two-byte
    // samples takes 128 bytes.
    EXPECT_TRUE(node->loadHeightMapRaw(file, 16, false, false, 0, video::SColor(0xffffffff), 0));
    file->releaseReference();
    EXPECT_EQ(node->grid().size, 8);
    EXPECT_FLOAT_EQ(gridHeight(node, 3, 4), 2.0f);
    // The raw loader does not name the height map.
    EXPECT_EQ(node->heightMapFile(), "");
}

TEST_F(TerrainHeightMap, RawFileMustHoldWidthSquaredSamplesAfterItsPosition)
{
    struct Case
    {
        u32 samples, skipped;
        bool loads;
    };
    // Width 8 at one byte a sample needs 64 bytes past the current position. 65 bytes with 2
    // skipped leave 63 and fail, 66 leave exactly 64 and load.
    for (const Case c : {Case{63, 0, false}, Case{64, 0, true}, Case{65, 2, false}, Case{66, 2, true}}) {
        RecordingLogger log;
        CTerrainSceneNode* node = addTerrain(4, 3);
        io::IReadFile* file = memoryFile(std::vector<u8>(c.samples, 7), "map.raw");
        file->seek(static_cast<s32>(c.skipped));
        EXPECT_EQ(node->loadHeightMapRaw(file, 8, false, false, 8, video::SColor(0xffffffff), 0), c.loads)
            << c.samples;
        file->releaseReference();
        EXPECT_EQ(log.has("Error reading heightmap RAW file: File is too small.", ELL_INFORMATION), !c.loads)
            << c.samples;
    }
}

TEST_F(TerrainHeightMap, ShortReadEmptiesTheGridButKeepsTheLastPatches)
{
    CTerrainSceneNode* node = addTerrain(4, 3);
    ASSERT_TRUE(loadFloats(node, 5, [](s32 i, s32) { return f32(i); }));
    ASSERT_EQ(node->patchCount(), 2);
    RecordingLogger log;
    // Width 0 takes the side from the whole file, ahead of the position.
    io::IReadFile* file = memoryFile(std::vector<u8>(64, 1), "map.raw");
    // Side 8 comes from all 64 bytes, but 54 are left after the seek, so the read runs out at
    // sample 54, which is row 6, column 6.
    file->seek(10);
    EXPECT_FALSE(node->loadHeightMapRaw(file, 8, false, false, 0, video::SColor(0xffffffff), 0));
    file->releaseReference();
    EXPECT_TRUE(log.has("Error reading heightmap RAW file.", ELL_INFORMATION));
    EXPECT_EQ(node->heightMapMesh()->meshBufferCount(), 0u);
    EXPECT_EQ(node->heightAt(1, 1), 0.0f);
    // Patch count, grid size and render buffer still describe the earlier 5 x 5 load, so they do
    // not tell whether the last load succeeded; the mesh buffer count does.
    EXPECT_EQ(node->patchCount(), 2);
    EXPECT_EQ(node->grid().size, 5);
    EXPECT_EQ(node->renderBuffer()->vertexCount(), 25u);
    drawFrame();
    EXPECT_TRUE(drawsOf(node->renderBuffer()).empty());
}

// Each of these once divided by zero, wrapped a 32-bit count or sized a
// grid of billions of vertices from a few bytes of input.
TEST_F(TerrainHeightMap, HostileSizesAreRefusedCleanly)
{
    struct Case
    {
        const char* what;
        std::function<bool(CTerrainSceneNode*)> load;
        s32 patchSize;
        const char* message;
    };
    auto image = [this](u32 w, u32 h) {
        return [this, w, h](CTerrainSceneNode* node) {
            return loadImage(node, pngOf(driver, w, h, [](u32, u32) { return u8(9); }));
        };
    };
    auto raw = [this](u32 size, s32 bits, s32 width) {
        return [=, this](CTerrainSceneNode* node) {
            return loadRaw(node, std::vector<u8>(size, 1), bits, false, false, width);
        };
    };
    // The messages show which check stops a load. 65536 squared is 2^32, which wraps to 0 in 32
    // bits, and must still count as more than 16 bytes. Widths 1 and -3 square to 1 and 9, pass
    // the size check on 16 bytes and are stopped by the width range. Three one-byte samples give a
    // side of 1. Below 8 bits, bits / 8 is 0 bytes a sample.
    const Case cases[] = {
        {"65536 x 1 image", image(65536, 1), 17, "Unable to load heightmap."},
        {"65535 x 1 image", image(65535, 1), 17, "Unable to load heightmap.: The image must be 2 to 4097 pixels wide."},
        {"4098 x 2 image", image(4098, 2), 17, "Unable to load heightmap.: The image must be 2 to 4097 pixels wide."},
        {"1 x 1 image", image(1, 1), 17, "Unable to load heightmap.: The image must be 2 to 4097 pixels wide."},
        {"patch size 1", image(33, 33), 1, "Unable to load heightmap.: The patch size is below 2."},
        {"patch size 0, raw", raw(64, 8, 8), 0, "Error reading heightmap RAW file: The patch size is below 2."},
        {"4-bit raw", raw(64, 4, 8), 17, "Error reading heightmap RAW file: Samples must be 8 bits or more."},
        {"0-bit raw", raw(64, 0, 0), 17, "Error reading heightmap RAW file: Samples must be 8 bits or more."},
        {"raw width 65536", raw(16, 8, 65536), 17, "Error reading heightmap RAW file: File is too small."},
        {"raw width 1", raw(16, 8, 1), 17, "Error reading heightmap RAW file: The grid must be 2 to 4097 samples wide."},
        {"raw width -3", raw(16, 8, -3), 17, "Error reading heightmap RAW file: The grid must be 2 to 4097 samples wide."},
        {"raw of one sample", raw(3, 8, 0), 17, "Error reading heightmap RAW file: The grid must be 2 to 4097 samples wide."},
    };
    for (const Case& c : cases) {
        RecordingLogger log;
        CTerrainSceneNode* node = addTerrain(4, c.patchSize);
        EXPECT_FALSE(c.load(node)) << c.what;
        EXPECT_TRUE(log.has(c.message, ELL_INFORMATION)) << c.what;
        // A refused first load leaves the node as it was after construction: no grid buffer, no
        // patches and height 0.
        EXPECT_EQ(node->heightMapMesh()->meshBufferCount(), 0u) << c.what;
        EXPECT_EQ(node->patchCount(), 0) << c.what;
        EXPECT_EQ(node->heightAt(0.5f, 0.5f), 0.0f) << c.what;
    }
}

TEST_F(TerrainHeightMap, TheWideFixtureImageIsRefusedByTheGridCap)
{
    RecordingLogger log;
    io::IReadFile* file = fileSystem->createReadFile(fixture("wide4098.png").c_str());
    ASSERT_NE(file, nullptr);
    CTerrainSceneNode* node = addTerrain();
    EXPECT_FALSE(node->loadHeightMapImage(file, video::SColor(0xffffffff), 0));
    file->releaseReference();
    EXPECT_TRUE(log.has("Unable to load heightmap.: The image must be 2 to 4097 pixels wide.", ELL_INFORMATION));
    EXPECT_EQ(node->heightMapFile(), "");
}

TEST_F(TerrainHeightMap, OneSmoothingPassWorksInPlace)
{
    CTerrainSceneNode* node = addTerrain(4, 3);
    // The pass replaces a height by the mean of its four neighbours, in ascending rows and
    // columns, and later vertices see values already replaced. (1, 2) becomes 4 / 4 = 1, then (1,
    // 3) becomes 1 / 4 = 0.25. (2, 2) finds 1 at both (1, 2) and (2, 1) and 0 at the other two, so
    // 2 / 4 = 0.5. Working from a copy would leave 0 there.
    ASSERT_TRUE(loadFloats(node, 5, [](s32 i, s32 j) { return i == 2 && j == 2 ? 4.0f : 0.0f; }, 1));
    EXPECT_FLOAT_EQ(gridHeight(node, 1, 2), 1.0f);
    EXPECT_FLOAT_EQ(gridHeight(node, 1, 3), 0.25f);
    EXPECT_FLOAT_EQ(gridHeight(node, 2, 1), 1.0f);
    EXPECT_FLOAT_EQ(gridHeight(node, 2, 2), 0.5f);
    EXPECT_FLOAT_EQ(gridHeight(node, 1, 1), 0.0f);
    // No pass, or a negative count, changes nothing.
    for (const s32 passes : {0, -2}) {
        CTerrainSceneNode* plain = addTerrain(4, 3);
        ASSERT_TRUE(loadFloats(plain, 5, [](s32 i, s32 j) { return i == 2 && j == 2 ? 4.0f : 0.0f; }, passes));
        EXPECT_FLOAT_EQ(gridHeight(plain, 2, 2), 4.0f);
    }
}

TEST_F(TerrainHeightMap, NormalsPointUpOnFlatAndTiltedMaps)
{
    struct Case
    {
        const char* what;
        std::function<f32(s32, s32)> height;
        core::vector3df normal;
    };
    // Heights rise by 1 per unit of X or Z, and the normal leans back against the rise: (-1, 1, 0)
    // for rows and (0, 1, -1) for columns, before r brings them to unit length.
    const f32 r = 1.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {"flat", [](s32, s32) { return 0.0f; }, {0, 1, 0}},
        {"rising along rows", [](s32 i, s32) { return f32(i); }, {-r, r, 0}},
        {"rising along columns", [](s32, s32 j) { return f32(j); }, {0, r, -r}},
    };
    for (const Case& c : cases) {
        CTerrainSceneNode* node = addTerrain(4, 3);
        ASSERT_TRUE(loadFloats(node, 5, c.height));
        // Corners, borders and inner vertices alike.
        for (s32 i = 0; i < 5; ++i)
            for (s32 j = 0; j < 5; ++j)
                EXPECT_TRUE(gridOf(node)->normal(u32(i * 5 + j)).equals(c.normal, 1e-5f))
                    << c.what << " " << i << " " << j;
    }
}

TEST_F(TerrainHeightMap, CornerBorderAndInnerNormalsSumTwoFourAndEightTriangles)
{
    CTerrainSceneNode* node = addTerrain(4, 3);
    ASSERT_TRUE(loadFloats(node, 3, [](s32 i, s32 j) { return i == 1 && j == 1 ? 1.0f : 0.0f; }));
    struct Case
    {
        s32 row, column;
        core::vector3df normal;
    };
    // A peak in the middle makes the result depend on which triangles are summed. At (2, 2) two
    // triangles with the normals (1, 1, 0) and (0, 1, 1) sum to (1, 2, 1), and dividing by the
    // square root of 6 gives (0.408, 0.816, 0.408).
    const Case cases[] = {
        {0, 0, {-0.673887f, 0.673887f, -0.302905f}}, {2, 2, {0.408248f, 0.816497f, 0.408248f}},
        {0, 1, {-0.220942f, 0.975287f, 0.0f}},       {1, 0, {0.189668f, 0.886552f, -0.421962f}},
        {1, 1, {-0.11196f, 0.993713f, 0.0f}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(gridOf(node)->normal(u32(c.row * 3 + c.column)).equals(c.normal, 1e-5f))
            << c.row << " " << c.column;
    // The render buffer gets the grid's normals.
    EXPECT_EQ(node->renderBuffer()->normal(0), gridOf(node)->normal(0));
}

TEST_F(TerrainHeightMap, TextureScalingRepeatsBothPairs)
{
    CTerrainSceneNode* node = addTerrain(4, 3);
    ASSERT_TRUE(loadFloats(node, 5, [](s32, s32) { return 0.0f; }));
    // The pointer is kept across the calls below, which relies on scaling rewriting the
    // coordinates in place; reallocated vertices would leave it dangling.
    const auto* v = static_cast<const video::S3DVertex2TCoords*>(node->renderBuffer()->vertices());
    node->scaleTextureCoordinates(4, 0);
    for (u32 k = 0; k < 25; ++k)
        EXPECT_EQ(v[k].texCoords, v[k].texCoords2) << k;
    // The first coordinate is 1 - row * scale / 4 and the second column * scale / 4, so row 2,
    // column 3 at scale 4 gives 1 - 2 = -1 and 3. A second scale of 0 copied the first pair.
    EXPECT_EQ(v[2 * 5 + 3].texCoords, core::vector2df(1 - 2, 3));
    const u32 before = node->renderBuffer()->vertexChangeId();
    node->scaleTextureCoordinates(4, 2);
    EXPECT_EQ(v[2 * 5 + 3].texCoords, core::vector2df(1 - 2, 3));
    EXPECT_EQ(v[2 * 5 + 3].texCoords2, core::vector2df(1 - 1, 1.5f));
    EXPECT_EQ(node->renderBuffer()->vertexChangeId(), before + 1);
}

TEST_F(TerrainHeightMap, EachLoadLogsItsDuration)
{
    // The clock stands still unless a test advances it, so the measured time is exactly 0. It has
    // to be in place before the load starts.
    ulx::test::FakeClock clock;
    RecordingLogger log;
    CTerrainSceneNode* node = addTerrain(4, 3);
    ASSERT_TRUE(loadImage(node, pngOf(driver, 5, 5, [](u32, u32) { return u8(1); })));
    EXPECT_TRUE(log.has("Generated terrain data (5x5) in 0.0000 seconds", ELL_INFORMATION));
    ASSERT_TRUE(loadFloats(node, 9, [](s32, s32) { return 0.0f; }));
    EXPECT_TRUE(log.has("Generated terrain data (9x9) in 0.0000 seconds", ELL_INFORMATION));
}

TEST_F(TerrainHeightMap, ImageLoadMarksBothArraysChanged)
{
    CTerrainSceneNode* node = addTerrain(4, 3);
    IDynamicMeshBuffer* buffer = node->renderBuffer();
    const u32 vertices = buffer->vertexChangeId(), indices = buffer->indexChangeId();
    ASSERT_TRUE(loadImage(node, pngOf(driver, 5, 5, [](u32, u32) { return u8(1); })));
    EXPECT_GT(buffer->vertexChangeId(), vertices);
    EXPECT_GT(buffer->indexChangeId(), indices);
    EXPECT_TRUE(node->recalculationForced());
}

} // namespace
} // namespace ulx::scene::test
