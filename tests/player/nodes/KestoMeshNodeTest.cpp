// The program's mesh node: own and shared meshes with the material rules of
// each, registration and drawing by transparency, the block with its
// sub-chunks, both attribute sets, clone, reference counting and damaged
// blocks.

#include "player/nodes/CKestoMeshSceneNode.h"

#include "player/nodes/CKestoMetaDataEntryRoomMesh.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/IMeshCache.h"
#include "scene/SAnimatedMesh.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/support/ProbeMesh.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/SceneFrame.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using scene::SMesh;

namespace {

// Holds what the tests of this node share: a world with manager and driver, a camera aimed at the
// spot where the nodes stand, and the ledger that follows the life of the probe meshes. Googletest
// builds a new fixture per test, so counts and recorded draws do not leak from one test into the
// next.
class KestoMeshNode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The eye stands 50 units in front of the origin and looks at it. addNode puts its nodes
        // at the origin, so they lie straight ahead when drawFrame runs.
        ulx::test::SCameraPlacement eye;
        eye.position = core::vector3df(0, 0, -50);
        eye.target = core::vector3df(0, 0, 0);
        ulx::test::placeCamera(world.manager, eye);
    }

    // A node below the root; the root holds it.
    CKestoMeshSceneNode* addNode(scene::IMesh* mesh = nullptr)
    {
        // The constructor leaves one reference with the creator and the parent takes another.
        // Dropping the creator's here means removeFromParent destroys the node, so a test must not
        // touch the pointer after that call unless it took a reference itself.
        auto* node = new CKestoMeshSceneNode(nullptr, mesh, world.manager->rootNode(), world.manager, 3,
                                             core::vector3df(0, 0, 0));
        node->releaseReference();
        return node;
    }

    // A mesh of one-triangle buffers of these types, one reference for the
    // caller.
    ProbeMesh* meshOf(std::initializer_list<video::EMaterialType> types) { return new ProbeMesh(ledger, types); }

    // The passes each buffer of the mesh was drawn in during the last frame.
    std::map<u32, std::vector<s32>> drawnPasses(scene::IMesh* mesh) const
    {
        // Keyed by buffer index. A buffer that was not drawn has no key and one drawn twice has
        // two passes in its list, so comparing the whole map catches a lost draw as well as a
        // doubled one.
        std::map<u32, std::vector<s32>> out;
        // Buffers are matched by address. That works because the node draws the buffers of the
        // given mesh itself, and it needs the mesh to be alive when this is called.
        for (const auto& draw : world.driver->meshBuffers)
            for (u32 i = 0; i < mesh->meshBufferCount(); ++i)
                if (draw.buffer == mesh->meshBuffer(i))
                    out[i].push_back(draw.pass);
        return out;
    }

    // Declared before the world on purpose: members are destroyed in reverse order, so the world
    // and the nodes in it go first, and the probe meshes they still hold can report to a ledger
    // that exists.
    ProbeLedger ledger;
    KestoNodeWorld world;
};

// Short names for the two passes, typed s32 like the recorded pass, so that the expected maps
// below stay readable.
constexpr s32 solid = scene::ESNRP_SOLID;
constexpr s32 transparent = scene::ESNRP_TRANSPARENT;

