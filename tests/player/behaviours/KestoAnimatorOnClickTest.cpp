// The click trigger: which events run its list, visibility, editor mode,
// several triggers on one click, clones that register at once, deleted
// nodes (and a node made later at the freed address), occlusion by the
// world selector, triangle against box picking, the ray test's distances
// and bad geometry; its block, attributes and the factory's defaults.

#include "tests/player/behaviours/ClickTriggerSupport.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CQBActionStoreLoadVariable.h"
#include "player/behaviours/KestoAnimatorFactory.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/KestoNodeTypes.h"

#include <cmath>
#include <limits>
#include <new>

using namespace ulx;
using namespace ulx::test;
using scene::CKestoAnimatorOnClick;
using core::vector3df;

namespace {

using KestoAnimatorOnClick = ClickWorld;

// Each case sends one event and counts the notes. The refused ones differ from the accepted last
// one in the kind of event or in the place, so a failure names the condition that broke.
TEST_F(KestoAnimatorOnClick, OnlyALeftReleaseOverTheNodeRunsTheList)
{
    scene::FakeSceneNode* node = addBox();
    addClick(node, "click");
    // screenPoint turns a world position into the pixel above it. The box stands at the origin and
    // does not reach x = 5, so the second point misses it.
    const core::position2di over = screenPoint(vector3df(0, 0, 0));
    const core::position2di beside = screenPoint(vector3df(5, 0, 0));

    struct Case
    {
        EMouseEventKind kind;
        core::position2di at;
        bool runs;
    };
    for (const Case& c : {Case{EMK_LEFT_PRESSED, over, false}, Case{EMK_RIGHT_RELEASED, over, false},
                          Case{EMK_MIDDLE_RELEASED, over, false}, Case{EMK_RIGHT_PRESSED, over, false},
                          Case{EMK_MOVED, over, false}, Case{EMK_WHEEL, over, false},
                          Case{EMK_LEFT_RELEASED, beside, false}, Case{EMK_LEFT_RELEASED, over, true}}) {
        SCOPED_TRACE(int(c.kind));
        notes.clear();
        // False is expected for the release that runs the list too, which is why several triggers
        // can answer one click.
        EXPECT_FALSE(device->mouse(c.kind, c.at.X, c.at.Y)) << "a trigger consumes nothing";
        EXPECT_EQ(notes.size(), c.runs ? 1u : 0u);
    }
    // A key event is not a mouse event.
    notes.clear();
    device->key(65, false);
    EXPECT_TRUE(notes.empty());
}

TEST_F(KestoAnimatorOnClick, AHiddenParentOrEditorModeBlocksTheClick)
{
    scene::FakeSceneNode* parent = addBox(vector3df(0, 0, 0));
    parent->Box = core::aabbox3df(0, 0, 0, 0, 0, 0);
    scene::FakeSceneNode* node = addBox(vector3df(0, 0, 0), parent);
    addClick(node, "click");

    // Just the parent is hidden and the child's own flag stays set, so the trigger has to look up
    // the chain of parents and not at its node alone.
    parent->setVisible(false);
    releaseOver(vector3df(0, 0, 0));
    EXPECT_TRUE(notes.empty());
    // Shown again before editor mode goes on, so that each refused release has a single cause.
    parent->setVisible(true);
    manager->parameters()->storeBool("ULX_Editor", true);
    releaseOver(vector3df(0, 0, 0));
    EXPECT_TRUE(notes.empty());
    manager->parameters()->storeBool("ULX_Editor", false);
    releaseOver(vector3df(0, 0, 0));
    // Three releases and one note: the blocked ones were dropped and not kept for later.
    EXPECT_EQ(notes, std::vector<std::string>{"run click"});
}

TEST_F(KestoAnimatorOnClick, TwoTriggersSeeOneReleaseAndTheFirstRunsFirst)
{
    // Both boxes lie on the line of sight through the origin, the back one 5 units further along
    // z. It gets its trigger first, so its list runs first.
    scene::FakeSceneNode* back = addBox(vector3df(0, 0, 5));
    scene::FakeSceneNode* front = addBox(vector3df(0, 0, 0));
    addClick(back, "back");
    addClick(front, "front");
    releaseOver(vector3df(0, 0, 0));
    EXPECT_EQ(notes, (std::vector<std::string>{"run back", "run front"})) << "registration order, not depth";
}

TEST_F(KestoAnimatorOnClick, AFactoryTriggerRegistersAtItsFirstFrameAndAClonedOneAtOnce)
{
    scene::FakeSceneNode* node = addBox();
    Held<scene::ISceneNodeAnimator> made(scene::createKestoAnimator(scene::EKAT_ON_CLICK, manager, nullptr, nullptr));
    auto* trigger = dynamic_cast<CKestoAnimatorOnClick*>(made.get());
    ASSERT_NE(trigger, nullptr);
    // Both options are set against the factory's defaults, which are occlusion on and box test
    // off. The clone's values checked below can therefore come only from copying.
    trigger->setOcclusionTest(false);
    trigger->setBoundingBoxTestOnly(true);
    trigger->setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, "a")})).get());
    Held<scene::IMetaTriangleSelector> world(manager->createMetaTriangleSelector());
    trigger->setWorldSelector(world.get());
    node->addAnimator(trigger);
    // Attached but without a target: the factory was given no node, and the trigger learns of its
    // own during the first frame.
    EXPECT_FALSE(trigger->isRegisteredForInput());
    VirtualFrames frames(manager);
    frames.run();
    EXPECT_TRUE(trigger->isRegisteredForInput());
    EXPECT_EQ(trigger->targetNode(), node);

    scene::ISceneNode* copy = node->clone(manager->rootNode(), manager, nullptr);
    ASSERT_NE(copy, nullptr);
    copy->setPosition(vector3df(20, 0, 0));
    // No frame runs between the move and the click, so the absolute transformation has to be
    // brought up to date by hand. Otherwise the copy would still be picked at its old place.
    copy->updateAbsoluteTransformation();
    auto* cloned = dynamic_cast<CKestoAnimatorOnClick*>(copy->animators().getLast()->element);
    ASSERT_NE(cloned, nullptr);
    EXPECT_TRUE(cloned->isRegisteredForInput()) << "before its first frame";
    // The clone must point at the copied node. If it kept the original's, the release at x = 20
    // would miss.
    EXPECT_EQ(cloned->targetNode(), copy);
    EXPECT_FALSE(cloned->occlusionTest());
    EXPECT_TRUE(cloned->boundingBoxTestOnly());
    EXPECT_EQ(cloned->worldSelector(), nullptr) << "the player hands it out, not the clone";
    ASSERT_NE(cloned->actionList(0), nullptr);
    EXPECT_NE(cloned->actionList(0), trigger->actionList(0)) << "a list of its own";

    // The original stays at x = 0, so this release reaches the copy alone and the note carries the
    // copied action's mark.
    releaseOver(vector3df(20, 0, 0));
    EXPECT_EQ(notes, std::vector<std::string>{"run a'"});
}

