// A document of a camera and a mesh node, written with the scene writer,
// loaded by the document onto the window-less device of driver 0, entered
// as the player enters scenes and run for a few frames; and the same
// document on the recording device, whose driver knows type 13 as
// transparent.

#include "tests/player/nodes/KestoNodesDocument.h"

#include "foundation/device/OstriluxDevice.h"
#include "player/CKestoDocument.h"
#include "player/CKestoPanoramaScene.h"
#include "player/CPlayer.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ITriangleSelector.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/player/KestoTestSupport.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/player/nodes/KestoPlayedDocument.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSceneNode.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

// Makes the document on the first call and hands the same object to each later caller. The
// reference is const, so no test can change what another one reads.
const NodesDocument& document()
{
    static const NodesDocument made = buildNodesDocument();
    return made;
}

TEST(KestoNodesEndToEnd, TheDocumentStoresTheMeshWithoutMaterialRecordsAndWithItsMetadata)
{
    const std::vector<StoredNode> nodes = storedNodes(document().bytes);
    std::map<u32, std::vector<u16>> byType;
    // Keyed by type id, so a second node of one type would replace the first one here.
    for (const StoredNode& n : nodes)
        byType[n.typeId] = n.tags;
    // The whole tag list is compared, so a material record on the mesh would fail this, and so
    // would a missing or reordered tag.
    EXPECT_EQ(byType[scene::EKNT_MESH], (std::vector<u16>{10, 31}));
    EXPECT_EQ(byType[scene::EKNT_CAMERA], (std::vector<u16>{10}));
}

TEST(KestoNodeKinds, InstalledKindsMakeTheirNodesAndANodeThatOnlyClaimsTheIdHasNoBlock)
{
    KestoNodeWorld world;
    SKestoNodeArguments arguments;
    arguments.parent = world.manager->rootNode();
    arguments.sceneManager = world.manager;
    arguments.id = 4;
    arguments.lookAt = core::vector3df(0, 0, 100);
    for (const u32 id :
         {scene::EKNT_CAMERA, scene::EKNT_MESH, scene::EKNT_PATH, scene::EKNT_DUMMY_TRANSFORMATION}) {
        scene::ISceneNode* made = createKestoNode(id, arguments);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->typeId(), id);
        EXPECT_EQ(made->parent(), arguments.parent);
        EXPECT_NE(kestoNodeSerialization(made), nullptr);
        made->releaseReference();

        // Another class under the same id: treated as no kind of that id.
        auto* impostor = new scene::FakeSceneNode(arguments.parent, world.manager, 5, id);
        // The impostor reports the same type id as the node made above, so a null result shows
        // that the lookup does not go by typeId() alone.
        EXPECT_EQ(kestoNodeSerialization(impostor), nullptr);
        const std::vector<u8> record = world.writeRecord(impostor);
        // The writer does not leave out the record of such a node: tag 10 is still there, with no
        // bytes in it.
        EXPECT_EQ(tagsOf(recordChunks(record)), (std::vector<u16>{10}));
        EXPECT_EQ(recordChunks(record)[0].length, 0u) << "an empty block";
        impostor->releaseReference();
    }

    // The default camera stands below the root, looking along +Z.
    scene::ICameraSceneNode* camera = defaultCameraCreator()(world.manager, nullptr);
    ASSERT_NE(dynamic_cast<CKestoCameraSceneNode*>(camera), nullptr);
    EXPECT_EQ(camera->parent(), world.manager->rootNode());
    EXPECT_EQ(camera->id(), -1);
    EXPECT_EQ(camera->target(), core::vector3df(0, 0, 100));
    // One reference is the root's and one is the caller's, so the release below leaves the camera
    // held by the root.
    EXPECT_EQ(camera->getReferenceCount(), 2);
    camera->releaseReference();
}

TEST(KestoNodeKinds, ThePanoramaCubeIsAMeshNodeOwningItsMesh)
{
    KestoNodeWorld world;
    auto* panorama = new CKestoPanoramaScene(world.manager);
    // The mesh node is fetched only after rebuild(). The test borrows it and releases just the
    // panorama scene at the end.
    panorama->rebuild();
    CKestoMeshSceneNode* node = panorama->panoramaMeshNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->typeId(), scene::EKNT_MESH);
    ASSERT_NE(node->getOwnMesh(), nullptr);
    EXPECT_EQ(node->getMesh(), node->getOwnMesh());
    // One buffer for each side of the cube, and as many materials as buffers.
    EXPECT_EQ(node->getOwnMesh()->meshBufferCount(), 6u);
    EXPECT_EQ(node->materialCount(), 6u);
    EXPECT_FALSE(node->shouldWriteMaterials());
    panorama->releaseReference();
}

// The player on the document of a camera and a mesh node.
class PlayedNodesDocument : public PlayedDocument
{
protected:
    // Hides the base's enter() so that the tests of this fixture pass only a device and get the
    // shared document's bytes.
    bool enter(OstriluxDevice* madeDevice) { return PlayedDocument::enter(madeDevice, document().bytes); }

    // The search goes by type id, which a node of another class may claim too, so the cast checks
    // the class. Callers assert that the result is not null before they use it.
    CKestoMeshSceneNode* meshNode() const
    {
        return dynamic_cast<CKestoMeshSceneNode*>(manager->nodeByType(scene::EKNT_MESH));
    }
};