// Runs the three sources of materials (copies, read-only, own mesh) through real frames and
// compares the draws with the type of each buffer. A mixed mesh must register for both passes and
// yet draw a given buffer in one of them.
TEST_F(KestoMeshNode, NodesRegisterAndDrawEachBufferOnceInThePassOfItsMaterial)
{
    using video::EMT_SOLID;
    using video::EMT_TRANS_ALPHACH;
    using video::EMT_TRANS_ADD;
    const struct
    {
        const char* what;
        std::initializer_list<video::EMaterialType> buffers;
        bool own, readOnly;
        // Buffer index to the passes it is expected in. {0, {solid}}, {1, {transparent}} means
        // buffer 0 once in the solid pass and buffer 1 once in the transparent one.
        std::map<u32, std::vector<s32>> drawn;
    } cases[] = {
        {"solid copies", {EMT_SOLID, EMT_SOLID}, false, false, {{0, {solid}}, {1, {solid}}}},
        {"transparent copies", {EMT_TRANS_ALPHACH, EMT_TRANS_ADD}, false, false,
         {{0, {transparent}}, {1, {transparent}}}},
        {"mixed copies", {EMT_SOLID, EMT_TRANS_ALPHACH}, false, false, {{0, {solid}}, {1, {transparent}}}},
        {"mixed, read-only", {EMT_TRANS_ALPHACH, EMT_SOLID}, false, true, {{0, {transparent}}, {1, {solid}}}},
        {"mixed, own mesh", {EMT_SOLID, EMT_TRANS_ALPHACH}, true, false, {{0, {solid}}, {1, {transparent}}}},
        {"transparent, own mesh", {EMT_TRANS_ALPHACH}, true, false, {{0, {transparent}}}},
        {"own mesh without buffers", {}, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeMesh* mesh = meshOf(c.buffers);
        CKestoMeshSceneNode* node = addNode();
        // Both setters make the node take its own reference, so the test keeps the one from meshOf
        // and has to drop it at the end of the case.
        if (c.own)
            node->setOwnMesh(mesh);
        else
            node->setMesh(mesh);
        node->setReadOnlyMaterials(c.readOnly);
        // The second frame shows that drawing leaves nothing behind that would change the next
        // registration: the same map has to come out again.
        for (int frame = 0; frame < 2; ++frame) {
            drawFrame(world.manager, world.driver);
            EXPECT_EQ(drawnPasses(mesh), c.drawn) << "frame " << frame;
        }
        // The draws must carry the node's own world matrix; one left over from another draw would
        // put the buffers in the wrong place.
        for (const auto& draw : world.driver->meshBuffers)
            EXPECT_EQ(draw.world, node->absoluteTransformation());
        // The node goes first and lets go of the mesh, then the test drops the last reference. The
        // next case therefore starts without a node of this one in the scene.
        node->removeFromParent();
        mesh->releaseReference();
    }
    EXPECT_TRUE(ledger.eachFreedOnce());
}

TEST_F(KestoMeshNode, TheNodesCopiesChooseThePassUnlessTheMeshsMaterialsAreUsed)
{
    ProbeMesh* mesh = meshOf({video::EMT_SOLID});
    CKestoMeshSceneNode* node = addNode(mesh);
    // Changes the node's copy and leaves the mesh's buffer solid. The two now disagree, so the
    // pass shows which of them the node asked.
    node->material(0)->Type = video::EMT_TRANS_ALPHACH;
    drawFrame(world.manager, world.driver);
    EXPECT_EQ(drawnPasses(mesh), (std::map<u32, std::vector<s32>>{{0, {transparent}}}));
    // The driver must also be given the copy's material. A pass chosen from the copy with the
    // buffer's material set would draw the triangle with the wrong blending.
    EXPECT_EQ(world.driver->meshBuffers[0].material.Type, video::EMT_TRANS_ALPHACH);

    // The copy still says EMT_TRANS_ALPHACH, but with the switch on the buffer's EMT_SOLID
    // decides, and the same buffer moves to the solid pass.
    node->setReadOnlyMaterials(true);
    drawFrame(world.manager, world.driver);
    EXPECT_EQ(drawnPasses(mesh), (std::map<u32, std::vector<s32>>{{0, {solid}}}));
    mesh->releaseReference();
}

TEST_F(KestoMeshNode, MaterialsFollowTheOwnMeshTheReadOnlyMeshOrTheCopies)
{
    ProbeMesh* mesh = meshOf({video::EMT_SOLID, video::EMT_TRANS_ADD});
    CKestoMeshSceneNode* node = addNode(mesh);
    // Copies: one per buffer, independent of the mesh.
    ASSERT_EQ(node->materialCount(), 2u);
    // A write to the copy must not reach the mesh, since other nodes may share it: the buffer's
    // Shininess stays 0 while the copy has 7.
    node->material(1)->Shininess = 7;
    EXPECT_EQ(mesh->meshBuffer(1)->material().Shininess, 0);
    EXPECT_EQ(node->material(1)->Type, video::EMT_TRANS_ADD);
    // The valid indices are 0 and 1 here. An index equal to the count gives null in all three
    // modes, so callers can test the pointer.
    EXPECT_EQ(node->material(2), nullptr);

    // Read-only: a copy of the buffer's material, changes lost.
    node->setReadOnlyMaterials(true);
    EXPECT_EQ(node->materialCount(), 2u);
    // The 9 goes into a scratch copy. The next call to material(1) fills it from the buffer again,
    // so 0 comes back.
    node->material(1)->Shininess = 9;
    EXPECT_EQ(node->material(1)->Shininess, 0);
    EXPECT_EQ(node->material(2), nullptr);

    // Own mesh: the buffers' materials themselves.
    node->setReadOnlyMaterials(false);
    // The mesh that was shared until now becomes the own mesh. The node's copies no longer count,
    // and material() hands out the buffer's material by address, so a write through it changes the
    // mesh.
    node->setOwnMesh(mesh);
    EXPECT_EQ(node->materialCount(), 2u);
    EXPECT_EQ(node->material(0), &mesh->meshBuffer(0)->material());
    EXPECT_EQ(node->material(2), nullptr);
    // An own mesh is stored with its node, materials included, so writing them a second time
    // beside it would be redundant.
    EXPECT_FALSE(node->shouldWriteMaterials());
    mesh->releaseReference();
}

// Goes through the combinations of mesh and switch. The rule they spell out: never with an own
// mesh; otherwise when there is no mesh or the materials are read-only. So "mesh, read-only" gives
// true and "own mesh, read-only" gives false.
TEST_F(KestoMeshNode, MaterialsAreStoredOnlyWithoutAnOwnMeshAndWithoutACopiedMesh)
{
    ProbeMesh* mesh = meshOf({video::EMT_SOLID});
    const struct
    {
        const char* what;
        bool withMesh, own, readOnly, writes;
    } cases[] = {
        {"no mesh", false, false, false, true},     {"no mesh, read-only", false, false, true, true},
        {"mesh", true, false, false, false},        {"mesh, read-only", true, false, true, true},
        {"own mesh", true, true, false, false},     {"own mesh, read-only", true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CKestoMeshSceneNode* node = addNode();
        // The own mesh wins over withMesh, as the last two rows have both set; the node gets the
        // mesh through one setter and not through both.
        if (c.own)
            node->setOwnMesh(mesh);
        else if (c.withMesh)
            node->setMesh(mesh);
        node->setReadOnlyMaterials(c.readOnly);
        EXPECT_EQ(node->shouldWriteMaterials(), c.writes);
        node->removeFromParent();
    }
    mesh->releaseReference();
}

TEST_F(KestoMeshNode, SetMeshOfNullChangesNothingAndAnOwnMeshIsMadeOnce)
{
    ProbeMesh* mesh = meshOf({video::EMT_SOLID});
    CKestoMeshSceneNode* node = addNode(mesh);
    // Null is ignored and does not clear the node: the mesh and its one material copy stay. Taking
    // a mesh away goes through setUseOwnMesh(false) further down.
    node->setMesh(nullptr);
    EXPECT_EQ(node->getMesh(), mesh);
    EXPECT_EQ(node->materialCount(), 1u);

    // Switching on replaces the shared mesh with a new, empty one, which the node then holds in
    // two places: as its own mesh and as the mesh it draws.
    node->setUseOwnMesh(true);
    scene::SMesh* own = node->getOwnMesh();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(node->getMesh(), own);
    EXPECT_EQ(own->meshBufferCount(), 0u);
    EXPECT_EQ(own->getReferenceCount(), 2) << "one for each field";
    // A second call must find the own mesh and leave it. Making a new one would throw away buffers
    // already filled in; the equal pointer and the count of 2 rule that out.
    node->setUseOwnMesh(true);
    EXPECT_EQ(node->getOwnMesh(), own);
    EXPECT_EQ(node->getMesh(), own);
    EXPECT_EQ(own->getReferenceCount(), 2);

    // Switching off clears both fields. The shared mesh from before does not come back, so the
    // node has no mesh at all afterwards.
    node->setUseOwnMesh(false);
    EXPECT_EQ(node->getOwnMesh(), nullptr);
    EXPECT_EQ(node->getMesh(), nullptr);
    // Off while already off has nothing to release, and must not release anything twice.
    node->setUseOwnMesh(false);
    EXPECT_EQ(node->getMesh(), nullptr);
    mesh->releaseReference();
    EXPECT_TRUE(ledger.eachFreedOnce()) << "the replaced mesh went when the node let it go";
}

TEST_F(KestoMeshNode, EveryMeshIsFreedExactlyOnce)
{
    {
        // The same mesh again, and the own mesh given again.
        ProbeMesh* mesh = meshOf({video::EMT_SOLID});
        CKestoMeshSceneNode* node = addNode(mesh);
        // From here the node holds the last reference. Giving it the same mesh again is then the
        // hard case: a setter that released the old mesh before taking the new one would destroy
        // the object it is about to keep.
        mesh->releaseReference();
        node->setMesh(node->getMesh());
        EXPECT_EQ(ledger.live(), 1);
        EXPECT_EQ(node->materialCount(), 1u);

        ProbeMesh* own = meshOf({video::EMT_SOLID, video::EMT_SOLID});
        node->setOwnMesh(own);
        own->releaseReference();
        // setOwnMesh released the first mesh, which nobody else held. Of the two probes made so
        // far only the own one is left.
        EXPECT_EQ(ledger.live(), 1) << "the first mesh went";
        // The same trap for the own mesh, which is held twice by the node. The count must still be
        // 2 and both buffers must be there.
        node->setOwnMesh(node->getOwnMesh());
        EXPECT_EQ(own->getReferenceCount(), 2);
        EXPECT_EQ(own->meshBufferCount(), 2u);

        // A clone owns a copy, not the probe.
        scene::ISceneNode* copy = node->clone(nullptr, nullptr, nullptr);
        auto* meshCopy = dynamic_cast<CKestoMeshSceneNode*>(copy);
        ASSERT_NE(meshCopy, nullptr);
        EXPECT_NE(meshCopy->getOwnMesh(), own);
        EXPECT_EQ(own->getReferenceCount(), 2);
        // The clone hangs below the same parent, so this destroys it together with its mesh copy.
        // The ledger still counts one live probe, the source's.
        copy->removeFromParent();
        EXPECT_EQ(ledger.live(), 1);

        // On, then off: the own mesh is the node's alone and goes.
        node->setUseOwnMesh(false);
        EXPECT_EQ(ledger.live(), 0);
        // Once more with an empty mesh the node makes itself; neither this nor the node's removal
        // may release the probe again.
        node->setUseOwnMesh(true);
        node->setUseOwnMesh(false);
        node->removeFromParent();
    }
    EXPECT_EQ(ledger.live(), 0);
    EXPECT_TRUE(ledger.eachFreedOnce());
}

TEST_F(KestoMeshNode, ACloneOwnsADistinctCopyAndSharesTheMetadataEntries)
{
    ProbeMesh* mesh = meshOf({video::EMT_SOLID, video::EMT_TRANS_ADD});
    CKestoMeshSceneNode* node = addNode();
    node->setOwnMesh(mesh);
    mesh->releaseReference();
    node->setName("room");
    // The entry starts with the creator's reference. After add and release the container holds the
    // single one, which makes the count after cloning easy to predict.
    auto* entry = new CKestoMetaDataEntryRoomMesh();
    node->metaDataContainer()->add(entry);
    entry->releaseReference();

    auto* copy = dynamic_cast<CKestoMeshSceneNode*>(node->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    // No parent was passed to clone, so the copy goes below the parent of the source.
    EXPECT_EQ(copy->parent(), node->parent());
    EXPECT_STREQ(copy->name(), "room");
    EXPECT_EQ(copy->typeId(), scene::EKNT_MESH);
    ASSERT_NE(copy->getOwnMesh(), nullptr);
    EXPECT_NE(copy->getOwnMesh(), node->getOwnMesh());
    EXPECT_EQ(copy->getMesh(), copy->getOwnMesh());
    EXPECT_EQ(copy->getOwnMesh()->meshBufferCount(), 2u);
    EXPECT_NE(copy->getOwnMesh()->meshBuffer(0), mesh->meshBuffer(0));
    // The copied mesh has one reference for each of the clone's two fields. A third would mean
    // that the reference from making the copy was never dropped, and the mesh would leak.
    EXPECT_EQ(copy->getOwnMesh()->getReferenceCount(), 2);
    EXPECT_EQ(mesh->getReferenceCount(), 2);
    ASSERT_EQ(copy->metaDataContainer()->count(), 1);
    EXPECT_EQ(copy->metaDataContainer()->get(0), entry);
    // One reference for each container: the entry is shared and not cloned, so a change made
    // through one node is seen through the other.
    EXPECT_EQ(entry->getReferenceCount(), 2);
    EXPECT_EQ(copy->getReferenceCount(), 1) << "the parent's reference only";
}

TEST_F(KestoMeshNode, ACloneOfASharedMeshSharesItAndCopiesFlagsAndMaterials)
{
    ProbeMesh* mesh = meshOf({video::EMT_SOLID});
    CKestoMeshSceneNode* node = addNode(mesh);
    // Set while the node uses its copies. With read-only on, the value would land in the scratch
    // copy and be lost before cloning.
    node->material(0)->Shininess = 5;
    Attributes bag;
    // The node fills the bag first, so reading it back changes the two flags and returns the other
    // keys with the values they had.
    node->writeAttributes(bag.get());
    bag->storeBool("Collision", false);
    bag->storeBool("OccludesLight", false);
    node->readAttributes(bag.get());
    node->setReadOnlyMaterials(true);

    auto* copy = dynamic_cast<CKestoMeshSceneNode*>(node->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getMesh(), mesh);
    EXPECT_EQ(copy->getOwnMesh(), nullptr);
    EXPECT_TRUE(copy->isReadOnlyMaterials());
    EXPECT_FALSE(copy->isCollisionEnabled());
    // The light flag is checked through the attributes here, as the collision flag is through its
    // getter.
    Attributes out;
    copy->writeAttributes(out.get());
    EXPECT_FALSE(out->fetchBool("OccludesLight"));
    // While read-only is on, material(0) shows the buffer's values. Switching it off on the clone
    // uncovers the copies that came along, with the 5 from above.
    copy->setReadOnlyMaterials(false);
    EXPECT_EQ(copy->material(0)->Shininess, 5);
    mesh->releaseReference();
}

TEST_F(KestoMeshNode, AParentlessNodeClonedWithoutAParentComesBackWithTheCallersReference)
{
    // Built with a null parent, so nothing but the creator's reference keeps the node alive and
    // there is no parent for clone to fall back on.
    auto* alone = new CKestoMeshSceneNode(nullptr, nullptr, nullptr, world.manager, 4);
    alone->setUseOwnMesh(true);
    scene::ISceneNode* copy = alone->clone(nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), nullptr);
    // With a parent the clone comes back held by that parent alone; without one, the single
    // reference is the caller's to drop. Code that clones has to tell the two cases apart, or it
    // leaks the node or releases it once too often.
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_TRUE(copy->releaseReference());
    alone->releaseReference();
}

TEST_F(KestoMeshNode, AnOwnMeshIsStoredInTheBlockAndReadBackAsTheOwnMesh)
{
    ProbeMesh* mesh = meshOf({video::EMT_SOLID, video::EMT_TRANS_ALPHACH});
    CKestoMeshSceneNode* node = addNode();
    node->setOwnMesh(mesh);
    mesh->releaseReference();
    const std::vector<u8> record = world.writeRecord(node);
    const std::vector<FoundChunk> chunks = recordChunks(record);
    // The record has one chunk at the top, the block (10). The materials travel inside the mesh.
    EXPECT_EQ(tagsOf(chunks), (std::vector<u16>{10})) << "no chunk 11, no chunk 31 without entries";
    ASSERT_FALSE(chunks.empty());
    const FoundChunk& block = chunks[0];
    // The sub-chunks begin after the fixed part of the block: six floats for the box (24 bytes)
    // and four flag bytes, 28 in all.
    EXPECT_EQ(tagsOf(chunksIn(record, block.content + 28, block.content + block.length)), (std::vector<u16>{14}))
        << "no chunk 27 for an empty source text";

    // Read into a different scene, so nothing of the source node can be picked up by accident.
    auto* back = dynamic_cast<CKestoMeshSceneNode*>(world.readRecord(record, world.fresh));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->getOwnMesh(), nullptr);
    EXPECT_EQ(back->getMesh(), back->getOwnMesh());
    ASSERT_EQ(back->getOwnMesh()->meshBufferCount(), 2u);
    EXPECT_EQ(back->material(1)->Type, video::EMT_TRANS_ALPHACH);
    // Without its own mesh the node has no copies: the array stayed empty.
    back->setUseOwnMesh(false);
    // Reading must not fill the copies for an own mesh. Switching it off shows the array behind
    // it, which would otherwise hold materials that belong to no mesh.
    EXPECT_EQ(back->materialCount(), 0u);
}

TEST_F(KestoMeshNode, ASharedMeshNodeStoresItsMaterialsOnlyWhenReadOnly)
{
    ProbeMesh* mesh = meshOf({video::EMT_SOLID, video::EMT_TRANS_ADD});
    CKestoMeshSceneNode* node = addNode(mesh);
    // With plain copies of a shared mesh no material is stored, as shouldWriteMaterials says.
    EXPECT_EQ(tagsOf(recordChunks(world.writeRecord(node))), (std::vector<u16>{10}));
    node->setReadOnlyMaterials(true);
    // One chunk 11 per material, so the two buffers give two of them after the block.
    EXPECT_EQ(tagsOf(recordChunks(world.writeRecord(node))), (std::vector<u16>{10, 11, 11}));
    mesh->releaseReference();
}

// A mesh block with the four flags and the given sub-chunks.
KestoBytes meshBlock(bool readOnly, bool fourth, bool collision, bool occludes, const KestoBytes& subChunks = {},
                     f32 boxHalf = 2)
{
    KestoBytes b;
    // The fixed part: smallest and largest corner of the box, then one byte per flag in the order
    // of the parameters. Sub-chunks follow directly, without a count.
    b.floats({-boxHalf, -boxHalf, -boxHalf, boxHalf, boxHalf, boxHalf});
    b.u8s({u8(readOnly), u8(fourth), u8(collision), u8(occludes)});
    return b.append(subChunks);
}

TEST_F(KestoMeshNode, TheBlockKeepsItsFlagsInOrderAndCarriesTheSourceTextAndFourthFlag)
{
    // Each flag is set alone once. If two of them were swapped on the way in or out, one of these
    // rows would fail, while the rows with all or none set would still pass.
    const struct
    {
        bool readOnly, fourth, collision, occludes;
    } cases[] = {{true, false, false, false}, {false, true, false, false}, {false, false, true, false},
                 {false, false, false, true}, {false, false, false, false}, {true, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.readOnly) + std::to_string(c.fourth) + std::to_string(c.collision) +
                     std::to_string(c.occludes));
        CKestoMeshSceneNode* node = addNode();
        const KestoBytes text = KestoBytes().chunk(27, KestoBytes().str("made by hand"));
        const KestoBytes block = meshBlock(c.readOnly, c.fourth, c.collision, c.occludes, text);
        const BlockRead read = readBlockInto(node, block);
        EXPECT_EQ(read.position, read.chunkEnd);
        EXPECT_EQ(node->isReadOnlyMaterials(), c.readOnly);
        EXPECT_EQ(node->isCollisionEnabled(), c.collision);
        // Writing the node again must give the very bytes that were read. This covers the text,
        // the box and the fourth flag, for which the test calls no getter.
        EXPECT_TRUE(sameBytes(blockBytes(node), block.b));

        // The clone keeps the fourth flag; text and box stay behind.
        auto* copy = dynamic_cast<CKestoMeshSceneNode*>(node->clone(nullptr, nullptr, nullptr));
        ASSERT_NE(copy, nullptr);
        // Expects a box of half size 1, where the source was given 2, and no chunk 27.
        EXPECT_TRUE(sameBytes(blockBytes(copy), meshBlock(c.readOnly, c.fourth, c.collision, c.occludes, {}, 1).b));
        copy->removeFromParent();
        node->removeFromParent();
    }
}

