/*
 * Drives a terrain node through drawn frames and reads back the patch levels, the index count and
 * what the driver recorded. The node picks its levels in drawFrame, and there only when the camera
 * has moved far enough or a recalculation is forced, so tests place the camera or the node first,
 * draw, and then look. A level of -1 marks a patch outside the view. Further tests cover heights,
 * index lists, placement, attributes, cloning, creation through the scene manager and ray hits on
 * the surface.
 */
#include "TerrainTestSupport.h"

#include "foundation/io/IAttributes.h"
#include "scene/ISceneCollisionManager.h"
#include "scene/ISceneNodeFactory.h"
#include "scene/ITriangleSelector.h"
#include "scene/SCameraFrustum.h"
#include "support/FakeClock.h"
#include "scene/nodes/CCubeSceneNode.h"

#include <cmath>
#include <limits>
#include <set>

namespace ulx::scene::test {
namespace {

using ulx::test::RecordingLogger;

class TerrainNode : public TerrainTest
{
protected:
    void placeCamera(const core::vector3df& position, const core::vector3df& target)
    {
        camera->setPosition(position);
        camera->setTarget(target);
        // Brings the absolute transformation up to date at once, so that the next frame measures
        // from the new place.
        camera->updateAbsoluteTransformation();
    }

    // A flat side x side terrain at the origin.
    CTerrainSceneNode* flatTerrain(s32 side, s32 lodCount = 5, s32 patchSize = 17)
    {
        CTerrainSceneNode* node = addTerrain(lodCount, patchSize);
        EXPECT_TRUE(loadFloats(node, side, [](s32, s32) { return 0.0f; }));
        return node;
    }

    static std::vector<s32> levelsOf(CTerrainSceneNode* node)
    {
        core::array<s32> levels;
        node->currentPatchLods(levels);
        return std::vector<s32>(levels.begin(), levels.end());
    }