// A list that clones its node on the release: the clone's trigger registers
// in its constructor while the release is offered, and sees the next one.
TEST_F(KestoAnimatorOnClick, ATriggerClonedDuringTheReleaseWaitsForTheNextOne)
{
    scene::FakeSceneNode* node = addBox();
    CKestoAnimatorOnClick* trigger = addClick(node, "unused");
    auto* cloning = new NotingAction(&notes, "clone");
    // Runs as part of the action, which means inside the delivery of the release. Cloning the node
    // clones its trigger too, and so adds to the list of receivers while that list is being
    // walked.
    cloning->Step = [](scene::ISceneNode* target, scene::ISceneManager* sceneManager) {
        // Every trigger that runs adds a node, so the number could double with each release. The
        // limit on the parent's children keeps it bounded, even if the new triggers were wrongly
        // offered the same event.
        if (target->parent()->children().getSize() < 8)
            target->clone(target->parent(), sceneManager, nullptr);
    };
    // Takes the place of the list that addClick made, so the "unused" action cannot run.
    trigger->setActionList(0, Held<CQBActionHandler>(listOf({cloning})).get());

    releaseOver(vector3df(0, 0, 0));
    // A "run clone'" here would mean that the new trigger was offered the release that created it.
    EXPECT_EQ(notes, std::vector<std::string>{"run clone"});
    releaseOver(vector3df(0, 0, 0));
    // The second release finds two triggers at the same spot. The original adds "run clone" and
    // the first clone "run clone'", after the one note already there.
    EXPECT_EQ(notes, (std::vector<std::string>{"run clone", "run clone", "run clone'"}));
}

// A trigger that counts the events it is offered.
class CountingClick : public CKestoAnimatorOnClick
{
public:
    using CKestoAnimatorOnClick::CKestoAnimatorOnClick;
    // Counts before the base decides, so a test can tell an event that was not delivered from one
    // that was delivered and ignored.
    bool handleEvent(const SEngineEvent& event) override
    {
        ++Events;
        return CKestoAnimatorOnClick::handleEvent(event);
    }
    s32 Events = 0;
};

