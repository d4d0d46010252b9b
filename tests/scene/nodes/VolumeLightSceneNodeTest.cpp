// The volume light node: the shaft's shared vertices, its slices leaning
// away from the light point, the blend material, the operations and scene
// file attributes, the clone, and subdivisions kept buildable.

#include "scene/nodes/CVolumeLightSceneNode.h"

#include "foundation/io/IAttributes.h"

#include "StockNodeTestSupport.h"

#include <algorithm>
#include <cmath>

namespace ulx::scene::test {
namespace {

// The two colours differ, so a test can tell from a vertex's colour which end of the shaft it
// belongs to. The tail has alpha 0.
const video::SColor foot(0xffff0000);
const video::SColor tail(0x0000ff00);

// Creates lights at the origin without rotation or scaling, so vertex positions can be compared
// directly with hand-made numbers, and checks any shaft for soundness.
class VolumeLightSceneNodeTest : public StockNodeTest
{
protected:
    CVolumeLightSceneNode* addLight(u32 u, u32 v)
    {
        auto* node = dynamic_cast<CVolumeLightSceneNode*>(manager->addVolumeLightNode(
            nullptr, -1, u, v, foot, tail, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
            core::vector3df(1, 1, 1)));
        EXPECT_NE(nullptr, node);
        return node;
    }
    // Every index names a vertex and every position is a number.
    static void expectSound(const CMeshBuffer<video::S3DVertex>* buffer)
    {
        // A failed assertion leaves just this helper, and the calling test goes on.
        ASSERT_GT(buffer->Indices.size(), 0u);
        EXPECT_EQ(0u, buffer->Indices.size() % 3);
        // The results are gathered into one flag, so a bad mesh with thousands of indices gives
        // one failure instead of thousands.
        bool inside = true;
        for (const u16 index : buffer->Indices)
            inside = inside && index < buffer->Vertices.size();
        EXPECT_TRUE(inside);
        bool finite = true;
        for (const video::S3DVertex& v : buffer->Vertices)
            finite = finite && std::isfinite(v.position.X) && std::isfinite(v.position.Y) &&
                     std::isfinite(v.position.Z) && std::isfinite(v.texCoords.X) && std::isfinite(v.texCoords.Y);
        EXPECT_TRUE(finite);
    }
};

TEST_F(VolumeLightSceneNodeTest, ShaftSharesVerticesAndLeansAwayFromTheLightPoint)
{
    CVolumeLightSceneNode* light = addLight(1, 1);
    const auto* buffer = light->buffer();
    // The foot and two slices in each direction.
    EXPECT_EQ(6u + 2 * 12 + 2 * 12, buffer->Indices.size());
    // Without sharing there would be one vertex for each index, so a smaller count proves that
    // corners are reused.
    EXPECT_LT(buffer->Vertices.size(), buffer->Indices.size());
    expectSound(buffer);
    EXPECT_EQ(ESNT_CUBE, light->typeId());

    // The first slice's top above (-0.5, 0, -0.5), seen from (0, -9.6, 0).
    core::vector3df d(-0.5f, 9.6f, -0.5f);
    d.normalize();
    const core::vector3df expected = d * 1.2f + core::vector3df(-0.5f, 0, -0.5f);
    bool found = false;
    for (const video::S3DVertex& v : buffer->Vertices)
        if (v.color == tail && v.position.equals(expected, 1e-5f))
            found = true;
    EXPECT_TRUE(found);
    EXPECT_LT(expected.X, -0.5f);
    EXPECT_LT(expected.Z, -0.5f);
    for (const video::S3DVertex& v : buffer->Vertices) {
        EXPECT_EQ(core::vector3df(0, 0, 0), v.normal);
        // With one subdivision the slices stand on the edges of the foot, so all their tops lean
        // beyond 0.5. Finer subdivisions would put tops in the middle and break this check.
        if (v.color == tail) {
            EXPECT_GT(v.position.Y, 1.1f);
            EXPECT_GT(std::fabs(v.position.X), 0.5f);
        } else {
            EXPECT_EQ(0.0f, v.position.Y);
        }
    }
    EXPECT_EQ(8.0f, light->lightPointDistance());
    EXPECT_EQ(core::vector3df(1, 1.2f, 1), light->lightDimensions());
}

TEST_F(VolumeLightSceneNodeTest, DrawsInTheTransparentPassWithTheOneTextureBlend)
{
    CVolumeLightSceneNode* light = addLight(2, 3);
    light->setPosition(core::vector3df(1, 2, 3));
    drawFrame();
    // Picks out the draws of this buffer, and the size is asserted before the first one is read.
    const auto draws = drawsOf(light->buffer());
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(ESNRP_TRANSPARENT, draws[0].pass);
    EXPECT_EQ(video::EMT_ONETEXTURE_BLEND, draws[0].material.Type);
    EXPECT_EQ(66566.0f, draws[0].material.Param1);
    EXPECT_FALSE(draws[0].material.Lighting);
    EXPECT_FALSE(draws[0].material.ZWriteEnable);
    // The shaft's vertices stay in the node's own space, so the position arrives through the world
    // matrix.
    EXPECT_EQ(core::vector3df(1, 2, 3), draws[0].world.translation());
    EXPECT_EQ(EHM_STATIC, light->buffer()->VertexMappingHint);
    EXPECT_EQ(EHM_STATIC, light->buffer()->IndexMappingHint);
}

TEST_F(VolumeLightSceneNodeTest, OperationsStoreAndRebuild)
{
    CVolumeLightSceneNode* light = addLight(1, 1);
    // Copied before the change, because the buffer's own counters move on with the rebuild.
    const u32 vertexChange = light->buffer()->VertexChangeId;
    const u32 indexChange = light->buffer()->IndexChangeId;
    const video::SColor green(0xff00ff00);
    light->setFootColour(green);
    EXPECT_EQ(green, light->footColour());
    EXPECT_GT(light->buffer()->VertexChangeId, vertexChange);
    EXPECT_GT(light->buffer()->IndexChangeId, indexChange);
    // Counts the foot vertices, so the check of their colour cannot pass by finding none.
    u32 feet = 0;
    for (const video::S3DVertex& v : light->buffer()->Vertices) {
        EXPECT_NE(foot, v.color);
        if (v.position.Y == 0.0f) {
            EXPECT_EQ(green, v.color);
            ++feet;
        }
    }
    EXPECT_GT(feet, 0u);

    // The tail takes the old foot colour only now, after the loop that expects no vertex to have
    // it.
    light->setTailColour(foot);
    EXPECT_EQ(foot, light->tailColour());
    const u32 before = light->buffer()->Indices.size();
    light->setSubDivideU(4);
    light->setSubDivideV(2);
    EXPECT_EQ(4u, light->subDivideU());
    EXPECT_EQ(2u, light->subDivideV());
    // There is one slice more than subdivisions, at 12 indices each. Going from 1 to 4 along U
    // adds three slices and from 1 to 2 along V adds one, so 54 indices become 102.
    EXPECT_EQ(before + 3 * 12 + 12, light->buffer()->Indices.size());
    expectSound(light->buffer());
}

TEST_F(VolumeLightSceneNodeTest, AttributesRoundTripWithTheirCorrections)
{
    CVolumeLightSceneNode* light = addLight(3, 2);
    io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
    // Writing first gives the bag all the node's attributes, so the cases below replace some
    // values and leave the colours as they were.
    light->writeAttributes(bag);
    EXPECT_EQ(8.0f, bag->fetchFloat("lpDistance"));
    EXPECT_EQ(3, bag->fetchInt("subDivideU"));
    EXPECT_EQ(2, bag->fetchInt("subDivideV"));
    EXPECT_EQ(foot, bag->fetchColor("footColour"));
    EXPECT_EQ(tail, bag->fetchColor("tailColour"));
    EXPECT_EQ(core::vector3df(1, 1.2f, 1), bag->fetchVector3d("lightDimension"));

    struct SCase
    {
        f32 distance;
        s32 u, v;
        f32 storedDistance;
        u32 storedU, storedV;
    };
    // A distance of 2 or one that is not a number becomes 8, while 9 and 20 are kept. A
    // subdivision of 0 becomes 1, and -1, which is huge once unsigned, is cut to the largest
    // allowed.
    const SCase cases[] = {
        {2, 0, 5, 8, 1, 5},
        {20, 4, 0, 20, 4, 1},
        {std::nanf(""), 1, 1, 8, 1, 1},
        {9, -1, 1, 9, CVolumeLightSceneNode::largestSubdivision, 1},
    };
    // The cases share one node and one bag. Each sets all four values again, so nothing is left
    // over from the case before.
    for (const SCase& c : cases) {
        bag->storeFloat("lpDistance", c.distance);
        bag->storeInt("subDivideU", c.u);
        bag->storeInt("subDivideV", c.v);
        bag->storeVector3d("lightDimension", core::vector3df(2, 3, 4));
        light->readAttributes(bag);
        EXPECT_EQ(c.storedDistance, light->lightPointDistance()) << c.u;
        EXPECT_EQ(c.storedU, light->subDivideU()) << c.u;
        EXPECT_EQ(c.storedV, light->subDivideV()) << c.v;
        EXPECT_EQ(core::vector3df(2, 3, 4), light->lightDimensions());
        expectSound(light->buffer());
    }
    // The shaft is rebuilt with what was read: the foot is 2 by 4.
    f32 footX = 0;
    f32 footZ = 0;
    // The foot is centred on the origin, so its furthest vertices are at half the dimensions, 1
    // and 2.
    for (const video::S3DVertex& v : light->buffer()->Vertices)
        if (v.position.Y == 0.0f) {
            footX = std::max(footX, std::fabs(v.position.X));
            footZ = std::max(footZ, std::fabs(v.position.Z));
        }
    EXPECT_FLOAT_EQ(1.0f, footX);
    EXPECT_FLOAT_EQ(2.0f, footZ);
    // The sides lean, so their tops end slightly below the full height of 3.
    EXPECT_GT(light->localBoundingBox().Maximum.Y, 2.9f);
    bag->releaseReference();
}

TEST_F(VolumeLightSceneNodeTest, CloneKeepsSubdivisionsColoursAndMaterialButNotDistanceOrDimensions)
{
    CVolumeLightSceneNode* light = addLight(3, 2);
    light->setPosition(core::vector3df(4, 5, 6));
    // A value changed from outside, to show that the clone copies the material instead of building
    // a new one.
    light->material(0)->Shininess = 5;
    io::IAttributes* bag = fileSystem->createEmptyAttributes(driver);
    light->writeAttributes(bag);
    // Both values differ from those of a fresh node, so the clone shows whether it took them over.
    bag->storeFloat("lpDistance", 30);
    bag->storeVector3d("lightDimension", core::vector3df(2, 2, 2));
    light->readAttributes(bag);
    bag->releaseReference();

    auto* copy = dynamic_cast<CVolumeLightSceneNode*>(light->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(3u, copy->subDivideU());
    EXPECT_EQ(2u, copy->subDivideV());
    EXPECT_EQ(foot, copy->footColour());
    EXPECT_EQ(tail, copy->tailColour());
    EXPECT_EQ(core::vector3df(4, 5, 6), copy->position());
    EXPECT_EQ(5.0f, copy->material(0)->Shininess);
    // The clone has the starting distance of 8 and the starting dimensions, not the 30 and (2, 2,
    // 2) of its source.
    EXPECT_EQ(8.0f, copy->lightPointDistance());
    EXPECT_EQ(core::vector3df(1, 1.2f, 1), copy->lightDimensions());
    // Cloning with a null parent places the copy under the root.
    EXPECT_EQ(manager->rootNode(), copy->parent());
}

// Subdivisions of 0 divided the slice steps by zero, and -1 from a file
// looped four billion times past the 16-bit indices.
TEST_F(VolumeLightSceneNodeTest, SubdivisionsOfZeroAndHugeOnesBuildAFiniteMesh)
{
    struct SCase
    {
        u32 u, v;
    };
    // Zero is tried in each direction and in both, then the largest u32 in one direction, then a
    // value too large for 16-bit indices in both.
    const SCase cases[] = {{0, 1}, {1, 0}, {0, 0}, {0xffffffffu, 1}, {100000, 100000}};
    for (const SCase& c : cases) {
        CVolumeLightSceneNode* light = addLight(c.u, c.v);
        EXPECT_GE(light->subDivideU(), 1u);
        EXPECT_LE(light->subDivideU(), CVolumeLightSceneNode::largestSubdivision);
        EXPECT_GE(light->subDivideV(), 1u);
        expectSound(light->buffer());
        // The constructor has been checked by now. The setter is a second way in and has to
        // correct a zero as well.
        light->setSubDivideV(0);
        EXPECT_EQ(1u, light->subDivideV());
        expectSound(light->buffer());
        // Takes the light out before the next case, so that large meshes do not pile up in the
        // scene.
        light->removeFromParent();
    }
}

} // namespace
} // namespace ulx::scene::test
