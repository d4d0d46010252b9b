// The collision trigger: entering and leaving a sphere or a node's box, the
// other node it watches, the node its list runs on, its block and
// attributes.

#include "tests/player/behaviours/GameCharacterKit.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimatorOnCollide.h"
#include "player/behaviours/CQBNodeActions.h"

using namespace ulx;
using namespace ulx::test;
using scene::CKestoAnimatorOnCollide;
using core::vector3df;

namespace {

// Test bed for the collision trigger. A test attaches a trigger to an area node, moves a camera or
// another node by hand, steps virtual frames and then looks at what the trigger's list wrote into
// notes.
class OnCollide : public GameCharacterArena
{
protected:
    // Distance, NearToWhat and TestArea keep their defaults, so a test that sets none of them gets
    // a sphere of 10 around the node that watches the camera. The caller gets a borrowed pointer
    // to the attached trigger.
    CKestoAnimatorOnCollide* trigger(scene::ISceneNode* node, s32 when = CKestoAnimatorOnCollide::ENTERS_RADIUS)
    {
        auto* made = attach(node, new CKestoAnimatorOnCollide(manager));
        made->TriggeredWhen = when;
        // The temporary Held lets go of the list at the end of this statement, so the trigger must
        // keep the list alive by itself.
        made->setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, "fire")})).get());
        return made;
    }
    // Gets one entry, "run fire", for each run of the list. It is shared by all triggers of a
    // test, so its size is a running total.
    std::vector<std::string> notes;
};