TEST_F(KestoAnimatorOnClick, ADeletedNodeRunsNothingThoughItsTriggerStillGetsTheEvent)
{
    scene::FakeSceneNode* node = addBox();
    // The node given to the constructor makes the trigger register straight away, before
    // addAnimator is called.
    auto* trigger = new CountingClick(manager, node);
    trigger->setOcclusionTest(false);
    trigger->setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, "gone")})).get());
    node->addAnimator(trigger);
    trigger->releaseReference();
    s32 destroyed = 0;
    node->DestroyedCounter = &destroyed;

    // Held takes over a reference without adding one, and the test's own was already released
    // above. The addReference that follows supplies the one Held will give up; without it the
    // count would fall one too low.
    Held<CountingClick> kept(trigger);
    trigger->addReference();
    VirtualFrames frames(manager);
    // This queues the deletion and does not carry it out. The node has to be gone before the link
    // is looked at, which the ASSERT on destroyed makes sure of after a frame and a draw.
    manager->queueNodeDeletion(node, 0);
    frames.run();
    manager->drawAll(nullptr, nullptr);
    ASSERT_EQ(destroyed, 1);
    EXPECT_EQ(trigger->targetNode(), nullptr) << "the link reads null once the node is gone";
    EXPECT_TRUE(trigger->isRegisteredForInput()) << "a deletion alone does not unregister";

    releaseOver(vector3df(0, 0, 0));
    // The event did arrive, so the empty notes come from the missing node and not from a missing
    // registration.
    EXPECT_EQ(trigger->Events, 1);
    EXPECT_TRUE(notes.empty());
    // The link already reads null here. setTargetNode must unregister all the same and may not
    // return early because old and new target look equal.
    trigger->setTargetNode(nullptr);
    EXPECT_FALSE(trigger->isRegisteredForInput());
}

TEST_F(KestoAnimatorOnClick, ALiveNodeOutsideTheScenesTreeRunsNothing)
{
    scene::FakeSceneNode* node = addBox();
    CKestoAnimatorOnClick* trigger = addClick(node, "click");
    Held<scene::ISceneManager> other(manager->createNewSceneManager(false));
    // Leaving the tree drops the parent's reference, so the test needs one of its own to keep the
    // node alive between parents. Held takes it over and addReference provides it.
    Held<scene::FakeSceneNode> kept(node);
    node->addReference();

    // The node stays alive and the trigger's link stays valid, so a null check is not enough. The
    // trigger has to find that its node does not belong to this scene.
    node->removeFromParent();
    releaseOver(vector3df(0, 0, 0));
    EXPECT_TRUE(notes.empty()) << "detached";
    // Now the node has a root above it again, but the wrong one. Having a parent is not enough;
    // the root must be that of the trigger's own scene manager.
    other->rootNode()->addChild(node);
    releaseOver(vector3df(0, 0, 0));
    EXPECT_TRUE(notes.empty()) << "in another scene";
    node->removeFromParent();
    manager->rootNode()->addChild(node);
    releaseOver(vector3df(0, 0, 0));
    EXPECT_EQ(notes, std::vector<std::string>{"run click"}) << "back in the tree";
    // Unregisters the trigger before its node is taken out of the scene for the last time.
    trigger->setTargetNode(nullptr);
    node->removeFromParent();
}

// Nodes of this kind all live in one block, as an allocator hands a freed
// block to the next request of the same size: the sanitizer's quarantine
// would never reuse an address.
class ReusedBlockNode : public scene::FakeSceneNode
{
public:
    using FakeSceneNode::FakeSceneNode;
    // Hands out the same block for every request, so at most one node of this kind may live at a
    // time. The checks report a node too big for the block or a second live one, but the block is
    // returned either way.
    static void* operator new(std::size_t size)
    {
        EXPECT_LE(size, sizeof(Block));
        EXPECT_FALSE(InUse);
        InUse = true;
        return Block;
    }
    // No memory is freed. Clearing the flag marks the block as ready for the next node and lets a
    // test see that the last one was destroyed.
    static void operator delete(void*) { InUse = false; }

    // Aligned for the strictest ordinary type, because a bare byte array has no alignment fit for
    // a node.
    alignas(std::max_align_t) static inline unsigned char Block[4096];
    static inline bool InUse = false;
};

