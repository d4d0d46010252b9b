// A document holding a closed path of four points and a dummy
// transformation node translated by (5, 0, 0) with a mesh node below it,
// written with the scene writer, loaded by the document onto the window-less
// device of driver 0 and run for a few frames as the player runs a scene.

#include "player/nodes/CKestoDummyTransformationSceneNode.h"
#include "player/nodes/CKestoPathSceneNode.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/player/nodes/KestoNodesDocument.h"
#include "tests/player/nodes/KestoPlayedDocument.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

// The corners of a square in walking order. The path is marked closed, so the side from the last
// corner back to the first needs no fifth point. The builder and the checks share these values.
const std::vector<core::vector3df> trackPoints{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
const core::vector3df jointTranslation(5, 0, 0);
const core::vector3df childPosition(1, 2, 3);

// Builds the scene in a world of its own and returns nothing but bytes, so the played scene cannot
// lean on live objects of the writing side.
std::vector<u8> buildDocument()
{
    KestoNodeWorld author;
    scene::ISceneManager* manager = author.manager;

    auto* path = new CKestoPathSceneNode(nullptr, manager->rootNode(), manager, 21, core::vector3df(0, 0, 40));
    path->setName("track");
    PathBlock track;
    track.closed = 1;
    track.points = trackPoints;
    readBlockInto(path, track.bytes());
    path->releaseReference();

    auto* joint = new CKestoDummyTransformationSceneNode(nullptr, manager->rootNode(), manager, 22);
    joint->setName("joint");
    // The translation goes into the relative matrix and not into the node's position, which stays
    // zero. The loaded node is checked for both.
    joint->relativeMatrix().setTranslation(jointTranslation);
    auto* child = new CKestoMeshSceneNode(nullptr, nullptr, joint, manager, 23, childPosition);
    child->setName("held");
    auto* mesh = new scene::SMesh();
    auto* buffer = quadBuffer(-1, -1, 1, 1, video::SColor(0xffffffffu), video::EMT_SOLID);
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    // The owner is set before the creator's reference is released. From then on the mesh holds the
    // buffer, the child holds the mesh and the joint holds the child.
    child->setOwnMesh(mesh);
    mesh->releaseReference();
    child->releaseReference();
    joint->releaseReference();

    auto* scene = new CKesto3DScene(manager);
    scene->setName("paths");
    KestoDocumentBuilder doc;
    doc.writer().setVideoDriver(author.driver);
    // The header comes first, then scene 0, then the choice of scene 0 as the one to start, and
    // the end closes the document.
    doc.header().begin(1);
    doc.scene(0, [&](CKestoSerializer& w) { scene->write(&w); });
    doc.startScene(0);
    doc.end();
    scene->releaseReference();
    return doc.bytes();
}

const std::vector<u8>& document()
{
    // Built on first use and then shared, so both tests look at the same bytes.
    static const std::vector<u8> made = buildDocument();
    return made;
}

TEST(KestoPathAndDummyEndToEnd, BothRecordsHoldTheirBlockAndTheDummyRecordItsChild)
{
    std::map<u32, std::vector<u16>> byType;
    for (const StoredNode& n : storedNodes(document()))
        byType[n.typeId] = n.tags;
    // Neither kind has materials, so their records carry no chunk 11.
    EXPECT_EQ(byType[scene::EKNT_PATH], (std::vector<u16>{10}));
    // The order of the tags is the order in the record: the node's own block first, then the chunk
    // with the child.
    EXPECT_EQ(byType[scene::EKNT_DUMMY_TRANSFORMATION], (std::vector<u16>{10, 9}));
    EXPECT_EQ(byType[scene::EKNT_MESH], (std::vector<u16>{10}));
}

TEST_F(PlayedDocument, OnTheNullDriverThePathAndTheDummyNodesChildStandWhereTheyWereWritten)
{
    SDeviceCreationRecord record;
    record.driverType = EDT_NULL;
    OstriluxDevice* device = createWin32DeviceFromParameters(record);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(enter(device, document()));
    for (int i = 0; i < 4; ++i)
        frame();

    auto* path = dynamic_cast<CKestoPathSceneNode*>(manager->nodeByType(scene::EKNT_PATH));
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path->name(), "track");
    EXPECT_TRUE(path->isClosedCircle());
    ASSERT_EQ(path->pointCount(), 4);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(path->points()[i], trackPoints[i]) << i;
    // The third corner, (10, 10, 0), moved by the path's position of 40 along Z.
    EXPECT_EQ(path->getPointAbsolutePosition(2), core::vector3df(10, 10, 40));
    // A closed path spreads the parameter over its four spans: 0.25 * 4 = 1, which is exactly the
    // second corner.
    EXPECT_EQ(path->getPositionAt(0.25f), core::vector3df(10, 0, 40));

    auto* joint = dynamic_cast<CKestoDummyTransformationSceneNode*>(
        manager->nodeByType(scene::EKNT_DUMMY_TRANSFORMATION));
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->position(), core::vector3df(0, 0, 0));
    EXPECT_EQ(joint->relativeMatrix().translation(), jointTranslation);
    ASSERT_EQ(joint->children().getSize(), 1u);
    scene::ISceneNode* held = joint->children().getFirst()->element;
    EXPECT_EQ(held->typeId(), scene::EKNT_MESH);
    EXPECT_STREQ(held->name(), "held");
    EXPECT_EQ(held->position(), childPosition);
    // The joint's matrix moves the child: (5, 0, 0) + (1, 2, 3) = (6, 2, 3).
    EXPECT_EQ(held->worldPosition(), jointTranslation + childPosition);
}

} // namespace
