// The collision response (103): the recording first step, the capped frame,
// gravity and falling, the jump's profile, the sliding value, the camera's
// look offset, the physics mode over a fake world, and the block.

#include "tests/player/behaviours/Behaviours4Kit.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimatorCameraModelViewer.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/KestoAnimatorFactory.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/FakePhysicsWorld.h"

using namespace ulx;
using namespace ulx::test;
using ulx::core::vector3df;
using ulx::scene::CKestoAnimatorCollisionResponse;

namespace {

// Puts a plain node or a camera into a world made by floorAndWall and lets the collision response
// correct its movement frame by frame. The response works on the difference between the node's
// position now and at its last step, so a test moves the node directly and then runs a frame.
class CollisionResponse : public Behaviours4World
{
protected:
    scene::FakeSceneNode* body(const vector3df& at)
    {
        auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, -1, scene::ESNT_UNKNOWN, at);
        // Brings the absolute transformation in line with the start position before the first
        // step.
        node->updateAbsoluteTransformation();
        node->releaseReference();
        return node;
    }
    CKestoAnimatorCollisionResponse* respond(scene::ISceneNode* node, bool gravity = true)
    {
        auto* r = attach(node, new CKestoAnimatorCollisionResponse(manager));
        r->setAffectedByGravity(gravity);
        // The world is handed over only if it exists by now, so a test has to call floorAndWall
        // before respond.
        if (world)
            r->setWorld(world);
        return r;
    }
};

// The first step has no earlier position to compare with, so it notes the current one and moves
// nothing, even with a jump pending. The second step carries the jump out.
TEST_F(CollisionResponse, TheFirstStepOnANodeOnlyRecords)
{
    VirtualFrames frames(manager);
    floorAndWall();
    scene::FakeSceneNode* node = body(vector3df(0, 100, 0));
    CKestoAnimatorCollisionResponse* r = respond(node);
    r->jump(4);
    frames.run(1, 16);
    EXPECT_EQ(node->position(), vector3df(0, 100, 0));
    frames.run(1, 16);
    EXPECT_GT(node->position().Y, 100.0f);
    // After a restart the next step records again.
    const vector3df at = node->position();
    r->restart();
    frames.run(1, 16);
    EXPECT_EQ(node->position(), at);
}

// floorAndWall is not called, so the response gets no world. The node stays put and the jump is
// not used up: jump(4) still stands at 400 after five frames.
TEST_F(CollisionResponse, NothingWithoutAWorldSelector)
{
    VirtualFrames frames(manager);
    scene::FakeSceneNode* node = body(vector3df(0, 100, 0));
    CKestoAnimatorCollisionResponse* r = respond(node);
    r->jump(4);
    frames.run(5, 16);
    EXPECT_EQ(node->position(), vector3df(0, 100, 0));
    EXPECT_FLOAT_EQ(r->jumpVelocity(), 400);
}

TEST_F(CollisionResponse, AFrameOf500MsActsAs150)
{
    VirtualFrames frames(manager);
    floorAndWall(false);
    scene::FakeSceneNode* node = body(vector3df(0, 100, 0));
    CKestoAnimatorCollisionResponse* r = respond(node, false);
    // Uses up the recording step, so the jump acts in the very next frame.
    frames.run(1);
    r->jump(4);
    frames.run(1, 500);
    // The velocity falls by one for each millisecond counted: 400 - 150 = 250. Taking the full 500
    // ms would have used it all up.
    EXPECT_FLOAT_EQ(r->jumpVelocity(), 250.0f);
    // The frame moves by the velocity it started with, 400 x 0.001 x 150 = 60 units up.
    EXPECT_NEAR(node->position().Y, 100.0f + 400 * 0.001f * 150, 1e-3f);
}