TEST_F(KestoAnimatorOnClick, ANodeMadeLaterAtTheFreedAddressIsNotTakenForTheDeletedOne)
{
    auto* first = new ReusedBlockNode(manager->rootNode(), manager, 1);
    first->releaseReference();
    // The trigger keeps the reference made by new until Held takes it over below, so it outlives
    // its node without a further addReference.
    auto* trigger = new CountingClick(manager, first);
    trigger->setOcclusionTest(false);
    trigger->setActionList(0, Held<CQBActionHandler>(listOf({new NotingAction(&notes, "old")})).get());
    first->addAnimator(trigger);
    Held<CountingClick> kept(trigger);
    // The tree held the last reference, so the node is destroyed here, as the cleared flag
    // confirms.
    first->removeFromParent();
    ASSERT_FALSE(ReusedBlockNode::InUse);

    auto* second = new ReusedBlockNode(manager->rootNode(), manager, 2);
    second->releaseReference();
    // Comparing addresses would take the second node for the first, since they are equal. The
    // trigger's link has to notice the destruction itself.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(ReusedBlockNode::Block));
    releaseOver(vector3df(0, 0, 0));
    // The trigger was offered the release and the new node sits under the pointer, so the target
    // check alone keeps the list from running.
    EXPECT_EQ(trigger->Events, 1);
    EXPECT_TRUE(notes.empty()) << "the old trigger ran its list on the new node";
    EXPECT_EQ(trigger->targetNode(), nullptr);
    trigger->setTargetNode(nullptr);
    // Destroys the second node and so gives the block back, which lets the test be repeated in one
    // process.
    second->removeFromParent();
}

TEST_F(KestoAnimatorOnClick, AWallOfTheWorldSelectorHidesTheNodeOnlyWithTheOcclusionTest)
{
    // The mesh and the box are picked in different ways, on triangles and on the bounding box, so
    // occlusion is checked for both.
    for (bool triangles : {true, false}) {
        SCOPED_TRACE(triangles ? "mesh node" : "box node");
        scene::ISceneNode* node =
            triangles ? static_cast<scene::ISceneNode*>(addMesh(meshOf({squareBuffer(-10, -10, 10, 10, 0)})))
                      : addBox();
        CKestoAnimatorOnClick* trigger = addClick(node, "click", true);
        // The wall at z = -20 stands between the camera and the node at z = 0.
        Held<scene::IMetaTriangleSelector> wall(worldWithWall(-20));
        trigger->setWorldSelector(wall.get());

        notes.clear();
        releaseOver(vector3df(0, 0, 0));
        EXPECT_TRUE(notes.empty()) << "occluded";
        // Same wall and same click with the test off: the node is now hit, so the wall was what
        // stopped the first release.
        trigger->setOcclusionTest(false);
        releaseOver(vector3df(0, 0, 0));
        EXPECT_EQ(notes.size(), 1u);

        // A wall behind the node hides nothing.
        trigger->setOcclusionTest(true);
        Held<scene::IMetaTriangleSelector> behind(worldWithWall(20));
        trigger->setWorldSelector(behind.get());
        releaseOver(vector3df(0, 0, 0));
        // The notes were not cleared since the last release, so 2 means that this one ran the list
        // as well.
        EXPECT_EQ(notes.size(), 2u);
        // Unregisters the trigger and removes the node, or it would answer the clicks of the next
        // round at the same spot.
        trigger->setTargetNode(nullptr);
        node->removeFromParent();
    }
}

TEST_F(KestoAnimatorOnClick, AMeshNodeInTheWorldSelectorDoesNotHideItself)
{
    CKestoMeshSceneNode* node = addMesh(meshOf({squareBuffer(-10, -10, 10, 10, 0)}));
    CKestoAnimatorOnClick* trigger = addClick(node, "click", true);
    Held<scene::IMetaTriangleSelector> world(manager->createMetaTriangleSelector());
    // The world selector holds the node's own triangles. The nearest world hit and the node's hit
    // are then the same point, so about equal distances must count as not hidden, with room for
    // rounding.
    Held<scene::ITriangleSelector> own(manager->createTriangleSelector(node->getMesh(), node, false));
    world->addSelector(own.get());
    trigger->setWorldSelector(world.get());
    s32 runs = 0;
    // 13 by 13 points from -9 to 9, all inside the square that spans -10 to 10. Rays away from the
    // middle are slanted, so their distances round differently and a comparison that is too strict
    // shows up at some of them.
    for (f32 x = -9; x <= 9; x += 1.5f)
        for (f32 y = -9; y <= 9; y += 1.5f) {
            notes.clear();
            releaseOver(vector3df(x, y, 0));
            runs += static_cast<s32>(notes.size());
            EXPECT_EQ(notes.size(), 1u) << x << " " << y;
        }
    EXPECT_GT(runs, 0);
}

