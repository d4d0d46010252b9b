// The collision response animator on the scene's collision manager: when it
// asks the world, how falling and jumping build the fall, the camera target
// correction, and its clone and attribute form.

#include "scene/nodes/CSceneNodeAnimatorCollisionResponse.h"

#include "foundation/io/CAttributes.h"
#include "scene/ITriangleSelector.h"

#include "StockNodeTestSupport.h"
#include "scene/CollisionTestSupport.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

namespace ulx::scene::test {
namespace {

// Hands out another selector's triangles and counts the box queries the
// collision manager makes.
class CountingSelector : public ITriangleSelector
{
public:
    // Takes its own reference on the wrapped selector, so the code that created it can drop its
    // reference at once, as SetUp does.
    explicit CountingSelector(ITriangleSelector* inner) : Inner(inner) { Inner->addReference(); }
    ~CountingSelector() override { Inner->releaseReference(); }

    s32 triangleCount() const override { return Inner->triangleCount(); }
    void trianglesOnLine(core::triangle3df* out, s32 size, s32& count, const core::line3d& line,
                         const core::matrix4* transform) const override
    {
        Inner->trianglesOnLine(out, size, count, line, transform);
    }
    // The one override that does more than forward: it counts the call before passing it on, so a
    // query that finds no triangles counts too.
    void trianglesInBox(core::triangle3df* out, s32 size, s32& count, const core::aabbox3df& box,
                        const core::matrix4* transform) const override
    {
        ++Queries;
        Inner->trianglesInBox(out, size, count, box, transform);
    }
    // Forwarded without counting, like the line query above, so Queries stays a pure count of box
    // queries.
    void allTriangles(core::triangle3df* out, s32 size, s32& count, const core::matrix4* transform) const override
    {
        Inner->allTriangles(out, size, count, transform);
    }
    ISceneNode* sceneNode() const override { return Inner->sceneNode(); }
    void setNodeToSkip(ISceneNode* node) override { Inner->setNodeToSkip(node); }
    void setDisabled(bool disabled) override { Inner->setDisabled(disabled); }
    // Returns a clone of the wrapped selector, not of this wrapper, so queries made through such a
    // clone would not show up in Queries.
    ITriangleSelector* clone(ISceneNode* newNode) const override { return Inner->clone(newNode); }

    // Mutable because the box query that raises it is const. It starts at 0 for each test, since
    // SetUp builds a new selector, and nothing resets it within a test.
    mutable int Queries = 0;

private:
    // Held by reference from constructor to destructor.
    ITriangleSelector* Inner;
};

// Gives each test a counted world of one floor and one wall, and a way to build responses on it.
// The tests call animateNode themselves with explicit times, so each frame's length is exact.
class CollisionResponseAnimatorTest : public StockNodeTest
{
protected:
    void SetUp() override
    {
        StockNodeTest::SetUp();
        // The responses are created at this virtual time, so the times the tests pass to
        // animateNode are read against 1000: a first frame at 1016 is 16 ms long, one at 1000 has
        // no length.
        os::setVirtualTime(1000);
        // A floor at y = 0 facing up and a wall at x = 7 facing -x.
        const core::vector3df a(-100, 0, -100), b(-100, 0, 100), c(100, 0, 100), d(100, 0, -100);
        const core::vector3df w0(7, -50, -50), w1(7, 50, -50), w2(7, 50, 50), w3(7, -50, 50);
        // The corner order decides which way a triangle faces. For {a, b, c}, (b - a) x (c - a) =
        // (0, 40000, 0), which points up; for {w0, w2, w1} the same product is (-10000, 0, 0),
        // which points to -x. Swapping two corners would turn the face away from the nodes.
        SMesh* mesh = meshOfTriangles({{a, b, c}, {a, c, d}, {w0, w2, w1}, {w0, w3, w2}});
        holder = new PassNode(manager->rootNode(), manager, "world", -1, nullptr);
        // The root node holds its new child, so the creating reference can go while the pointer
        // stays usable.
        holder->releaseReference();
        ITriangleSelector* inner = manager->createTriangleSelector(mesh, holder, false);
        world = new CountingSelector(inner);
        // The counting wrapper took its own reference in its constructor, so it is now what keeps
        // the real selector alive.
        inner->releaseReference();
        mesh->releaseReference();
    }
    void TearDown() override
    {
        // Dropped before the base class tears down what the selector was built from.
        world->releaseReference();
        StockNodeTest::TearDown();
    }

