// The water surface node: the source and its shown copy, the waves on the
// virtual clock, the cached source name in scene files, the double listing
// per frame and the plain mesh node clone.

#include "scene/nodes/CWaterSurfaceSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "scene/IMeshCache.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SceneVideoHooks.h"

#include "StockNodeTestSupport.h"

#include <cmath>

namespace ulx::scene::test {
namespace {

// Two triangles at height 2, one corner pulled out so waves bend them apart.
SMesh* waterMesh()
{
    auto* buffer = new CMeshBuffer<video::S3DVertex>();
    const f32 corners[4][2] = {{0, 0}, {10, 0}, {15, 10}, {0, 10}};
    for (const auto& c : corners)
        buffer->Vertices.append(video::S3DVertex(c[0], 2, c[1], 0, 1, 0, video::SColor(0xffffffff), 0, 0));
    for (const u16 i : {0, 2, 1, 0, 3, 2})
        buffer->Indices.append(i);
    buffer->recalculateBoundingBox();
    auto* mesh = new SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    return mesh;
}

class WaterSurfaceSceneNodeTest : public StockNodeTest
{
protected:
    void SetUp() override
    {
        // The copies come from the driver's mesh manipulator.
        installMeshManipulatorCreator();
        StockNodeTest::SetUp();
        previousTime = os::virtualTimeMs();
        os::stopTimer();
        os::setVirtualTime(0);
        source = waterMesh();
    }
    void TearDown() override
    {
        source->releaseReference();
        StockNodeTest::TearDown();
        os::setVirtualTime(previousTime);
        os::startTimer();
    }
    CWaterSurfaceSceneNode* addWater(f32 height, f32 speed, f32 length, IMesh* mesh)
    {
        auto* node = dynamic_cast<CWaterSurfaceSceneNode*>(manager->addWaterSurfaceNode(
            mesh, height, speed, length, nullptr, -1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
            core::vector3df(1, 1, 1)));
        EXPECT_NE(nullptr, node);
        return node;
    }
    const IMeshBuffer* shownBuffer(CWaterSurfaceSceneNode* node) { return node->getMesh()->meshBuffer(0); }