TEST_F(KestoAnimatorOnClick, AMeshNodeIsHitOnItsTrianglesOrAnywhereInItsBox)
{
    CKestoMeshSceneNode* node = addMesh(lowerLeftTriangle());
    CKestoAnimatorOnClick* trigger = addClick(node, "click");
    // The node has no selector before the first triangle pick. This makes the one found at the end
    // the work of the pick itself.
    ASSERT_EQ(node->triangleSelector(), nullptr);

    struct Case
    {
        bool boxOnly;
        vector3df at;
        bool runs;
    };
    // (-5, -5) lies on the triangle. (5, 5) lies off it but inside its bounding box, so the box
    // option alone decides there. (15, 0) is outside the box and misses both ways.
    for (const Case& c : {Case{false, {-5, -5, 0}, true}, Case{false, {5, 5, 0}, false}, Case{true, {-5, -5, 0}, true},
                          Case{true, {5, 5, 0}, true}, Case{false, {15, 0, 0}, false}, Case{true, {15, 0, 0}, false}}) {
        SCOPED_TRACE(testing::Message() << c.boxOnly << " " << c.at.X << "," << c.at.Y);
        trigger->setBoundingBoxTestOnly(c.boxOnly);
        notes.clear();
        releaseOver(c.at);
        EXPECT_EQ(notes.size(), c.runs ? 1u : 0u);
    }
    // The selector made for the first triangle pick stays on the node.
    scene::ITriangleSelector* made = node->triangleSelector();
    ASSERT_NE(made, nullptr);
    releaseOver(vector3df(-5, -5, 0));
    // A second pick must reuse the selector, as building one for each click would repeat the work
    // over the whole mesh.
    EXPECT_EQ(node->triangleSelector(), made);
    EXPECT_EQ(made->getReferenceCount(), 1) << "the node's only";
}

TEST_F(KestoAnimatorOnClick, ATerrainTileLeavesOutItsAlphaReferenceBuffers)
{
    // The two parents differ in node type alone. They carry no triggers, so they add no notes of
    // their own.
    scene::FakeSceneNode* terrain = addBox(vector3df(0, 0, 0), nullptr, scene::EKNT_TERRAIN);
    scene::FakeSceneNode* plain = addBox(vector3df(0, 0, 0));
    for (scene::ISceneNode* parent : {static_cast<scene::ISceneNode*>(terrain), static_cast<scene::ISceneNode*>(plain)}) {
        const bool tile = parent == terrain;
        SCOPED_TRACE(tile ? "tile" : "plain mesh");
        // The left half, x from -10 to 0, has an ordinary material and the right half the alpha
        // reference one. The clicks at x = -5 and x = 5 test one half each.
        CKestoMeshSceneNode* node = addMesh(meshOf({squareBuffer(-10, -10, 0, 10, 0),
                                                    squareBuffer(0, -10, 10, 10, 0, video::EMT_TRANS_ALPHACH_REF)}),
                                            parent);
        notes.clear();
        CKestoAnimatorOnClick* trigger = addClick(node, "click");
        releaseOver(vector3df(-5, 0, 0));
        releaseOver(vector3df(5, 0, 0));
        // Under the terrain parent the click on the right half finds no triangle, which leaves 1
        // note. Under the plain parent both halves are hit and give 2.
        EXPECT_EQ(notes.size(), tile ? 1u : 2u);
        trigger->setTargetNode(nullptr);
        node->removeFromParent();
    }
}

// ---- the ray test ----------------------------------------------------------