// Each 16 ms frame moves the node by velocity x 0.016 and then takes 16 off the velocity, so a
// jump of 400 lasts 25 frames.
TEST_F(CollisionResponse, TheJumpsProfileAndNoRestartWhileUnderWay)
{
    VirtualFrames frames(manager);
    floorAndWall(false);
    scene::FakeSceneNode* node = body(vector3df(0, 100, 0));
    CKestoAnimatorCollisionResponse* r = respond(node, false);
    frames.run(1);
    r->jump(4);
    frames.run(10, 16);
    // 400 - 10 x 16 = 240 is left here. While it is above 0 another jump is ignored and does not
    // set it back to 400.
    const f32 left = r->jumpVelocity();
    r->jump(4);
    EXPECT_FLOAT_EQ(r->jumpVelocity(), left);
    // The remaining 240 last exactly 15 frames.
    frames.run(15, 16);
    EXPECT_FLOAT_EQ(r->jumpVelocity(), 0.0f);
    // 0.016 x (400 + 384 + ... + 16).
    EXPECT_NEAR(node->position().Y, 183.2f, 1e-2f);
    // Gravity does not affect this node, so it stays at the top of the jump.
    frames.run(5, 16);
    EXPECT_NEAR(node->position().Y, 183.2f, 1e-2f);
}

// The two passes differ only in the flag. A node that gravity does not affect neither moves nor
// counts as falling, although the scene's gravity is set.
TEST_F(CollisionResponse, GravityPullsDownOnlyWhenItAffectsTheNode)
{
    manager->setGravity(10);
    for (bool affected : {false, true}) {
        SCOPED_TRACE(affected);
        VirtualFrames frames(manager);
        floorAndWall(false);
        scene::FakeSceneNode* node = body(vector3df(0, 100, 0));
        CKestoAnimatorCollisionResponse* r = respond(node, affected);
        frames.run(20, 16);
        if (affected) {
            EXPECT_TRUE(r->isFalling());
            EXPECT_LT(node->position().Y, 100.0f);
        } else {
            EXPECT_FALSE(r->isFalling());
            EXPECT_EQ(node->position(), vector3df(0, 100, 0));
        }
        // floorAndWall makes a new world in each pass, so this one is released and the pointer
        // cleared first.
        world->releaseReference();
        world = nullptr;
        node->removeFromParent();
    }
}

TEST_F(CollisionResponse, DroppedOnTheFloorItStaysThere)
{
    manager->setGravity(10);
    VirtualFrames frames(manager);
    floorAndWall(false);
    scene::FakeSceneNode* node = body(vector3df(0, 40, 0));
    CKestoAnimatorCollisionResponse* r = respond(node);
    // 3.2 seconds, enough to fall the 25 units and settle.
    frames.run(200, 16);
    EXPECT_FALSE(r->isFalling());
    // The ellipsoid's bottom (centre y - 12) rests on y = 0; the node is 3
    // above the centre.
    EXPECT_NEAR(node->position().Y, 15.0f, 0.1f);
    const f32 rest = node->position().Y;
    // Gravity goes on pulling while the node rests; the position must neither sink nor creep.
    frames.run(50, 16);
    EXPECT_NEAR(node->position().Y, rest, 1e-3f);
}

// The sliding value is the length of the node's own movement times 0.0001, so it changes from
// frame to frame until it is fixed.
TEST_F(CollisionResponse, TheSlidingValueFollowsTheMovementUntilFixed)
{
    VirtualFrames frames(manager);
    floorAndWall(false);
    scene::FakeSceneNode* node = body(vector3df(0, 100, 0));
    CKestoAnimatorCollisionResponse* r = respond(node, false);
    frames.run(1);
    node->setPositionRaw(node->position() + vector3df(20, 0, 0));
    frames.run(1);
    EXPECT_NEAR(r->slidingValue(), 20 * 0.0001f, 1e-7f);
    // From here a movement no longer sets the value. Without this the steps of 5 units below would
    // turn it into 0.0005.
    r->fixSlidingValue();
    r->setSlidingValue(0.01f);
    for (int i = 0; i < 3; ++i) {
        node->setPositionRaw(node->position() + vector3df(5, 0, 0));
        frames.run(1);
        EXPECT_FLOAT_EQ(r->slidingValue(), 0.01f);
    }
}