    u32 previousTime = 0;
    SMesh* source = nullptr;
};

TEST_F(WaterSurfaceSceneNodeTest, ShowsACopyAndWithoutWaveHeightKeepsItEqualToTheSource)
{
    CWaterSurfaceSceneNode* node = addWater(0, 300, 10, source);
    EXPECT_EQ(source, node->sourceMesh());
    ASSERT_NE(nullptr, node->getMesh());
    EXPECT_NE(static_cast<IMesh*>(source), node->getMesh());
    EXPECT_EQ(ESNT_WATER_SURFACE, node->typeId());
    os::setVirtualTime(1234);
    drawFrame();
    const IMeshBuffer* shown = shownBuffer(node);
    ASSERT_EQ(4u, shown->vertexCount());
    for (u32 j = 0; j < 4; ++j)
        EXPECT_EQ(source->meshBuffer(0)->position(j), shown->position(j)) << j;
}

TEST_F(WaterSurfaceSceneNodeTest, WavesRaiseTheCopyFromTheSourceOnTheVirtualClock)
{
    CWaterSurfaceSceneNode* node = addWater(1, 1000, 10, source);
    drawFrame();
    const IMeshBuffer* shown = shownBuffer(node);
    EXPECT_FLOAT_EQ(3.0f, shown->position(0).Y);
    EXPECT_FLOAT_EQ(2.0f + std::sin(1.0f) + 1.0f, shown->position(1).Y);
    EXPECT_EQ(0.0f, shown->position(1).Z);
    // The source is not touched, so the waves do not add up frame by frame.
    EXPECT_EQ(2.0f, source->meshBuffer(0)->position(0).Y);

    os::setVirtualTime(1000);
    drawFrame();
    EXPECT_FLOAT_EQ(2.0f + std::sin(1.0f) + std::cos(1.0f), shown->position(0).Y);

    // Flat normals: a vertex takes the normal of the last triangle it is in,
    // not a mean of its triangles'. Steep waves make the two triangles differ.
    CWaterSurfaceSceneNode* steep = addWater(4, 1000, 2, source);
    drawFrame();
    const IMeshBuffer* rough = shownBuffer(steep);
    const core::vector3df n = rough->normal(3);
    EXPECT_NEAR(1.0f, n.length(), 1e-5f);
    EXPECT_GT(std::fabs(n.X) + std::fabs(n.Z), 1e-2f);
    EXPECT_EQ(n, rough->normal(0));
    EXPECT_GT((n - rough->normal(1)).length(), 1e-2f);
}

TEST_F(WaterSurfaceSceneNodeTest, SceneFilesNameTheCachedSourceAndReadingRebuildsTheCopy)
{
    auto* animated = new SAnimatedMesh(source);
    manager->meshCache()->addMesh("sea.x", animated);
    animated->releaseReference();
    CWaterSurfaceSceneNode* node = addWater(1, 300, 10, source);

    io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
    node->writeAttributes(bag);
    EXPECT_EQ(0, bag->indexOf("WaveLength"));
    EXPECT_EQ(10.0f, bag->fetchFloat("WaveLength"));
    EXPECT_EQ(300.0f, bag->fetchFloat("WaveSpeed"));
    EXPECT_EQ(1.0f, bag->fetchFloat("WaveHeight"));
    EXPECT_EQ(core::stringc("sea.x"), bag->fetchString("Mesh"));

    IMesh* firstCopy = node->getMesh();
    firstCopy->addReference();
    bag->storeFloat("WaveHeight", 2.0f);
    node->readAttributes(bag);
    EXPECT_EQ(source, node->sourceMesh());
    EXPECT_NE(firstCopy, node->getMesh());
    EXPECT_NE(static_cast<IMesh*>(source), node->getMesh());
    firstCopy->releaseReference();
    drawFrame();
    EXPECT_FLOAT_EQ(2.0f + 2.0f * (0.0f + 1.0f), shownBuffer(node)->position(0).Y);
    bag->releaseReference();
}

TEST_F(WaterSurfaceSceneNodeTest, ListedTwicePerFrameWithDebugViewsOnce)
{
    CWaterSurfaceSceneNode* node = addWater(1, 300, 10, source);
    node->setDebugDataVisible(1);
    drawFrame();
    const auto draws = drawsOf(shownBuffer(node));
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(ESNRP_SOLID, draws[0].pass);
    EXPECT_EQ(ESNRP_SOLID, draws[1].pass);
    u32 white = 0;
    for (const auto& box : driver->boxes3D)
        white += box.color == video::SColor(0xffffffff);
    EXPECT_EQ(1u, white);
}

TEST_F(WaterSurfaceSceneNodeTest, CloneIsAPlainMeshNodeShowingTheCopy)
{
    CWaterSurfaceSceneNode* node = addWater(1, 300, 10, source);
    ISceneNode* copy = node->clone(nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(ESNT_MESH, copy->typeId());
    EXPECT_EQ(nullptr, dynamic_cast<CWaterSurfaceSceneNode*>(copy));
    EXPECT_EQ(node->getMesh(), dynamic_cast<IMeshSceneNode*>(copy)->getMesh());
}

// The waves used to read the source at every shown vertex: past its end
// after setMesh gave a larger mesh.
TEST_F(WaterSurfaceSceneNodeTest, OnlyVerticesBothMeshesHaveAreAnimated)
{
    CWaterSurfaceSceneNode* node = addWater(1, 300, 10, source);
    SMesh* larger = meshOf({video::EMT_SOLID, video::EMT_SOLID});
    auto* big = static_cast<CMeshBuffer<video::S3DVertex>*>(larger->meshBuffer(0));
    for (u32 k = 0; k < 5; ++k)
        big->Vertices.append(video::S3DVertex(5, 7, 5, 0, 1, 0, video::SColor(0xffffffff), 0, 0));
    node->setMesh(larger);
    drawFrame();
    // The first four follow the source's; the rest keep their heights.
    EXPECT_FLOAT_EQ(3.0f, big->Vertices[0].position.Y);
    EXPECT_EQ(7.0f, big->Vertices[7].position.Y);
    EXPECT_EQ(0.0f, larger->meshBuffer(1)->position(0).Y);
    larger->releaseReference();

    // Without a mesh there is no source and nothing to draw or animate.
    ISceneNode* empty = creator.waterSurface(1, 300, 10, nullptr, manager->rootNode(), manager, -1,
                                             core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                                             core::vector3df(1, 1, 1));
    ASSERT_NE(nullptr, empty);
    empty->releaseReference();
    EXPECT_EQ(nullptr, dynamic_cast<CWaterSurfaceSceneNode*>(empty)->sourceMesh());
    drawFrame();
}

} // namespace
} // namespace ulx::scene::test