TEST_F(KestoAnimatorOnClick, TheRayTestGivesTheDistanceOfItsHit)
{
    // Runs straight along z from -50, so a hit at z is z + 50 away: 60 for the box at 10 and 70
    // for the mesh at 20.
    const core::line3d ray(0, 0, -50, 0, 0, 1000);
    scene::FakeSceneNode* box = addBox(vector3df(0, 0, 10));
    CKestoMeshSceneNode* mesh = addMesh(meshOf({squareBuffer(-10, -10, 10, 10, 0)}), nullptr, vector3df(0, 0, 20));
    Held<scene::IMetaTriangleSelector> nothing(manager->createMetaTriangleSelector());

    struct Case
    {
        scene::ISceneNode* node;
        bool boxOnly;
        bool occlusion;
        f32 distance;
    };
    const f32 root2 = std::sqrt(2.0f);
    // Without occlusion a box pick reports the distance to the centre. With it the value is
    // smaller: the flat mesh of 20 by 20 has a half diagonal of 10 times root 2, about 14.14, so
    // 70 becomes about 55.86. A triangle pick gives 70 in both modes.
    for (const Case& c : {Case{box, false, false, 60}, Case{box, false, true, 60 - root2},
                          Case{mesh, false, false, 70}, Case{mesh, false, true, 70}, Case{mesh, true, false, 70},
                          Case{mesh, true, true, 70 - 10 * root2}}) {
        SCOPED_TRACE(testing::Message() << c.boxOnly << c.occlusion << " " << c.distance);
        // Starts at a value no hit can give, so a result that was not written fails the
        // comparison.
        f32 distance = -1;
        EXPECT_TRUE(CKestoAnimatorOnClick::rayTest(manager, c.node, ray, c.boxOnly, c.occlusion, nothing.get(),
                                                   &distance));
        EXPECT_NEAR(distance, c.distance, 1e-3f);
    }
    // No selector and an empty one both give the same marker, so callers need no case of their own
    // for a missing world.
    EXPECT_EQ(CKestoAnimatorOnClick::worldHitDistance(manager, ray, nullptr), CKestoAnimatorOnClick::NOTHING_HIT);
    EXPECT_EQ(CKestoAnimatorOnClick::worldHitDistance(manager, ray, nothing.get()), CKestoAnimatorOnClick::NOTHING_HIT);
    Held<scene::IMetaTriangleSelector> wall(worldWithWall(-20));
    // The wall at z = -20 is 30 away from the start at z = -50.
    EXPECT_NEAR(CKestoAnimatorOnClick::worldHitDistance(manager, ray, wall.get()), 30, 1e-3f);
    // From behind, the wall shows its back, which does not count.
    EXPECT_EQ(CKestoAnimatorOnClick::worldHitDistance(manager, core::line3d(0, 0, 0, 0, 0, -100), wall.get()),
              CKestoAnimatorOnClick::NOTHING_HIT);
}

TEST_F(KestoAnimatorOnClick, BadGeometryEndsThePickWithFalse)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    const core::line3d ray(0, 0, -50, 0, 0, 1000);
    struct Case
    {
        const char* what;
        core::aabbox3df box;
        vector3df scale;
        core::line3d ray;
    };
    const core::aabbox3df unit(-1, -1, -1, 1, 1, 1);
    // Each case spoils one of box, scale and ray and leaves the other two sound. The scale with y
    // = 0 flattens the node, so its matrix cannot be inverted to bring the ray into node space.
    for (const Case& c : {Case{"no inverse", unit, vector3df(1, 0, 1), ray},
                          Case{"NaN box", core::aabbox3df(nan, -1, -1, 1, 1, 1), vector3df(1, 1, 1), ray},
                          Case{"infinite box", core::aabbox3df(-inf, -1, -1, inf, 1, 1), vector3df(1, 1, 1), ray},
                          Case{"inside-out box", core::aabbox3df(1, 1, 1, -1, -1, -1), vector3df(1, 1, 1), ray},
                          Case{"NaN scale", unit, vector3df(nan, 1, 1), ray},
                          Case{"NaN ray", unit, vector3df(1, 1, 1), core::line3d(0, 0, nan, 0, 0, 1000)},
                          Case{"infinite ray", unit, vector3df(1, 1, 1), core::line3d(0, 0, -50, 0, 0, inf)}}) {
        SCOPED_TRACE(c.what);
        scene::FakeSceneNode* node = addBox();
        node->Box = c.box;
        node->setScale(c.scale);
        // The pick works on the absolute transformation, so the bad scale has to be carried into
        // it before the tests run.
        node->updateAbsoluteTransformation();
        for (bool occlusion : {false, true}) {
            EXPECT_FALSE(CKestoAnimatorOnClick::rayTest(manager, node, c.ray, false, occlusion, nullptr));
            // pickTest makes its own ray from the pixel, so in the two cases with a bad ray the
            // node is sound and may be hit. The comparison leaves those out: NaN equals nothing,
            // not even itself, and the infinite end differs from 1000.
            EXPECT_FALSE(CKestoAnimatorOnClick::pickTest(manager, node, 400, 300, false, occlusion, nullptr) &&
                         c.ray.Start == ray.Start && c.ray.End == ray.End);
        }
        node->removeFromParent();
    }
    // A sound box in the same place is hit.
    scene::FakeSceneNode* node = addBox();
    // The counterpart to the table: the same ray and pixel do hit, so the refusals above came from
    // the bad values and not from aim.
    EXPECT_TRUE(CKestoAnimatorOnClick::rayTest(manager, node, ray, false, true, nullptr));
    EXPECT_TRUE(CKestoAnimatorOnClick::pickTest(manager, node, 400, 300, false, true, nullptr));
    // A null node or scene manager must end in false before anything is read through it.
    EXPECT_FALSE(CKestoAnimatorOnClick::pickTest(manager, nullptr, 400, 300, false, true, nullptr));
    EXPECT_FALSE(CKestoAnimatorOnClick::pickTest(nullptr, node, 400, 300, false, true, nullptr));
    EXPECT_FALSE(CKestoAnimatorOnClick::rayTest(manager, nullptr, ray, false, true, nullptr));

    // Without a camera nothing is picked.
    manager->setActiveCamera(nullptr);
    // The node and the pixel are those hit just above; what is gone is the camera needed to turn a
    // pixel into a ray.
    EXPECT_FALSE(CKestoAnimatorOnClick::pickTest(manager, node, 400, 300, false, false, nullptr));
}