// When the wall pushes a camera back, its target is moved by the same amount and the view
// direction stays. With a model viewer on the same camera the target is left alone, since the
// viewer turns the camera round that point.
TEST_F(CollisionResponse, ACameraKeepsItsLookUnlessAModelViewerIsPresent)
{
    manager->setGravity(0);
    for (bool viewer : {false, true}) {
        SCOPED_TRACE(viewer);
        VirtualFrames frames(manager);
        floorAndWall(true, 50);
        CKestoCameraSceneNode* camera = kcam(vector3df(0, 30, 20), vector3df(0, 30, 120));
        respond(camera);
        // The viewer gets neither manager nor cursor. This pass checks the target only, not where
        // the camera ends up.
        if (viewer)
            attach(camera, new scene::CKestoAnimatorCameraModelViewer(nullptr, nullptr, 300));
        frames.run(1);
        // Moved into the wall with its target, as the first-person camera
        // moves it.
        camera->setPositionRaw(vector3df(0, 30, 60));
        camera->setTarget(vector3df(0, 30, 160));
        frames.run(1);
        if (viewer) {
            EXPECT_EQ(camera->target(), vector3df(0, 30, 160));
        } else {
            EXPECT_LT(camera->position().Z, 50.0f - 5.0f);
            // The camera is held in front of the wall at z = 50, so a target still at 160 would
            // make this vector longer than 100.
            const vector3df look = camera->target() - camera->position();
            EXPECT_TRUE(look.equals(vector3df(0, 0, 100), 1e-3f)) << look.X << " " << look.Y << " " << look.Z;
        }
        world->releaseReference();
        world = nullptr;
        camera->removeFromParent();
    }
}

// With a physics world the response creates a body on its second step. From then on it copies the
// body's place to the node and turns the node's own movement into the body's velocity.
TEST_F(CollisionResponse, WithAPhysicsWorldItDrivesOneBody)
{
    // Declared before the installed control that points to it, so it is destroyed after it.
    FakePhysicsWorld physics;
    ControlInterfaceInstalled installed;
    installed.fake().PhysicsWorld = &physics;
    VirtualFrames frames(manager);
    floorAndWall(false);
    scene::FakeSceneNode* node = body(vector3df(1, 50, 2));
    node->setRotationRaw(vector3df(0, 90, 0));
    CKestoAnimatorCollisionResponse* r = respond(node, false);
    r->setEllipsoidRadius(vector3df(5, 10, 7));
    frames.run(1);
    // The recording step comes first in this mode too, so no body has been requested yet.
    EXPECT_TRUE(physics.Requests.empty());
    frames.run(1);
    ASSERT_EQ(physics.Requests.size(), 1u);
    const FakePhysicsWorld::SBodyRequest& made = physics.Requests[0];
    EXPECT_EQ(made.shapeType, 4);
    EXPECT_EQ(made.position, vector3df(1, 50, 2));
    EXPECT_EQ(made.rotation, vector3df(0, 90, 0));
    // From the radii (5, 10, 7): X is used as it is, Y is doubled to a full height of 20, and the
    // 7 does not appear.
    EXPECT_EQ(made.size, vector3df(5, 20, 5));
    EXPECT_FLOAT_EQ(made.mass, 1);
    EXPECT_FALSE(made.affectedByGravity);
    EXPECT_TRUE(r->hasPhysicsBody());

    // The node follows the body; its own movement becomes the velocity.
    FakePhysicsBody* b = physics.Bodies[0];
    b->Transformation.setTranslation(vector3df(10, 20, 30));
    node->setPositionRaw(node->position() + vector3df(1, 0, 0));
    frames.run(1);
    // The body's place plus the default offset of (0, 3, 0), hence 23 for Y.
    EXPECT_EQ(node->position(), vector3df(10, 23, 30));
    // The node moved by 1 in X, and the movement is multiplied by 6.
    EXPECT_TRUE(b->Velocity.equals(vector3df(6, 0, 0)));
    r->setLinearVelocity(1, 2, 3);
    EXPECT_EQ(b->Velocity, vector3df(1, 2, 3));
    frames.run(3);
    // Later steps go on with the same body; a second request would leave two bodies for one node.
    EXPECT_EQ(physics.Requests.size(), 1u);

    // A jump pushes up once, when the body is not already moving up.
    r->jump(4);
    // The velocity left from above points up, which would hold the jump back.
    b->Velocity = vector3df(0, 0, 0);
    frames.run(1);
    EXPECT_NEAR(b->Velocity.Y, 400 * 0.01f * 6, 1e-4f);
    // The push is given in one go, so nothing remains for the next frame, unlike the gradual jump
    // in collision mode.
    EXPECT_FLOAT_EQ(r->jumpVelocity(), 0);
}