    static std::vector<f64> distancesOf(CTerrainSceneNode* node)
    {
        // Squared distances. The array can be longer than lodCount, since a load may lower the
        // count and keep the entries.
        const core::array<f64>& d = node->grid().lodDistances;
        return std::vector<f64>(d.begin(), d.end());
    }
};

TEST_F(TerrainNode, LevelsSwitchAtTheSquaredPatchDistances)
{
    // Five levels are requested and patch size 17 allows four. Entry i is (17 * (i + 1 + i / 2))^2
    // with whole division: the factors 1, 2, 4 and 5 give 17^2 = 289, 34^2, 68^2 and 85^2.
    CTerrainSceneNode* node = flatTerrain(17);
    EXPECT_EQ(node->grid().lodCount, 4);
    EXPECT_EQ(distancesOf(node), (std::vector<f64>{289, 1156, 4624, 7225}));
    // Every frame recomputes.
    node->setCameraMovementDelta(0);
    struct Case
    {
        f32 distance;
        s32 level;
    };
    // The level is the last one whose distance is reached: 33.9^2 = 1149.21 is below 1156 and
    // stays at 0, 34^2 equals it and gives 1. Anything nearer than the first distance is level 0
    // as well.
    const Case cases[] = {{5, 0}, {17, 0}, {33.9f, 0}, {34, 1}, {67.9f, 1}, {68, 2}, {84.9f, 2}, {85, 3}, {400, 3}};
    for (const Case& c : cases) {
        // The patch centre is (8, 0, 8).
        placeCamera(core::vector3df(8, 0, 8 - c.distance), core::vector3df(8, 0, 8));
        drawFrame();
        EXPECT_EQ(levelsOf(node), std::vector<s32>{c.level}) << c.distance;
    }
}

TEST_F(TerrainNode, CameraWithinTheDeltasKeepsTheLevels)
{
    CTerrainSceneNode* node = flatTerrain(17);
    placeCamera(core::vector3df(8, 0, -92), core::vector3df(8, 0, 8));
    drawFrame();
    ASSERT_EQ(levelsOf(node), std::vector<s32>{3});
    EXPECT_FALSE(node->recalculationForced());
    // A level no update would choose shows whether the update ran.
    node->setPatchLod(0, 0, 1);
    // Camera and target shift together, so the view does not turn. A shift of 9.9 is within the
    // movement delta and the marker stays; at 10 the levels are recomputed. The shift is measured
    // from the last update, not the last frame, or the step from 17.9 to 18 would be too small.
    placeCamera(core::vector3df(17.9f, 0, -92), core::vector3df(17.9f, 0, 8));
    drawFrame();
    EXPECT_EQ(levelsOf(node), std::vector<s32>{1});
    placeCamera(core::vector3df(18, 0, -92), core::vector3df(18, 0, 8));
    drawFrame();
    EXPECT_EQ(levelsOf(node), std::vector<s32>{3});
    // A placement change forces the next update.
    node->setPatchLod(0, 0, 1);
    // The node is already at the origin: setting the same position still forces the update.
    node->setPositionRaw(core::vector3df(0, 0, 0));
    EXPECT_TRUE(node->recalculationForced());
    drawFrame();
    EXPECT_EQ(levelsOf(node), std::vector<s32>{3});
}

TEST_F(TerrainNode, PatchTouchingTheFrustumBoxIsDrawn)
{
    CTerrainSceneNode* node = flatTerrain(17);
    drawFrame();
    const core::aabbox3df view = camera->viewFrustum()->boundingBox;
    // About the origin, the placement moves the grid exactly.
    node->setRotationPivot(core::vector3df(0, 0, 0));
    // Patch and view box share just one X plane. Touching counts as visible, while a start at the
    // next larger float does not. Both placements force an update, so the camera can stay where it
    // is.
    node->setPositionRaw(core::vector3df(view.Maximum.X, 0, 0));
    ASSERT_EQ(node->patchBoundingBox(0, 0).Minimum.X, view.Maximum.X);
    drawFrame();
    EXPECT_EQ(levelsOf(node), std::vector<s32>{3});
    EXPECT_EQ(node->indexCount(), 24u);
    node->setPositionRaw(core::vector3df(std::nextafter(view.Maximum.X, 1e30f), 0, 0));
    drawFrame();
    EXPECT_EQ(levelsOf(node), std::vector<s32>{-1});
    EXPECT_EQ(node->indexCount(), 0u);
}

TEST_F(TerrainNode, OverrideAfterALoadStopsTheRecomputation)
{
    CTerrainSceneNode* plain = flatTerrain(17);
    // Scaling X and Z by 2 multiplies the squared distances by 2 * 2: 289 becomes 1156.
    plain->setScaleRaw(core::vector3df(2, 1, 2));
    EXPECT_EQ(distancesOf(plain), (std::vector<f64>{1156, 4624, 18496, 28900}));

    CTerrainSceneNode* node = flatTerrain(17);
    EXPECT_FALSE(node->overrideLodDistance(node->grid().lodCount, 50));
    EXPECT_FALSE(node->overrideLodDistance(-1, 50));
    node->setScaleRaw(core::vector3df(2, 1, 2));
    EXPECT_EQ(distancesOf(node), (std::vector<f64>{289, 1156, 4624, 7225}));
    EXPECT_TRUE(node->overrideLodDistance(3, 10));
    // The distance is given unsquared and stored squared.
    EXPECT_EQ(distancesOf(node)[3], 100.0);
}

// The distances exist from construction, so an early override keeps its
// place and the level update reads only filled entries.
TEST_F(TerrainNode, OverrideBeforeTheFirstLoadIsKept)
{
    CTerrainSceneNode* node = addTerrain(5, 17);
    EXPECT_EQ(distancesOf(node), (std::vector<f64>{289, 1156, 4624, 7225, 14161}));
    EXPECT_TRUE(node->overrideLodDistance(1, 10));
    ASSERT_TRUE(loadFloats(node, 17, [](s32, s32) { return 0.0f; }));
    EXPECT_EQ(node->grid().lodCount, 4);
    EXPECT_EQ(distancesOf(node), (std::vector<f64>{289, 100, 4624, 7225, 14161}));
    // The camera is 20 from the centre. 400 reaches the overridden 100 but not 4624, so level 1 is
    // chosen, where the computed 1156 would have given 0.
    placeCamera(core::vector3df(8, 0, -12), core::vector3df(8, 0, 8));
    drawFrame();
    EXPECT_EQ(levelsOf(node), std::vector<s32>{1});
}

TEST_F(TerrainNode, EdgesNextToACoarserPatchUseItsVertices)
{
    struct Case
    {
        s32 row, column;
        // The shared edge's fixed grid coordinate and which axis it runs along.
        bool edgeIsColumn;
        u32 edge;
    };
    // Patch (0, 0) against its next column, patch (1, 0) against its
    // previous row.
    for (const Case c : {Case{0, 0, true, 16}, Case{1, 0, false, 16}}) {
        // At level 3 the neighbour has vertices 8 apart, at level 1 they are 2 apart like those of
        // the patch tested. Edge vertices that the coarse side lacks would open cracks, so the
        // finer patch must leave them out.
        for (const s32 neighbour : {3, 1}) {
            CTerrainSceneNode* node = flatTerrain(33);
            ASSERT_EQ(node->patchCount(), 2);
            for (s32 r = 0; r < 2; ++r)
                for (s32 k = 0; k < 2; ++k)
                    node->setPatchLod(r, k, neighbour);
            node->setPatchLod(c.row, c.column, 1);
            core::array<u32> indices;
            // Level -1 takes the level set on the patch. The array is larger than what was
            // written, so just the first 8 * 8 * 6 entries are read.
            const s32 written = node->indicesForPatch(indices, c.row, c.column, -1);
            ASSERT_EQ(written, 8 * 8 * 6);
            std::set<u32> along;
            for (s32 i = 0; i < written; ++i) {
                // An index is row * 33 + column, which splits back into the two. With the coarse
                // neighbour the shared edge keeps 3 vertices, at 0, 8 and 16, instead of 9.
                const u32 gridRow = indices[u32(i)] / 33, gridColumn = indices[u32(i)] % 33;
                if ((c.edgeIsColumn ? gridColumn : gridRow) == c.edge)
                    along.insert(c.edgeIsColumn ? gridRow : gridColumn);
            }
            const u32 first = c.edgeIsColumn ? u32(c.row * 16) : u32(c.column * 16);
            if (neighbour == 3)
                EXPECT_EQ(along, (std::set<u32>{first, first + 8, first + 16})) << c.row;
            else
                EXPECT_EQ(along.size(), 9u) << c.row;
        }
    }
}

TEST_F(TerrainNode, HeightAtInterpolatesTheGridAndAnswersOutsideIt)
{
    CTerrainSceneNode* none = addTerrain();
    EXPECT_EQ(none->heightAt(1, 1), 0.0f);

    CTerrainSceneNode* node = addTerrain(4, 3, core::vector3df(10, 5, 20), core::vector3df(0, 0, 0),
                                         core::vector3df(2, 3, 2));
    ASSERT_TRUE(loadFloats(node, 5, [](s32 i, s32 j) { return f32(10 * i + j); }));
    struct Case
    {
        f32 gx, gz, height;
    };
    // The answer for a point off a loaded grid; a node with no grid answers 0.
    const f32 outside = -999999.875f;
    // Queries are in world units: grid point (1.5, 2.25) has the height (15 + 2.25) * 3 + 5 =
    // 56.75 after scale and position. Row or column 4, the last vertex, starts no quad and counts
    // as outside. NaN has to be outside too, although both < and > are false for it.
    const Case cases[] = {
        {1.5f, 2.25f, (15 + 2.25f) * 3 + 5},
        {0, 0, 5},
        {3.75f, 0.5f, (37.5f + 0.5f) * 3 + 5},
        {4, 1, outside},
        {1, 4, outside},
        {-0.5f, 1, outside},
        {1, 7, outside},
        {std::numeric_limits<f32>::quiet_NaN(), 1, outside},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(node->heightAt(10 + 2 * c.gx, 20 + 2 * c.gz), c.height) << c.gx << " " << c.gz;
}

TEST_F(TerrainNode, IndicesForPatch)
{
    CTerrainSceneNode* node = flatTerrain(33);
    core::array<u32> indices;
    // The return value tells how many indices are valid. The array keeps room for 17 * 17 * 6
    // whatever the level: level 0 fills 16 * 16 * 6 = 1536, level 2 with steps of 4 fills 4 * 4 *
    // 6 = 96.
    EXPECT_EQ(node->indicesForPatch(indices, 0, 1, 0), 1536);
    EXPECT_EQ(indices.size(), 17u * 17u * 6u);
    EXPECT_EQ(node->indicesForPatch(indices, 1, 1, 2), 96);
    EXPECT_EQ(indices.size(), 17u * 17u * 6u);
    for (const s32 bad : {node->indicesForPatch(indices, -1, 0, 0), node->indicesForPatch(indices, 0, 2, 0),
                          node->indicesForPatch(indices, 0, 0, -2), node->indicesForPatch(indices, 0, 0, 4)})
        EXPECT_EQ(bad, -1);

    // A given level is used for the call only.
    node->setPatchLod(1, 0, -1);
    const std::vector<s32> before = levelsOf(node);
    EXPECT_EQ(node->indicesForPatch(indices, 1, 0, 3), 24);
    EXPECT_EQ(levelsOf(node), before);

    core::array<u32> untouched;
    for (u32 i = 0; i < 5; ++i)
        untouched.append(i);
    // The patch's own level is -1, so there is nothing to write: -2 sets this apart from bad
    // arguments, and the array keeps its size.
    EXPECT_EQ(node->indicesForPatch(untouched, 1, 0, -1), -2);
    EXPECT_EQ(untouched.size(), 5u);
}

TEST_F(TerrainNode, InvisibleNodeRegistersNothing)
{
    CTerrainSceneNode* node = flatTerrain(17);
    auto* child = new CCubeSceneNode(1, node, manager, -1);
    // The parent holds the child from here on, so the creating reference is given up.
    child->releaseReference();
    ASSERT_TRUE(node->recalculationForced());
    node->setVisible(false);
    drawFrame();
    // A hidden frame must not use up the pending update, or the node would come back with stale
    // levels.
    EXPECT_TRUE(node->recalculationForced());
    EXPECT_TRUE(driver->meshBuffers.empty());

    node->setVisible(true);
    drawFrame();
    EXPECT_FALSE(node->recalculationForced());
    EXPECT_EQ(drawsOf(node->renderBuffer()).size(), 1u);
    EXPECT_EQ(driver->meshBuffers.size(), 2u);

    // Without a camera nothing happens either.
    node->setPositionRaw(core::vector3df(1, 0, 0));
    manager->setActiveCamera(nullptr);
    drawFrame();
    EXPECT_TRUE(node->recalculationForced());
}

TEST_F(TerrainNode, DrawNarrowsTheIndexCountForTheCallOnly)
{
    CTerrainSceneNode* node = flatTerrain(33);
    node->material(0)->Wireframe = true;
    // The patches lie far beyond 85 units, so at most 4 * 24 = 96 of the 6144 indices are in use.
    placeCamera(core::vector3df(16, 0, -300), core::vector3df(16, 0, 16));
    drawFrame();
    const u32 drawn = node->indexCount();
    ASSERT_GT(drawn, 0u);
    ASSERT_LT(drawn, 4u * 1536u);
    // The full count is back after the draw; the smaller one shows up in the primitives passed to
    // the driver.
    EXPECT_EQ(node->renderBuffer()->indexCount(), 4u * 1536u);
    const auto draws = drawsOf(node->renderBuffer());
    ASSERT_EQ(draws.size(), 1u);
    // The identity, because the placement is already in the vertices.
    EXPECT_EQ(draws[0].world, core::matrix4());
    EXPECT_TRUE(draws[0].material.Wireframe);
    bool found = false;
    for (const auto& p : driver->primitives) {
        if (p.vertices != node->renderBuffer()->vertices())
            continue;
        found = true;
        EXPECT_EQ(p.primitiveCount, drawn / 3);
        EXPECT_EQ(p.vertexCount, 33u * 33u);
        EXPECT_EQ(p.indexType, video::EIT_16BIT);
    }
    EXPECT_TRUE(found);
}

TEST_F(TerrainNode, DebugViewsAndTheCountReportOncePerSecondForAllTerrains)
{
    // The last report time is shared by the whole process: start far past
    // any earlier test's clock.
    ulx::test::FakeClock clock(1000000, 900000000);
    CTerrainSceneNode* a = flatTerrain(33);
    CTerrainSceneNode* b = flatTerrain(17);
    a->setDebugDataVisible(1 | 32);
    b->setDebugDataVisible(2 | 32);
    auto reports = [](const RecordingLogger& log) {
        s32 n = 0;
        for (const std::string& line : log.lines)
            n += line.rfind("Count: ", 0) == 0;
        return n;
    };
    {
        RecordingLogger log;
        drawFrame();
        EXPECT_EQ(reports(log), 1);
        // From whichever terrain draws first.
        EXPECT_TRUE(log.has("Count: 4, Visible: 4", ELL_INFORMATION) ||
                    log.has("Count: 1, Visible: 1", ELL_INFORMATION));
    }
    s32 white = 0, red = 0;
    for (const auto& box : driver->boxes3D) {
        white += box.color == video::SColor(0xffffffff) && box.box == a->grid().boundingBox;
        red += box.color == video::SColor(0xffff0000);
    }
    EXPECT_EQ(white, 1);
    // One red box for each patch of both terrains: four for the larger, one for the smaller.
    EXPECT_EQ(red, 4 + 1);
    // Exactly 1000 ms is not enough; the report comes when more has passed.
    clock.advanceMs(1000);
    {
        RecordingLogger log;
        drawFrame();
        EXPECT_EQ(reports(log), 0);
    }
    clock.advanceMs(1);
    {
        RecordingLogger log;
        drawFrame();
        EXPECT_EQ(reports(log), 1);
    }
}

TEST_F(TerrainNode, PlacementRotatesAboutThePivotAndKeepsTheBaseValues)
{
    CTerrainSceneNode* node = flatTerrain(17);
    EXPECT_EQ(node->grid().rotationPivot, core::vector3df(8, 0, 8));
    // A quarter turn about (8, 0, 8): vertex 0 is off by (-8, -8) in X and Z, turns to (8, -8) and
    // lands on (16, 0, 0).
    node->setRotationRaw(core::vector3df(0, 90, 0));
    EXPECT_TRUE(node->renderBuffer()->position(0).equals(core::vector3df(16, 0, 0), 1e-4f));
    EXPECT_TRUE(node->renderBuffer()->position(16).equals(core::vector3df(0, 0, 0), 1e-4f));
    EXPECT_TRUE(node->renderBuffer()->position(16 * 17).equals(core::vector3df(16, 0, 16), 1e-4f));
    node->setPositionRaw(core::vector3df(0, 7, 0));
    EXPECT_TRUE(node->renderBuffer()->position(0).equals(core::vector3df(16, 7, 0), 1e-4f));
    EXPECT_EQ(node->position(), core::vector3df(0, 7, 0));
    EXPECT_EQ(node->rotation(), core::vector3df(0, 90, 0));
    // The base's own placement stays as constructed.
    EXPECT_EQ(node->relativeTransformation().translation(), core::vector3df(0, 0, 0));
    EXPECT_EQ(node->typeId(), ESNT_TERRAIN);
    EXPECT_EQ(node->automaticCulling(), EAC_OFF);
    EXPECT_EQ(node->materialCount(), 1u);
    EXPECT_EQ(node->material(1), nullptr);
    // The material arrives with the first load; until then even slot 0 is null.
    EXPECT_EQ(addTerrain()->material(0), nullptr);
}

TEST_F(TerrainNode, FillMeshBufferForLodAppendsTheWholeGrid)
{
    CTerrainSceneNode* none = addTerrain();
    CDynamicMeshBuffer empty(video::EVT_2TCOORDS, video::EIT_16BIT);
    none->fillMeshBufferForLod(empty, 0);
    EXPECT_EQ(empty.vertexCount(), 0u);

    CTerrainSceneNode* node = flatTerrain(33);
    struct Case
    {
        video::EVertexType kind;
        s32 level;
        u32 indices;
    };
    for (const Case c : {Case{video::EVT_2TCOORDS, 1, 4 * 8 * 8 * 6}, Case{video::EVT_TANGENTS, 0, 4 * 1536},
                         Case{video::EVT_STANDARD, 99, 4 * 4 * 6}}) {
        CDynamicMeshBuffer target(c.kind, video::EIT_32BIT);
        // The target already holds one vertex, so appended indices are shifted by 1 and none may
        // point at vertex 0. Level 99 is brought down to the coarsest, 3, with 4 quads a patch.
        target.vertexBuffer().append(video::S3DVertexTangents());
        node->fillMeshBufferForLod(target, c.level);
        EXPECT_EQ(target.vertexCount(), 1u + 33u * 33u);
        EXPECT_EQ(target.vertexType(), c.kind);
        EXPECT_EQ(target.indexType(), video::EIT_16BIT);
        ASSERT_EQ(target.indexCount(), c.indices) << c.level;
        for (u32 i = 0; i < target.indexCount(); ++i) {
            const u32 k = target.indexBuffer().at(i);
            ASSERT_GE(k, 1u);
            ASSERT_LT(k, target.vertexCount());
        }
        EXPECT_EQ(target.position(1 + 33 * 2 + 5), core::vector3df(2, 0, 5));
    }
}

TEST_F(TerrainNode, AttributesCarryTheHeightMapAndTextureScales)
{
    CTerrainSceneNode* node = addTerrain();
    io::IAttributes* in = fileSystem->createEmptyAttributes();
    node->writeAttributes(in);
    in->storeString("Heightmap", fixture("hills.png").c_str());
    in->storeFloat("TextureScale1", 0);
    in->storeFloat("TextureScale2", 3);
    in->storeVector3d("Position", core::vector3df(0, 2, 0));
    node->readAttributes(in);
    in->releaseReference();
    EXPECT_EQ(node->grid().size, 33);
    EXPECT_EQ(node->heightMapFile(), fixture("hills.png").c_str());
    EXPECT_EQ(node->position(), core::vector3df(0, 2, 0));
    EXPECT_EQ(node->renderBuffer()->position(0).Y, gridHeight(node, 0, 0) + 2);

    io::IAttributes* out = fileSystem->createEmptyAttributes();
    node->writeAttributes(out);
    EXPECT_EQ(out->fetchString("Heightmap"), fixture("hills.png").c_str());
    // A stored first scale of 0 is taken as 1.
    EXPECT_EQ(out->fetchFloat("TextureScale1"), 1.0f);
    EXPECT_EQ(out->fetchFloat("TextureScale2"), 3.0f);

    RecordingLogger log;
    out->storeString("Heightmap", "missing.png");
    node->readAttributes(out);
    out->releaseReference();
    EXPECT_TRUE(log.has("could not open heightmap: missing.png", ELL_INFORMATION));
    // A height map that cannot be opened leaves the grid already loaded.
    EXPECT_EQ(node->grid().size, 33);
}

TEST_F(TerrainNode, CloneHasFourLevelsAndPatchSize17)
{
    CTerrainSceneNode* node = addTerrain(2, 9, core::vector3df(1, 2, 3));
    io::IReadFile* file = fileSystem->createReadFile(fixture("hills.png").c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(node->loadHeightMapImage(file, video::SColor(0xffffffff), 0));
    file->releaseReference();
    node->scaleTextureCoordinates(3, 2);
    node->material(0)->Wireframe = true;
    node->renderBuffer()->material().Shininess = 4;

    auto* copy = dynamic_cast<CTerrainSceneNode*>(node->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), node->parent());
    // The clone uses 4 levels and patch size 17, not the 2 and 9 of the original: 32 quads make 2
    // patches a side where the original has 4.
    EXPECT_EQ(copy->grid().lodCount, 4);
    EXPECT_EQ(copy->grid().patchSize, 17);
    EXPECT_EQ(copy->patchCount(), 2);
    EXPECT_EQ(copy->position(), core::vector3df(1, 2, 3));
    EXPECT_EQ(copy->renderBuffer()->position(40), node->renderBuffer()->position(40));
    EXPECT_EQ(copy->renderBuffer()->texCoords(40), node->renderBuffer()->texCoords(40));
    EXPECT_TRUE(copy->material(0)->Wireframe);
    EXPECT_EQ(copy->renderBuffer()->material().Shininess, 4.0f);
}

TEST_F(TerrainNode, StockCreatorMakesAndLoadsTerrains)
{
    ISceneNode* made = manager->addTerrainNode(fixture("hills.png").c_str(), nullptr, 7, core::vector3df(0, 0, 0),
                                               core::vector3df(0, 0, 0), core::vector3df(1, 1, 1),
                                               video::SColor(0xffffffff), 5, 17, 0, false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->typeId(), ESNT_TERRAIN);
    EXPECT_EQ(made->id(), 7);
    auto* terrain = dynamic_cast<CTerrainSceneNode*>(made);
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->grid().size, 33);
    EXPECT_EQ(terrain->grid().lodCount, 4);

    // A file that is no image loads nothing, and the node goes again.
    const u32 children = manager->rootNode()->children().getSize();
    EXPECT_EQ(manager->addTerrainNode(fixture("level512.raw").c_str(), nullptr, -1, core::vector3df(0, 0, 0),
                                      core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), video::SColor(0xffffffff),
                                      5, 17, 0, false),
              nullptr);
    EXPECT_EQ(manager->rootNode()->children().getSize(), children);