TEST_F(KestoMeshNode, TheBlocksSubChunksEndAtItsChunkAndUnknownOnesAreSkipped)
{
    ProbeMesh* mesh = meshOf({video::EMT_SOLID});
    CKestoMeshSceneNode* source = addNode();
    source->setOwnMesh(mesh);
    mesh->releaseReference();
    // The mesh chunk is taken from a real block: without its 28 fixed bytes, what remains of a
    // node with an own mesh and no text is the chunk 14.
    const std::vector<u8> written = blockBytes(source);
    KestoBytes meshChunk;
    meshChunk.raw(written.data() + 28, written.size() - 28);

    CKestoMeshSceneNode* node = addNode();
    KestoBytes subChunks;
    // The unknown chunk stands first, so the mesh is found only if tag 99 is stepped over by its
    // stored length.
    subChunks.chunk(99, KestoBytes().i32(5)).append(meshChunk).chunk(27, KestoBytes().str("text"));
    // The chunk after the block has the tag of the mesh on purpose. A loop that looked at tags and
    // not at the end of the block would take it for another own mesh.
    const BlockRead read = readBlockInto(node, meshBlock(false, true, true, true, subChunks), nullptr,
                                         KestoBytes().chunk(14, KestoBytes()));
    EXPECT_EQ(read.position, read.chunkEnd) << "the chunk 14 after the block is not the node's";
    ASSERT_NE(node->getOwnMesh(), nullptr);
    EXPECT_EQ(node->getOwnMesh()->meshBufferCount(), 1u);
}