TEST_F(CollisionResponse, WithoutAPhysicsWorldItStaysInCollisionMode)
{
    ControlInterfaceInstalled installed;
    VirtualFrames frames(manager);
    floorAndWall(false);
    scene::FakeSceneNode* node = body(vector3df(0, 50, 0));
    CKestoAnimatorCollisionResponse* r = respond(node);
    frames.run(3);
    EXPECT_FALSE(r->hasPhysicsBody());
    // There is no body to pass the velocity to; the call only has to return.
    r->setLinearVelocity(1, 2, 3);
}

// The gravity vector itself is not stored. Its place holds a vector whose Y is the flag, so the
// direction (0, -1, 0) is written as (0, 1, 0).
TEST_F(CollisionResponse, TheBlockKeepsGravityAsAFloatFlag)
{
    CKestoAnimatorCollisionResponse r(manager, nullptr, nullptr, vector3df(1, 2, 3), vector3df(0, -1, 0),
                                      vector3df(0, 4, 0), 0.25f);
    r.setInclinationEnabled(true);
    LittleEndianWriter block;
    block.putFloat(1).putFloat(2).putFloat(3).putFloat(0).putFloat(1).putFloat(0);
    // After the offset come the inclination flag, two more integers and the sliding value.
    block.putFloat(0).putFloat(4).putFloat(0).putSigned32(1).putSigned32(0).putSigned32(0).putFloat(0.25f);
    const std::vector<u8> bytes = behaviourRecordBytes(&r);
    EXPECT_EQ(bytes, record(103, block));

    // The flag as stored: anything within 0.000001 of 0 is "not affected".
    const struct
    {
        f32 stored;
        bool affected;
    } flags[] = {{1.0f, true}, {0.0f, false}, {0.0000005f, false}, {-0.5f, true}, {0.00001f, true}};
    for (const auto& f : flags) {
        LittleEndianWriter b;
        // The 9s on both sides of the flag check that only Y decides.
        b.putFloat(6).putFloat(12).putFloat(6).putFloat(9).putFloat(f.stored).putFloat(9);
        // The first integer is 0, so inclination stays off even though the two after it are 7.
        b.putFloat(0).putFloat(3).putFloat(0).putSigned32(0).putSigned32(7).putSigned32(7).putFloat(0.0005f);
        auto* node = new scene::FakeSceneNode(manager->rootNode(), manager);
        node->releaseReference();
        auto* read = dynamic_cast<CKestoAnimatorCollisionResponse*>(
            readBehaviourRecord(record(103, b), node, manager, device));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->affectedByGravity(), f.affected) << f.stored;
        EXPECT_FALSE(read->inclinationEnabled());
        EXPECT_EQ(read->getEllipsoidRadius(), vector3df(6, 12, 6));
    }
}

// A behaviour from the factory shows its defaults in the bag. The bag has just four entries: the
// sliding value, the gravity and the world are not among them and are read from the object.
TEST_F(CollisionResponse, TheAttributesAndTheFactoryDefaults)
{
    scene::ISceneNodeAnimator* made = scene::createKestoAnimator(103, manager, nullptr, nullptr);
    auto* r = dynamic_cast<CKestoAnimatorCollisionResponse*>(made);
    ASSERT_NE(r, nullptr);
    Held<io::CAttributes> out(new io::CAttributes());
    r->writeAttributes(out.get());
    ASSERT_EQ(out->count(), 4u);
    EXPECT_EQ(out->fetchVector3d("Size"), vector3df(6, 12, 6));
    EXPECT_EQ(out->fetchVector3d("RelativePosition"), vector3df(0, 3, 0));
    EXPECT_TRUE(out->fetchBool("AffectedByGravity"));
    EXPECT_FALSE(out->fetchBool("EnableInclination"));
    EXPECT_FLOAT_EQ(r->slidingValue(), 0.0005f);
    EXPECT_EQ(r->getGravity(), vector3df(0, -1, 0));
    EXPECT_EQ(r->getWorld(), nullptr);
    made->releaseReference();
}

} // namespace