    // The scene reader's factory makes one without a height map.
    ISceneNode* empty = manager->defaultNodeFactory()->addNodeByName("terrain", nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->typeId(), ESNT_TERRAIN);
    EXPECT_EQ(dynamic_cast<ITerrainSceneNode*>(empty)->patchCount(), 0);
}

// Both the selector's triangles and heightAt split each quad along the
// same diagonal, so a vertical ray meets the surface at heightAt.
TEST_F(TerrainNode, VerticalRaysThroughTheSelectorHitAtHeightAt)
{
    CTerrainSceneNode* node = addTerrain(4, 17);
    // The i * j % 11 term roughens the waves so that the corners of a quad are seldom in one
    // plane; on flat quads a wrong diagonal would give the same heights.
    ASSERT_TRUE(loadFloats(node, 65, [](s32 i, s32 j) {
        return 6.0f * std::sin(f32(i) / 5.0f) * std::cos(f32(j) / 7.0f) + 0.05f * f32(i * j % 11);
    }));
    ITriangleSelector* selector = manager->createTerrainTriangleSelector(node, 0);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->triangleCount(), 64 * 64 * 2);
    // A fixed seed makes the run repeatable. The unsigned product wraps by definition, and the top
    // 24 bits, which a float holds exactly, give a value from 0 up to but not including 1.
    u32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return f32(seed >> 8) / f32(1u << 24);
    };
    ISceneCollisionManager* collision = manager->collisionManager();
    s32 hits = 0;
    for (s32 i = 0; i < 1000; ++i) {
        // From 0.01 to 63.99, since row or column 64 is already outside for heightAt.
        const f32 x = 0.01f + next() * 63.98f, z = 0.01f + next() * 63.98f;
        core::vector3df point;
        core::triangle3df triangle;
        // The heights stay within about 6.5 of zero, so a ray from 100 to -100 crosses the
        // surface.
        const core::line3d ray(core::vector3df(x, 100, z), core::vector3df(x, -100, z));
        if (!collision->rayHitPoint(ray, selector, point, triangle))
            continue;
        ++hits;
        EXPECT_NEAR(point.Y, node->heightAt(x, z), 1e-4) << x << " " << z;
    }
    EXPECT_EQ(hits, 1000);
    selector->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