TEST_F(KestoMeshNode, DamagedBlocksKeepWhatWasReadAndEndInsideTheirChunk)
{
    const struct
    {
        const char* what;
        KestoBytes block;
        // Whether an error is to be logged. The first three rows run out within the fixed 28 bytes
        // and log one; in the others the fixed part is whole and a bad sub-chunk ends or is passed
        // over without an error.
        bool error;
    } cases[] = {
        {"empty", KestoBytes(), true},
        {"box only", KestoBytes().floats({-2, -2, -2, 2, 2, 2}), true},
        {"flags cut", KestoBytes().floats({-2, -2, -2, 2, 2, 2}).u8s({1, 0}), true},
        {"sub-chunk longer than the block", meshBlock(false, true, true, true).u16v(14).i32(1000).i32(0), false},
        {"negative sub-chunk length", meshBlock(false, true, true, true).u16v(27).i32(-8).i32(0), false},
        {"string longer than its chunk", meshBlock(false, true, true, true).chunk(27, KestoBytes().i32(50)), false},
        {"empty mesh chunk", meshBlock(false, true, true, true).chunk(14, KestoBytes()), false},
        {"half a header", meshBlock(false, true, true, true).u8s({14, 0, 1}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLogger log;
        CKestoMeshSceneNode* node = addNode();
        // The chunk behind the block gives a reader that runs too far real bytes to swallow, so
        // the position check notices it. A negative length such as -8 must not move the reader
        // back either, or it would meet the same header forever.
        const BlockRead read = readBlockInto(node, c.block, nullptr, KestoBytes().chunk(11, KestoBytes().i32(7)));
        EXPECT_LE(read.position, read.chunkEnd);
        bool error = false;
        for (ELogLevel level : log.levels)
            error = error || level == ELL_ERROR;
        EXPECT_EQ(error, c.error);
        // Whatever state the block left, the node must still get through registration and drawing.
        drawFrame(world.manager, world.driver);
        node->removeFromParent();
    }
    // A box alone is kept.
    CKestoMeshSceneNode* node = addNode();
    // All of the box and no flags: 24 bytes of 28.
    readBlockInto(node, KestoBytes().floats({-3, -3, -3, 3, 3, 3}));
    const std::vector<u8> written = blockBytes(node);
    // Stops the test before begin() + 24 could run past the end. Just the box is compared; the
    // flags keep values this check does not look at.
    ASSERT_GE(written.size(), 24u);
    EXPECT_TRUE(sameBytes(std::vector<u8>(written.begin(), written.begin() + 24),
                          KestoBytes().floats({-3, -3, -3, 3, 3, 3}).b));
}

TEST_F(KestoMeshNode, BothAttributeSetsWriteTheirKeysInOrder)
{
    ProbeMesh* mesh = meshOf({video::EMT_SOLID});
    auto* animated = new scene::SAnimatedMesh(mesh);
    // The node stores a name for its mesh, and the cache is where it finds one. The name goes in
    // with capitals and is expected in lower case below.
    world.manager->meshCache()->addMesh("Rooms/Hall.obj", animated);
    animated->releaseReference();
    CKestoMeshSceneNode* node = addNode(mesh);

    Attributes simple;
    node->writeAttributes(simple.get());
    EXPECT_EQ(simple.keys(), (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Visible", "Collision",
                                                       "OccludesLight"}));
    // Passing options chooses the other, longer set of keys; without them the node writes the
    // short one.
    io::SAttributeReadWriteOptions options = fullAttributeSet();
    Attributes full;
    node->writeAttributes(full.get(), &options);
    EXPECT_EQ(full.keys(), (std::vector<std::string>{"Name", "Id", "Position", "Rotation", "Scale", "Visible",
                                                     "AutomaticCulling", "DebugDataVisible", "IsDebugObject", "Mesh",
                                                     "ReadOnlyMaterials"}));
    EXPECT_EQ(full->fetchString("Mesh"), core::stringc("rooms/hall.obj"));

    // The full set reads the base keys only.
    full->storeBool("ReadOnlyMaterials", true);
    full->storeVector3d("Position", core::vector3df(4, 5, 6));
    node->readAttributes(full.get(), &options);
    EXPECT_FALSE(node->isReadOnlyMaterials());
    EXPECT_EQ(node->position(), core::vector3df(4, 5, 6));
    mesh->releaseReference();
}

TEST_F(KestoMeshNode, TheSimpleSetReadsItsFlagsAndTheCommonKeys)
{
    CKestoMeshSceneNode* node = addNode();
    Attributes bag;
    // The bag starts empty, so the keys are appended, and in another order than writeAttributes
    // uses: reading has to go by name.
    bag->appendBool("Collision", false);
    bag->appendBool("OccludesLight", true);
    bag->appendString("Name", "wall");
    bag->appendVector3d("Position", core::vector3df(1, 0, 0));
    bag->appendVector3d("Rotation", core::vector3df(0, 0, 45));
    bag->appendVector3d("Scale", core::vector3df(3, 3, 3));
    bag->appendBool("Visible", true);
    node->readAttributes(bag.get());
    EXPECT_FALSE(node->isCollisionEnabled());
    EXPECT_STREQ(node->name(), "wall");
    EXPECT_EQ(node->rotation(), core::vector3df(0, 0, 45));
    // No frame was drawn, so readAttributes itself must bring the absolute transformation up to
    // date.
    EXPECT_EQ(node->absoluteTransformation().translation(), core::vector3df(1, 0, 0));
    Attributes out;
    node->writeAttributes(out.get());
    EXPECT_TRUE(out->fetchBool("OccludesLight"));
    EXPECT_EQ(out->fetchVector3d("Scale"), core::vector3df(3, 3, 3));
}

} // namespace