    // Builds a response on the counted world with an ellipsoid of radius 5 across and 10 high and
    // no translation; tests vary the node and the gravity. The caller owns the returned reference
    // and must release it.
    ISceneNodeAnimatorCollisionResponse* responseFor(ISceneNode* node, const core::vector3df& gravity)
    {
        ISceneNodeAnimator* made = manager->createCollisionResponseAnimator(
            world, node, core::vector3df(5, 10, 5), gravity, core::vector3df(0, 0, 0), 0.0005f);
        auto* response = dynamic_cast<ISceneNodeAnimatorCollisionResponse*>(made);
        EXPECT_NE(nullptr, response);
        return response;
    }

    ulx::test::FakeClock clock;
    PassNode* holder = nullptr;
    CountingSelector* world = nullptr;
};

TEST_F(CollisionResponseAnimatorTest, TheFirstCallForAnotherNodeOnlyRecordsIt)
{
    // Nodes made without a parent are held by the test alone, which is why each test ends by
    // releasing them.
    auto* given = new PassNode(nullptr, manager, "given", -1, nullptr, core::vector3df(0, 50, 0));
    auto* other = new PassNode(nullptr, manager, "other", -1, nullptr, core::vector3df(-20, 60, 0));
    ISceneNodeAnimatorCollisionResponse* response = responseFor(given, core::vector3df(0, -10, 0));
    // The response was made for the other node. Even a time 4000 ms past its creation causes no
    // fall here, because this call has no earlier position to measure from.
    response->animateNode(other, 5000);
    EXPECT_EQ(0, world->Queries);
    EXPECT_TRUE(other->position().equals(core::vector3df(-20, 60, 0)));

    // From then on the movement is measured from the recorded position, and
    // the time from the moment it was recorded (virtual 1000).
    other->setPositionRaw(core::vector3df(-19, 60, 0));
    response->animateNode(other, 1100);
    // The count was still 0 after the recording call, so both queries belong to this single frame.
    // The frame covers 100 ms from 1000 to 1100, so gravity 10 gives a drop of 10 x 0.1 = 1, from
    // 60 to 59, while the sideways step to -19 is kept.
    EXPECT_EQ(2, world->Queries);
    EXPECT_NEAR(-19, other->position().X, 1e-3f);
    EXPECT_NEAR(59, other->position().Y, 1e-3f);
    EXPECT_TRUE(response->isFalling());
    response->releaseReference();
    other->releaseReference();
    given->releaseReference();
}

TEST_F(CollisionResponseAnimatorTest, ANodeOnTheFloorAsksEveryFrameAndStopsFalling)
{
    // With a vertical radius of 10 the ellipsoid's lowest point starts 0.001 above the floor, so
    // the first frame's fall already meets it.
    auto* node = new PassNode(nullptr, manager, "node", -1, nullptr, core::vector3df(0, 10.001f, 0));
    ISceneNodeAnimatorCollisionResponse* response = responseFor(node, core::vector3df(0, -10, 0));
    for (u32 frame = 1; frame <= 20; ++frame) {
        response->animateNode(node, 1000 + frame * 16);
        EXPECT_FALSE(response->isFalling());
    }
    // At least one query for each of the 20 frames: resting on the floor does not stop the asking,
    // since gravity still pulls.
    EXPECT_GE(world->Queries, 20);
    EXPECT_NEAR(10, node->position().Y, 0.05f);
    // The fall was reset every frame: a jump now rises by its whole push.
    const f32 resting = node->position().Y;
    response->jump(5);
    // Uses the time of the last frame, 1320, again, so no new fall is added and the rise is the
    // push alone. Had the fall built up over the 320 ms before, 10 x 0.32 = 3.2 would be missing
    // from the expected 5.
    response->animateNode(node, 1000 + 20 * 16);
    EXPECT_NEAR(resting + 5, node->position().Y, 1e-3f);
    response->releaseReference();
    node->releaseReference();
}

TEST_F(CollisionResponseAnimatorTest, NoGravityAndNoMotionAskNothingAndKeepTheFallingFlag)
{
    auto* node = new PassNode(nullptr, manager, "node", -1, nullptr, core::vector3df(0, 50, 0));
    ISceneNodeAnimatorCollisionResponse* response = responseFor(node, core::vector3df(0, 0, 0));
    // One response serves both rounds, so the order matters: nothing here clears the flag once
    // jump has set it, and a round expecting false could not follow the one expecting true.
    for (const bool falling : {false, true}) {
        SCOPED_TRACE(falling);
        // Without gravity a jump has no direction: it only sets the flag.
        if (falling)
            response->jump(2);
        for (u32 frame = 0; frame < 5; ++frame)
            response->animateNode(node, 1000 + frame * 16);
        // The counter runs on across both rounds, so 0 in the second round covers all ten frames.
        EXPECT_EQ(0, world->Queries);
        EXPECT_EQ(falling, response->isFalling());
        EXPECT_TRUE(node->position().equals(core::vector3df(0, 50, 0)));
    }
    response->releaseReference();
    node->releaseReference();
}

TEST_F(CollisionResponseAnimatorTest, JumpPushesAgainstGravityAndFallsAtOnce)
{
    auto* node = new PassNode(nullptr, manager, "node", -1, nullptr, core::vector3df(0, 50, 0));
    ISceneNodeAnimatorCollisionResponse* response = responseFor(node, core::vector3df(0, -10, 0));
    EXPECT_FALSE(response->isFalling());
    response->jump(5);
    // The flag is set by jump itself, before any frame has run.
    EXPECT_TRUE(response->isFalling());
    // No time passes: the frame moves the node by the push alone.
    response->animateNode(node, 1000);
    // 50 plus the push of 5; gravity points down, so the push goes up.
    EXPECT_NEAR(55, node->position().Y, 1e-3f);
    EXPECT_TRUE(response->isFalling());
    response->releaseReference();
    node->releaseReference();
}

TEST_F(CollisionResponseAnimatorTest, AWallPushMovesTheCameraTargetByTheSame)
{
    // Each round has a camera and a response of its own, because the frame below moves the camera
    // and possibly its target.
    for (const bool animateTarget : {true, false}) {
        SCOPED_TRACE(animateTarget);
        ulx::test::SCameraPlacement eye;
        eye.position = core::vector3df(0, 20, 0);
        eye.target = core::vector3df(0, 20, 100);
        CCameraSceneNode* eyeCamera = ulx::test::placeCamera(manager, eye);
        ISceneNodeAnimatorCollisionResponse* response = responseFor(eyeCamera, core::vector3df(0, 0, 0));
        // The flag is switched off through the attribute form. Writing the response's own
        // attributes first and changing one of them means that reading them back leaves the radius
        // and the translation as they were.
        if (!animateTarget) {
            auto* bag = new io::CAttributes();
            response->writeAttributes(bag);
            bag->storeBool("AnimateCameraTarget", false);
            response->readAttributes(bag);
            bag->releaseReference();
        }
        // Asked to move 4 to the right, the ellipsoid of radius 5 stops at the
        // wall at 7: pushed back by 2.
        eyeCamera->setPositionRaw(core::vector3df(4, 20, 0));
        response->animateNode(eyeCamera, 1016);
        EXPECT_NEAR(2, eyeCamera->position().X, 0.01f);
        // The response changes the requested x of 4 to 2, a correction of -2. Applied to the
        // target's x of 0 it gives -2; the requested step itself does not move the target. With
        // the flag off the target keeps its 0.
        const core::vector3df expected = animateTarget ? core::vector3df(-2, 20, 100) : core::vector3df(0, 20, 100);
        EXPECT_NEAR(expected.X, eyeCamera->target().X, 0.01f);
        EXPECT_NEAR(expected.Y, eyeCamera->target().Y, 1e-4f);
        EXPECT_NEAR(expected.Z, eyeCamera->target().Z, 1e-4f);
        response->releaseReference();
        eyeCamera->removeFromParent();
    }
}

TEST_F(CollisionResponseAnimatorTest, CloneHoldsTheWorldOnceMoreAndKeepsTheGravity)
{
    auto* node = new PassNode(nullptr, manager, "node", -1, nullptr, core::vector3df(0, 50, 0));
    ISceneNodeAnimatorCollisionResponse* response = responseFor(node, core::vector3df(0, -3, 0));
    // Taken once the first response exists, so its hold on the world is already included and the
    // clone's shows up as exactly one more.
    const s32 held = world->getReferenceCount();
    // No node is given for the clone, yet the frame below moves the node at once. A node unknown
    // to the animator would only be recorded on its first call, so the clone has taken over the
    // original's node.
    ISceneNodeAnimator* made = response->clone(nullptr, nullptr, nullptr);
    auto* copy = dynamic_cast<ISceneNodeAnimatorCollisionResponse*>(made);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(held + 1, world->getReferenceCount());
    EXPECT_EQ(world, copy->getWorld());
    EXPECT_TRUE(copy->getGravity().equals(core::vector3df(0, -3, 0)));
    EXPECT_TRUE(copy->getEllipsoidRadius().equals(core::vector3df(5, 10, 5)));
    EXPECT_EQ(ESNAT_COLLISION_RESPONSE, copy->typeId());
    // The clone works through the same scene manager.
    copy->animateNode(node, 1016);
    // From 1000 to 1016 the fall is only about 3 x 0.016 = 0.048, so the check asks just for some
    // drop below 50.
    EXPECT_LT(node->position().Y, 50);
    copy->releaseReference();
    EXPECT_EQ(held, world->getReferenceCount());

    // Setting the world again keeps it; another world swaps the references.
    response->setWorld(world);
    EXPECT_EQ(held, world->getReferenceCount());
    // Clearing the world gives back the response's reference; the fixture's own keeps the selector
    // alive for the checks that follow.
    response->setWorld(nullptr);
    EXPECT_EQ(held - 1, world->getReferenceCount());
    EXPECT_EQ(nullptr, response->getWorld());
    // Without a world nothing moves.
    node->setPositionRaw(core::vector3df(0, 50, 0));
    // A whole second after the earlier frame: with a world, gravity would pull the node down
    // visibly in this call.
    response->animateNode(node, 2000);
    EXPECT_TRUE(node->position().equals(core::vector3df(0, 50, 0)));
    response->releaseReference();
    node->releaseReference();
}

TEST_F(CollisionResponseAnimatorTest, AttributesCarryRadiusTranslationAndTargetFlagButNotGravity)
{
    ISceneNodeAnimatorCollisionResponse* writer = responseFor(nullptr, core::vector3df(0, -1, 0));
    // Differs from the zero translation that both responses are created with, so finding it in the
    // reader shows that it travelled through the attributes.
    writer->setEllipsoidTranslation(core::vector3df(0, 4, 0));
    auto* bag = new io::CAttributes();
    writer->writeAttributes(bag);
    ASSERT_EQ(3u, bag->count());
    EXPECT_STREQ("Radius", bag->nameAt(0));
    EXPECT_STREQ("Translation", bag->nameAt(1));
    EXPECT_STREQ("AnimateCameraTarget", bag->nameAt(2));
    EXPECT_TRUE(bag->fetchBool("AnimateCameraTarget"));

    // Made without a world or a node and with a different radius and gravity. The writer's radius
    // can then only have come from the bag, while the gravity of -9, not the writer's -1, shows
    // that reading leaves it alone.
    ISceneNodeAnimator* made = manager->createCollisionResponseAnimator(
        nullptr, nullptr, core::vector3df(1, 1, 1), core::vector3df(0, -9, 0), core::vector3df(0, 0, 0), 0.1f);
    auto* reader = dynamic_cast<ISceneNodeAnimatorCollisionResponse*>(made);
    ASSERT_NE(nullptr, reader);
    reader->readAttributes(bag);
    EXPECT_TRUE(reader->getEllipsoidRadius().equals(core::vector3df(5, 10, 5)));
    EXPECT_TRUE(reader->getEllipsoidTranslation().equals(core::vector3df(0, 4, 0)));
    EXPECT_TRUE(reader->getGravity().equals(core::vector3df(0, -9, 0)));
    // The interface's defaults.
    EXPECT_TRUE(reader->responseFlag());
    reader->setResponseFlag(false);
    // The setter has no effect: the flag still reads true after being set to false.
    EXPECT_TRUE(reader->responseFlag());
    EXPECT_FALSE(reader->secondaryState());
    reader->releaseReference();
    bag->releaseReference();
    writer->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