TEST_F(PlayedNodesDocument, OnTheNullDriverTheSceneStartsWithItsCameraMeshAndCollisionWorld)
{
    SDeviceCreationRecord record;
    record.driverType = EDT_NULL;
    record.windowWidth = 640;
    record.windowHeight = 400;
    OstriluxDevice* device = createWin32DeviceFromParameters(record);
    ASSERT_NE(device, nullptr);
    // The rest of the test reads manager, scene and player, so a failed entry has to end it here.
    ASSERT_TRUE(enter(device));

    auto* camera = dynamic_cast<CKestoCameraSceneNode*>(manager->activeCamera());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(scene->findStartCamera(), camera);
    EXPECT_STREQ(camera->name(), "eye");
    EXPECT_TRUE(camera->isAspectAutomatic());
    EXPECT_FLOAT_EQ(camera->aspectRatio(), 1.6f) << "640 x 400";
    EXPECT_EQ(camera->target(), core::vector3df(0, 0, 0));

    CKestoMeshSceneNode* mesh = meshNode();
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->getOwnMesh(), nullptr);
    EXPECT_EQ(mesh->getMesh(), mesh->getOwnMesh());
    EXPECT_EQ(mesh->getOwnMesh()->meshBufferCount(), 2u);
    // The material type survives loading, although this driver goes on to draw the buffer in the
    // solid pass.
    EXPECT_EQ(mesh->material(1)->Type, video::EMT_TRANS_ALPHACH);

    ASSERT_EQ(mesh->metaDataContainer()->count(), 1);
    auto* entry = dynamic_cast<CKestoMetaDataEntryRoomMesh*>(mesh->metaDataContainer()->get(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->gridWidth(), 3);
    EXPECT_EQ(entry->gridHeight(), 2);
    // A grid of 3 x 2 has 6 cells, hence the end pointer at cells() + 6.
    EXPECT_EQ(std::vector<u8>(entry->cells(), entry->cells() + 6), NodesDocument::cells);
    EXPECT_EQ(entry->mode(), 2);
    video::IVideoDriver* driver = device->videoDriver();
    ASSERT_NE(entry->cellTexture(1), nullptr);
    // Comparing pointers shows that the entry uses the very texture the driver holds under this
    // name, not a second copy.
    EXPECT_EQ(entry->cellTexture(1), driver->findTextureByName("#wall.png"));
    EXPECT_EQ(entry->cellTexture(1)->size(), core::size2du(4, 4)) << "the embedded image";
    EXPECT_EQ(entry->cellTexture(20), driver->findTextureByName("#floor.png"));
    // Textures are looked up by cell value and may have gaps: 1 and 20 have one, 2 has none.
    EXPECT_EQ(entry->cellTexture(2), nullptr);

    ASSERT_NE(player.currentWorldSelector, nullptr);
    ASSERT_EQ(player.currentWorldSelector->selectorCount(), 1);
    EXPECT_EQ(player.currentWorldSelector->selector(0)->sceneNode(), mesh);
    // The mesh and the world selector must share one selector object. With separate ones, a change
    // to the mesh's selector would not reach the collision world.
    EXPECT_EQ(mesh->triangleSelector(), player.currentWorldSelector->selector(0));
    EXPECT_EQ(manager->worldSelector(), player.currentWorldSelector);

    // The null driver's renderers are all solid, so both buffers go in the
    // solid pass: each once a frame.
    for (int i = 0; i < 4; ++i) {
        frame();
        // A buffer drawn in two passes would push the count above the document's triangles, and a
        // skipped one would leave it below.
        EXPECT_EQ(driver->primitivesDrawn(0), NodesDocument::triangles) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(camera->aspectRatio(), 1.6f);
}

TEST_F(PlayedNodesDocument, WhereTypeThirteenIsTransparentTheMeshDrawsInBothPassesOnceEach)
{
    auto* device = new NodeTestDevice(core::size2du(300, 200));
    ASSERT_TRUE(enter(device));
    RecordingNullDriver* driver = device->Driver;
    CKestoMeshSceneNode* mesh = meshNode();
    ASSERT_NE(mesh, nullptr);
    scene::SMesh* own = mesh->getOwnMesh();
    ASSERT_NE(own, nullptr);
    // The device is 300 x 200, and 300 / 200 = 1.5.
    EXPECT_FLOAT_EQ(manager->activeCamera()->aspectRatio(), 1.5f);
    for (int i = 0; i < 3; ++i) {
        driver->clearRecords();
        // The driver asks this for the pass of each draw it records. The function captures the
        // fixture, so it is taken away again right after the frame.
        driver->passOf = [this] { return manager->currentPass(); };
        frame();
        driver->passOf = nullptr;
        // Each buffer gets a list of passes, not a single value, so a buffer drawn twice in one
        // frame shows up as two entries and fails the comparison.
        std::map<const scene::IMeshBuffer*, std::vector<s32>> passes;
        for (const auto& draw : driver->meshBuffers)
            passes[draw.buffer].push_back(draw.pass);
        EXPECT_EQ(passes, (std::map<const scene::IMeshBuffer*, std::vector<s32>>{
                              {own->meshBuffer(0), {scene::ESNRP_SOLID}},
                              {own->meshBuffer(1), {scene::ESNRP_TRANSPARENT}}}))
            << "frame " << i;
    }
}

} // namespace