TEST_F(OnCollide, TheSphereFiresOnAChangeOfStateOnly)
{
    struct Case
    {
        const char* name;
        s32 when;
        std::vector<f32> distances;
        // Total runs expected after the frame at the same index of distances, not the runs of that
        // frame alone.
        std::vector<size_t> firesAfter;
    };
    // The state starts as outside. So a visitor at 3 in the first frame counts as entering, while
    // one at 12 does not count as leaving. In the "leaving" row, 9 and 8 are inside, 10 is already
    // outside and gives run 1, 12 changes nothing, and 9 then 11 gives run 2.
    const Case cases[] = {
        {"entering", CKestoAnimatorOnCollide::ENTERS_RADIUS, {12, 11, 9, 8, 9, 12}, {0, 0, 1, 1, 1, 1}},
        {"exactly 10 is outside", CKestoAnimatorOnCollide::ENTERS_RADIUS, {12, 10, 9.999f}, {0, 0, 1}},
        {"leaving", CKestoAnimatorOnCollide::LEAVES_RADIUS, {12, 9, 8, 10, 12, 9, 11}, {0, 0, 0, 1, 1, 1, 2}},
        {"a mode outside the table never fires", 2, {12, 9, 12, 9}, {0, 0, 0, 0}},
        {"already inside at the first frame", CKestoAnimatorOnCollide::ENTERS_RADIUS, {3, 4}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        // The area stands away from the origin, so a distance measured from the origin instead of
        // from the node would give other counts.
        scene::FakeSceneNode* area = boxNode(vector3df(5, 0, 5));
        trigger(area, c.when);
        CKestoCameraSceneNode* visitor = camera(vector3df(5, 0, 5 + c.distances[0]), vector3df(0, 0, 0));
        VirtualFrames frames(manager);
        for (size_t i = 0; i < c.distances.size(); ++i) {
            // The world position has to be brought up to date by hand before the frame, because
            // the trigger compares places in the world.
            visitor->setPositionRaw(vector3df(5, 0, 5 + c.distances[i]));
            visitor->updateAbsoluteTransformation();
            frames.run(1, 16);
            EXPECT_EQ(notes.size(), c.firesAfter[i]) << "at " << c.distances[i];
        }
        // A trigger left in the scene would go on writing into the shared notes and spoil the
        // counts of the next case.
        area->removeFromParent();
        visitor->removeFromParent();
    }
}

// Calls isInside directly, without frames, so only the geometry is tested and no state or list
// plays a part.
TEST_F(OnCollide, TheBoxLiesInTheNodesOwnCoordinatesBoundsIncluded)
{
    scene::FakeSceneNode* area = boxNode(vector3df(100, 0, 0));
    area->setRotationRaw(vector3df(0, 45, 0));
    area->updateAbsoluteTransformation();
    auto* box = new CKestoAnimatorOnCollide(manager);
    // This trigger is attached to no node, so the test itself has to hold the reference that keeps
    // it alive.
    Held<scene::ISceneNodeAnimator> hold(box);
    box->TestArea = CKestoAnimatorOnCollide::AREA_BOX;
    struct Case
    {
        // Given in the area's own axes. The loop turns it into a world point, since isInside takes
        // world coordinates and has to undo the node's turn and place itself.
        vector3df local;
        bool inside;
    };
    const Case cases[] = {
        {{9.9f, 0, 0}, true},   {{10.1f, 0, 0}, false}, {{0, 0, -9.9f}, true},
        {{0, 10.1f, 0}, false}, {{9.9f, 9.9f, 9.9f}, true}, {{0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        // Packs the three coordinates into one number to tell the cases apart: (0, 10.1, 0) shows
        // as 1010 and (0, 0, -9.9) as -99000.
        SCOPED_TRACE(c.local.X + c.local.Y * 100 + c.local.Z * 10000);
        vector3df world = c.local;
        area->absoluteTransformation().transformPointInPlace(world);
        EXPECT_EQ(box->isInside(area, world), c.inside);
        // The same distance along the world's X axis lies outside the turned
        // box's 10 along it (9.9 x cos 45 on each local axis is inside).
        if (c.local == vector3df(10.1f, 0, 0)) {
            // Along the world's X axis, 10.1 splits into about 7.14 on each of the local X and Z
            // axes. Both are below 10, so this point is inside although 10.1 along the local X
            // axis is not.
            EXPECT_TRUE(box->isInside(area, area->worldPosition() + vector3df(10.1f, 0, 0)));
        }
    }
    // The bounds belong to the box.
    area->setRotationRaw(vector3df(0, 0, 0));
    area->updateAbsoluteTransformation();
    // Without the turn the box reaches from 90 to 110 on X. This point lies exactly on a face, the
    // next one on a corner.
    EXPECT_TRUE(box->isInside(area, vector3df(110, 0, 0)));
    EXPECT_TRUE(box->isInside(area, vector3df(90, -10, 10)));
    EXPECT_FALSE(box->isInside(area, vector3df(110.01f, 0, 0)));
    box->TestArea = 7;
    EXPECT_FALSE(box->isInside(area, area->worldPosition())) << "an area outside the table";
    // A scale of 0 on one axis flattens the matrix so that it cannot be inverted. The answer must
    // then be "outside", even for the node's own position.
    area->setScaleRaw(vector3df(0, 1, 1));
    area->updateAbsoluteTransformation();
    // Back to the box, so that the refusal below comes from the scale and not from the unknown
    // area 7.
    box->TestArea = CKestoAnimatorOnCollide::AREA_BOX;
    EXPECT_FALSE(box->isInside(area, area->worldPosition())) << "no inverse";
}

TEST_F(OnCollide, AChosenNodeThatGoesKeepsTheStateUntilItsIdComesBack)
{
    scene::FakeSceneNode* area = boxNode(vector3df(0, 0, 0));
    CKestoAnimatorOnCollide* watch = trigger(area, CKestoAnimatorOnCollide::LEAVES_RADIUS);
    watch->NearToWhat = CKestoAnimatorOnCollide::A_SCENE_NODE;
    watch->OtherNodeId = 50;
    scene::FakeSceneNode* other = boxNode(vector3df(0, 0, 5), 1, 50);
    // The camera stands far outside the sphere. Had the trigger watched it instead of node 50,
    // inside() would be false after the first frame.
    camera(vector3df(0, 0, 100), vector3df(0, 0, 0));
    VirtualFrames frames(manager);
    frames.run(1, 16);
    EXPECT_TRUE(watch->inside());
    other->removeFromParent();
    frames.run(3, 16);
    EXPECT_TRUE(watch->inside()) << "nothing to test";
    EXPECT_TRUE(notes.empty());
    // A new node with the same id, 30 away. The state was still "inside" from the removed node, so
    // the first frame that finds this one sees a change and runs the list.
    boxNode(vector3df(0, 0, 30), 1, 50);
    frames.run(1, 16);
    EXPECT_EQ(notes, std::vector<std::string>{"run fire"}) << "it left, as far as the trigger knows";
    watch->OtherNodeId = -1;
    frames.run(1, 16);
    EXPECT_EQ(notes.size(), 1u);
    // Its own node is never the other one.
    area->setId(50);
    // The area now shares its id with the node 30 away. The state is already "outside", so the
    // count stays at 1.
    watch->OtherNodeId = 50;
    frames.run(2, 16);
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(OnCollide, TheListRunsOnTheNodeThatCameAndNotInTheEditor)
{
    scene::FakeSceneNode* area = boxNode(vector3df(0, 0, 0));
    auto* hide = new CQBActionMakeSceneNodeInvisible();
    hide->ChangeType = 0;
    // The action hides whichever node the list is run for, so visibility shows afterwards whether
    // that was the visitor or the area.
    hide->Node.currentNode = true;
    CKestoAnimatorOnCollide* watch = attach(area, new CKestoAnimatorOnCollide(manager));
    watch->setActionList(0, Held<CQBActionHandler>(listOf({hide})).get());
    CKestoCameraSceneNode* visitor = camera(vector3df(0, 0, 30), vector3df(0, 0, 0));
    VirtualFrames frames(manager);
    manager->parameters()->storeBool("ULX_Editor", true);
    // Moves the camera into the sphere while the editor flag is set. The state must stay
    // "outside", or the entry could not be noticed once the flag is cleared.
    visitor->setPositionRaw(vector3df(0, 0, 5));
    visitor->updateAbsoluteTransformation();
    frames.run(2, 16);
    EXPECT_FALSE(watch->inside()) << "the editor tests nothing";
    manager->parameters()->storeBool("ULX_Editor", false);
    frames.run(1, 16);
    EXPECT_FALSE(visitor->isVisible()) << "the camera was hidden";
    EXPECT_TRUE(area->isVisible());
}

TEST_F(OnCollide, SphereAndBoxBlocks)
{
    struct Case
    {
        s32 area;
        LittleEndianWriter block;
    };
    // Both blocks hold TriggeredWhen, NearToWhat, Distance, OtherNodeId and TestArea in this
    // order. Only the box adds the three floats of Size after them, so a reader must know TestArea
    // before it can find what follows.
    LittleEndianWriter sphere;
    sphere.putSigned32(1).putSigned32(1).putFloat(7.5f).putSigned32(42).putSigned32(0).putSigned32(0);
    LittleEndianWriter box;
    box.putSigned32(0).putSigned32(0).putFloat(10).putSigned32(-1).putSigned32(1);
    box.putFloat(2).putFloat(4).putFloat(6).putSigned32(0);
    scene::FakeSceneNode* node = boxNode(vector3df(0, 0, 0));
    for (const LittleEndianWriter* block : {&sphere, &box}) {
        const std::vector<u8> bytes = record(108, *block);
        auto* read = dynamic_cast<CKestoAnimatorOnCollide*>(readBehaviourRecord(bytes, node, manager, device));
        ASSERT_TRUE(read);
        // Writing the behaviour back must give the same bytes, which also covers values that are
        // not compared one by one below.
        EXPECT_EQ(behaviourRecordBytes(read), bytes) << "golden bytes";
        if (block == &sphere) {
            EXPECT_EQ(read->TriggeredWhen, 1);
            EXPECT_EQ(read->NearToWhat, 1);
            EXPECT_FLOAT_EQ(read->Distance, 7.5f);
            EXPECT_EQ(read->OtherNodeId, 42);
            EXPECT_EQ(read->TestArea, 0);
        } else {
            EXPECT_EQ(read->TestArea, 1);
            EXPECT_EQ(read->Size, vector3df(2, 4, 6));
        }
        // Reads the record cut off at every length short of the full one. No result is checked:
        // the reader only has to come back from each.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            readBehaviourRecord(std::vector<u8>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), node,
                                manager, device);
    }
}

TEST_F(OnCollide, AttributesNameTheOtherNodeWithoutTheCurrentNodeChoice)
{
    scene::FakeSceneNode* other = boxNode(vector3df(0, 0, 0), 1, 70);
    other->setNameText("door");
    auto* watch = new CKestoAnimatorOnCollide(manager);
    Held<scene::ISceneNodeAnimator> hold(watch);
    watch->NearToWhat = 1;
    watch->OtherNodeId = 70;
    Held<io::CAttributes> bag(new io::CAttributes());
    watch->writeAttributes(bag.get());
    // The id 70 is written as the name of the node that has it, and reading the bag turns "door"
    // back into 70.
    EXPECT_STREQ(bag->fetchEnum("Near to which SceneNode"), "door");
    EXPECT_TRUE(bag->contains("Distance"));
    EXPECT_FALSE(bag->contains("Size"));
    bag->storeFloat("Distance", -4);
    watch->readAttributes(bag.get());
    EXPECT_EQ(watch->OtherNodeId, 70);
    EXPECT_FLOAT_EQ(watch->Distance, 4) << "a negative distance is stored as its size";
    // The text for the current node is no valid choice here and leaves no node chosen, which is
    // stored as -1. A plain number, as tried next, is taken as an id.
    bag->storeString("Near to which SceneNode", "[the current scene node]");
    watch->readAttributes(bag.get());
    EXPECT_EQ(watch->OtherNodeId, -1);
    bag->storeString("Near to which SceneNode", "70");
    watch->readAttributes(bag.get());
    EXPECT_EQ(watch->OtherNodeId, 70);

    watch->TestArea = 1;
    watch->Size = vector3df(1, 2, 3);
    // A fresh bag, because the first one already holds "Distance" and would hide whether the box
    // form writes it.
    Held<io::CAttributes> boxBag(new io::CAttributes());
    watch->writeAttributes(boxBag.get());
    EXPECT_FALSE(boxBag->contains("Distance"));
    // Each component loses its sign on reading, so (-1, 2, -3) becomes (1, 2, 3).
    boxBag->storeVector3d("Size", vector3df(-1, 2, -3));
    watch->readAttributes(boxBag.get());
    EXPECT_EQ(watch->Size, vector3df(1, 2, 3));
}

} // namespace
