// The billboard node: the camera-facing quad, its size and box, the shade
// attributes and the white clone.

#include "scene/nodes/CBillboardSceneNode.h"

#include "foundation/io/IAttributes.h"

#include "StockNodeTestSupport.h"

namespace ulx::scene::test {
namespace {

// Checks the billboard node by what reaches the recording driver and by what its accessors return.
// addBillboard makes the node through the manager, look aims the fixture's camera, and quad picks
// the billboard out of the recorded primitives after drawFrame. In the vertex order used
// throughout, 0 and 3 form the bottom edge and 1 and 2 the top edge. The size has two sides that
// the tests keep apart: the stored value, where zero becomes one, and the bounding box, which is
// worked out from the values as given.
class BillboardSceneNodeTest : public StockNodeTest
{
protected:
    CBillboardSceneNode* addBillboard(const core::size2df& size, video::SColor top = video::SColor(0xffffffff),
                                      video::SColor bottom = video::SColor(0xffffffff))
    {
        auto* node = dynamic_cast<CBillboardSceneNode*>(
            manager->addBillboardNode(nullptr, size, core::vector3df(0, 0, 0), -1, top, bottom));
        EXPECT_NE(nullptr, node);
        return node;
    }
    void look(const core::vector3df& from, const core::vector3df& at, const core::vector3df& up)
    {
        camera->setPosition(from);
        camera->setTarget(at);
        camera->setUpVector(up);
    }
    // The quad of the last frame as the driver got it.
    const RecordingNullDriver::Primitives* quad() const
    {
        // The first match is returned, so this is the last frame's quad as long as the records
        // hold one frame. The pointer leads into the driver's records and should be fetched again
        // after another draw.
        for (const auto& p : driver->primitives)
            if (p.vertexCount == 4 && p.primitiveCount == 2)
                return &p;
        return nullptr;
    }
};

TEST_F(BillboardSceneNodeTest, QuadFacesTheCameraInWorldSpace)
{
    // Size 2 by 2 puts each corner one unit sideways and one unit up or down from the centre.
    // Vertex 0 is the sideways half plus the downward half: (1, 0, 0) + (0, -1, 0) = (1, -1, 0) in
    // the first row and (1, 0, 0) + (0, 0, -1) = (1, 0, -1) in the second. The normal points back
    // along the view.
    const struct
    {
        const char* what;
        core::vector3df from, at, up;
        core::vector3df corners[4];
        core::vector3df normal;
    } cases[] = {
        {"from the front", {0, 0, -10}, {0, 0, 0}, {0, 1, 0},
         {{1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}}, {0, 0, -1}},
        // Looking straight down with up along the view: the swapped up
        // (up.Y, up.X, up.Z) = (1, 0, 0) gives the horizontal.
        {"up along the view", {0, 10, 0}, {0, 0, 0}, {0, 1, 0},
         {{1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}}, {0, 1, 0}},
    };
    CBillboardSceneNode* node = addBillboard(core::size2df(2, 2));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        look(c.from, c.at, c.up);
        drawFrame();
        const RecordingNullDriver::Primitives* drawn = quad();
        ASSERT_NE(nullptr, drawn);
        EXPECT_EQ(ESNRP_SOLID, drawn->pass);
        EXPECT_EQ(video::EPT_TRIANGLES, drawn->primitiveType);
        // The vertices are already in world space, so the world matrix must be the identity; the
        // node's own transformation would move them twice.
        EXPECT_TRUE(drawn->world.equals(core::matrix4()));
        ASSERT_EQ(4u, drawn->standardVertices.size());
        for (u32 i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(drawn->standardVertices[i].position.equals(c.corners[i]));
            EXPECT_TRUE(drawn->standardVertices[i].normal.equals(c.normal));
        }
        // Vertices 0 and 2 are opposite corners, bottom right and top left, and so carry the two
        // ends of the texture range.
        EXPECT_EQ(core::vector2df(1, 1), drawn->standardVertices[0].texCoords);
        EXPECT_EQ(core::vector2df(0, 0), drawn->standardVertices[2].texCoords);
    }
    // The quad sits at the node's world position.
    node->setPosition(core::vector3df(3, 0, 0));
    look({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    drawFrame();
    ASSERT_NE(nullptr, quad());
    // Vertex 0 was at (1, -1, 0) with the node at the origin, so the move by 3 in X gives (4, -1,
    // 0).
    EXPECT_TRUE(quad()->standardVertices[0].position.equals(core::vector3df(4, -1, 0)));
}

TEST_F(BillboardSceneNodeTest, WithoutCameraNothingIsDrawnAndTheDebugBoxComesFirst)
{
    CBillboardSceneNode* node = addBillboard(core::size2df(3, 3));
    node->setDebugDataVisible(1);
    drawFrame();
    ASSERT_EQ(1u, driver->boxes3D.size());
    EXPECT_EQ(video::SColor(0x00d0c398), driver->boxes3D[0].color);
    // Half the box's edge is (width + height) / 6, here (3 + 3) / 6 = 1.
    EXPECT_EQ(core::aabbox3df(-1, -1, -1, 1, 1, 1), driver->boxes3D[0].box);
    ASSERT_NE(nullptr, quad());
    // The sequence numbers order boxes and primitives against each other, though they are recorded
    // in separate lists.
    EXPECT_LT(driver->boxes3D[0].sequence, quad()->sequence);

    manager->setActiveCamera(nullptr);
    // Cleared so that the empty lists below speak for this draw call alone. Without a camera even
    // the debug box is left out.
    driver->clearRecords();
    node->draw();
    EXPECT_TRUE(driver->primitives.empty());
    EXPECT_TRUE(driver->boxes3D.empty());
}

TEST_F(BillboardSceneNodeTest, SizeKeepsZeroAsOneAndTheBoxTakesTheGivenValues)
{
    // The half extent is (width + height) / 6 of the given size. For (0, 4) that is 4 / 6, while
    // the stored (1, 4) would give 5 / 6; for (0, 0) the box shrinks to a point although the
    // stored size is (1, 1).
    CBillboardSceneNode* node = addBillboard(core::size2df(10, 10));
    const struct
    {
        core::size2df given, stored;
        f32 halfExtent;
    } cases[] = {
        {{0, 4}, {1, 4}, 4.0f / 6.0f},
        {{6, 0}, {6, 1}, 1.0f},
        {{0, 0}, {1, 1}, 0.0f},
        {{3, 9}, {3, 9}, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.halfExtent);
        node->setSize(c.given);
        EXPECT_EQ(c.stored, node->getSize());
        const f32 e = c.halfExtent;
        EXPECT_EQ(core::aabbox3df(-e, -e, -e, e, e, e), node->localBoundingBox());
    }
}

TEST_F(BillboardSceneNodeTest, ShadesAreReadIntoTheFirstVertexOfEachEdgeOnly)
{
    CBillboardSceneNode* node = addBillboard(core::size2df(2, 2), video::SColor(0xff0000ff), video::SColor(0xff00ff00));
    video::SColor top, bottom;
    node->getColors(top, bottom);
    EXPECT_EQ(video::SColor(0xff0000ff), top);
    EXPECT_EQ(video::SColor(0xff00ff00), bottom);

    io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
    node->writeAttributes(bag);
    // The billboard's own attributes follow directly after those of the base node, so the order of
    // writing matters here.
    EXPECT_EQ(bag->indexOf("IsDebugObject") + 1, bag->indexOf("Width"));
    bag->storeColor("Shade_Top", video::SColor(0xffff0000));
    bag->storeFloat("Width", 0);
    bag->storeFloat("Height", 5);
    node->readAttributes(bag);
    bag->releaseReference();
    const video::S3DVertex* v = node->vertices();
    // Only vertex 1 takes the new top shade; vertex 2, on the same edge, keeps the old blue. The
    // bottom shade was written and read back unchanged, so vertices 0 and 3 stay green.
    EXPECT_EQ(video::SColor(0xffff0000), v[1].color);
    EXPECT_EQ(video::SColor(0xff0000ff), v[2].color);
    EXPECT_EQ(video::SColor(0xff00ff00), v[0].color);
    EXPECT_EQ(video::SColor(0xff00ff00), v[3].color);
    // The width of 0 is stored as 1, yet the box below comes from (0 + 5) / 6.
    EXPECT_EQ(core::size2df(1, 5), node->getSize());
    const f32 e = 5.0f / 6.0f;
    EXPECT_EQ(core::aabbox3df(-e, -e, -e, e, e, e), node->localBoundingBox());
}

TEST_F(BillboardSceneNodeTest, CloneIsWhiteWithTheSameSizeAndMaterial)
{
    CBillboardSceneNode* node = addBillboard(core::size2df(4, 2), video::SColor(0xff0000ff), video::SColor(0xff00ff00));
    node->setPosition(core::vector3df(1, 2, 3));
    node->material(0)->Shininess = 6;
    auto* clone = dynamic_cast<CBillboardSceneNode*>(node->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, clone);
    // No parent was passed, and the clone hangs under the root like its original.
    EXPECT_EQ(manager->rootNode(), clone->parent());
    EXPECT_EQ(core::size2df(4, 2), clone->getSize());
    EXPECT_EQ(core::vector3df(1, 2, 3), clone->position());
    EXPECT_EQ(6.0f, clone->material(0)->Shininess);
    // The original was blue and green, so white shows that the vertex colours are not carried over
    // while size, position and material are.
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(video::SColor(0xffffffff), clone->vertices()[i].color);
    // One colour sets both edges, unlike the separate top and bottom shades given at creation.
    clone->setColor(video::SColor(0xff123456));
    video::SColor top, bottom;
    clone->getColors(top, bottom);
    EXPECT_EQ(video::SColor(0xff123456), top);
    EXPECT_EQ(video::SColor(0xff123456), bottom);
}

} // namespace
} // namespace ulx::scene::test