// ---- block, attributes, factory -----------------------------------------------

std::string hex(const std::vector<u8>& bytes)
{
    // Bytes are compared as text so that a mismatch prints readably. High half first: 0x1d becomes
    // "1d" and a space.
    std::string out;
    const char* digits = "0123456789abcdef";
    for (u8 b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

// The block of a trigger with both flags and the list's bytes.
std::vector<u8> clickBlock(bool boxOnly, bool occlusion, const std::vector<u8>& list)
{
    // The first two bytes are the flags, the next four the reserved int. Then comes an int saying
    // whether a list follows, low byte first, so a block without a list is 10 bytes long.
    std::vector<u8> b{u8(boxOnly), u8(occlusion), 0, 0, 0, 0};
    const u8 present = list.empty() ? 0 : 1;
    b.insert(b.end(), {present, 0, 0, 0});
    b.insert(b.end(), list.begin(), list.end());
    return b;
}

TEST_F(KestoAnimatorOnClick, TheBlockIsTwoFlagsAReservedIntAndTheList)
{
    // One save of "score": chunk 29 holding one chunk 30 of type 19.
    const std::vector<u8> list{0x1d, 0, 24, 0, 0, 0, 0x1e, 0, 18, 0, 0, 0, 19, 0, 0, 0, 0, 0, 0, 0,
                               5,    0, 0,  0, 's', 'c', 'o', 'r', 'e', 0};
    CKestoAnimatorOnClick trigger(manager);
    trigger.setBoundingBoxTestOnly(true);
    trigger.setOcclusionTest(false);
    // The lengths in list follow from this action. Two ints and the string's length take 12 bytes,
    // "score" 5 and the last byte 1, making 18. The inner header of 6 bytes brings the outer chunk
    // to 24.
    auto* save = new CQBActionStoreLoadVariable();
    save->VariableName = "score";
    save->Load = false;
    trigger.setActionList(0, Held<CQBActionHandler>(listOf({save})).get());
    const std::vector<u8> record = behaviourRecordBytes(&trigger);
    std::vector<u8> expected{25, 0, 0, 0, 0, 0, 107, 0, 0, 0};
    const std::vector<u8> block = clickBlock(true, false, list);
    expected.insert(expected.end(), block.begin(), block.end());
    // The length leaves out the 6 byte header, 2 for the chunk's id and 4 for the length itself.
    // The list has 30 bytes, the block 40 and the whole record 50, so 44 is written. It fits into
    // the lowest byte, and the other three stay 0.
    expected[2] = static_cast<u8>(expected.size() - 6);
    EXPECT_EQ(hex(record), hex(expected));

    // Read back through the factory; every cut of it reads what it holds.
    for (size_t cut = 6; cut <= record.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<u8> part(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
        // The length is lowered with the cut, so the chunk ends where the data ends. A cut at 10
        // gives length 4, which is the type id and nothing else.
        part[2] = static_cast<u8>(cut - 6);
        scene::FakeSceneNode* node = addBox();
        auto* read = dynamic_cast<CKestoAnimatorOnClick*>(readBehaviourRecord(part, node, manager, device));
        // Below 10 bytes the type id is incomplete, so there is nothing to ask the factory for.
        // From 10 on a trigger must result, however little of its block is there.
        if (cut < 10) {
            EXPECT_EQ(read, nullptr);
        } else {
            ASSERT_NE(read, nullptr);
            // Reading attaches the trigger but runs no frame, so it has not registered yet.
            EXPECT_FALSE(read->isRegisteredForInput());
            // The contents are compared for the whole record alone. For a shorter one it is enough
            // that a trigger is made and reading ends.
            if (cut == record.size()) {
                EXPECT_TRUE(read->boundingBoxTestOnly());
                EXPECT_FALSE(read->occlusionTest());
                ASSERT_NE(read->actionList(0), nullptr);
                EXPECT_NE(read->findActionOfType(19), nullptr);
                EXPECT_EQ(behaviourRecordBytes(read), record);
            }
        }
        node->removeFromParent();
    }
}

TEST_F(KestoAnimatorOnClick, AttributesAndTheFactorysDefaults)
{
    IKestoSerializationSupport* block = nullptr;
    const s32 cursorReferences = device->Cursor->getReferenceCount();
    Held<scene::ISceneNodeAnimator> made(
        scene::createKestoAnimator(scene::EKAT_ON_CLICK, manager, device->Cursor, &block));
    auto* trigger = dynamic_cast<CKestoAnimatorOnClick*>(made.get());
    ASSERT_NE(trigger, nullptr);
    // Both pointers are compared as the same base, since a trigger with several bases can have a
    // different address under each.
    EXPECT_EQ(block, static_cast<IKestoSerializationSupport*>(trigger));
    EXPECT_EQ(trigger->typeId(), 107);
    EXPECT_EQ(trigger->sceneManager(), manager);
    EXPECT_EQ(trigger->targetNode(), nullptr);
    EXPECT_EQ(trigger->cursorControl(), nullptr);
    // This kind takes no cursor, so the one passed in must be neither kept nor referenced.
    EXPECT_EQ(device->Cursor->getReferenceCount(), cursorReferences);
    EXPECT_FALSE(trigger->boundingBoxTestOnly());
    EXPECT_TRUE(trigger->occlusionTest());
    EXPECT_EQ(trigger->actionList(0), nullptr);
    EXPECT_FALSE(trigger->isRegisteredForInput());
    EXPECT_FALSE(trigger->wantsCameraEvents());

    Held<io::CAttributes> out(new io::CAttributes());
    trigger->writeAttributes(out.get());
    // The order of the names is checked as well as their number: the two flags first, the list
    // last.
    ASSERT_EQ(out->count(), 3u);
    EXPECT_STREQ(out->nameAt(0), "BoundingBoxTestOnly");
    EXPECT_STREQ(out->nameAt(1), "NoClickWhenOccluded");
    EXPECT_STREQ(out->nameAt(2), "Action");
    EXPECT_EQ(out->kindIdAt(0), io::EAK_BOOL);
    EXPECT_EQ(out->kindIdAt(2), io::EAK_REFCOUNTED_POINTER);

    Held<CQBActionHandler> list(listOf({new NotingAction(&notes, "a", 7)}));
    Held<io::CAttributes> in(new io::CAttributes());
    // Leaves out "NoClickWhenOccluded" although the trigger's occlusion test is on. The false
    // checked below is therefore set by the reading and not left over from before.
    in->appendBool("BoundingBoxTestOnly", true);
    in->appendRefCountedPointer("Action", list.get());
    trigger->readAttributes(in.get());
    EXPECT_TRUE(trigger->boundingBoxTestOnly());
    EXPECT_FALSE(trigger->occlusionTest()) << "a missing flag reads false";
    // The trigger takes the very list it was given and makes no copy, so changes through either
    // pointer reach the same actions.
    EXPECT_EQ(trigger->actionList(0), list.get());
    EXPECT_NE(trigger->findActionOfType(7), nullptr);
    // A list under another kind of attribute is not taken.
    Held<io::CAttributes> wrong(new io::CAttributes());
    wrong->appendInt("Action", 3);
    trigger->readAttributes(wrong.get());
    // Unlike a missing flag, which resets to false, an unusable list leaves the present one in its
    // slot.
    EXPECT_EQ(trigger->actionList(0), list.get());

    // The action's node id is still -1 at this point, so it matches and becomes 44. This also
    // shows that a list taken from attributes is reached by the id fix-up.
    trigger->replaceNodeId(-1, 44);
    EXPECT_EQ(static_cast<NotingAction*>(list->findByType(7))->NodeId, 44);
}

} // namespace
