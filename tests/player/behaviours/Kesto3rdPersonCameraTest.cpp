// The third-person camera (114): the follow node reference, the look-at
// point, the follow modes, the pull in front of the world, the node id
// bookkeeping and the block.

#include "tests/player/behaviours/Behaviours4Kit.h"

#include "foundation/core/CMatrix4.h"
#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimator3rdPersonCamera.h"
#include "player/behaviours/KestoAnimatorFactory.h"

#include <cmath>

using namespace ulx;
using namespace ulx::test;
using ulx::core::vector3df;
using ulx::scene::CKestoAnimator3rdPersonCamera;

namespace {

// Puts the camera behaviour on a camera, points it at a box node and compares the camera's
// position and target after a few virtual frames. A test moves the followed node, refreshes its
// absolute transformation and then runs a frame, in that order, so that the frame works with the
// new place. The first frame matters in the moving tests: it fixes the offset between camera and
// followed node that later frames keep. The reference to the followed node is also checked without
// movement, through attributes, renamed ids and record bytes.
class ThirdPerson : public Behaviours4World
{
protected:
    // A box of half size 1 with the id, held by the tree.
    scene::FakeSceneNode* box(s32 id, const vector3df& at = vector3df(0, 0, 0))
    {
        auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, id, scene::ESNT_UNKNOWN, at);
        node->updateAbsoluteTransformation();
        node->releaseReference();
        return node;
    }
    CKestoAnimator3rdPersonCamera* follow(scene::ISceneNode* camera, scene::ISceneNode* followed, s32 mode = 1,
                                          f32 smoothing = 0)
    {
        // Smoothing is 0 here unless a test asks for it, while the behaviour's own default is 15.
        // Without it the camera reaches its place within one frame and positions can be compared
        // directly.
        auto* b = attach(camera, new CKestoAnimator3rdPersonCamera(manager, device->Cursor));
        b->setFollowedNode(followed);
        b->setFollowMode(mode);
        b->setFollowSmoothingSpeed(smoothing);
        return b;
    }
    // A wall across z facing +Z, from -s to s in x and y.
    void wallFacingUp(f32 z, f32 s = 200)
    {
        // Both triangles wind so that their normals point to +Z, towards a followed node that
        // stands in front of a wall at negative z. The call overwrites the selector, so a test
        // that builds a second wall must first release the old one.
        world = manager->createMetaTriangleSelector();
        addPiece(cornerBuffer({{-s, -s, z}, {s, s, z}, {-s, s, z}, {-s, -s, z}, {s, -s, z}, {s, s, z}}));
    }
};

TEST_F(ThirdPerson, TheObjectToFollowAttribute)
{
    box(12);
    box(5);
    const struct
    {
        const char* text;
        s32 before, after;
    } cases[] = {{"12", -1, 12}, {"5", 12, -1}, {"-3", 12, -1}, {"<select>", 12, 12}, {"", 12, 12}, {"40", 12, 40}};
    // A before of -1 means that no node was set. "5" clears the reference although a node 5
    // exists, and "-3" clears it too. "<select>" is no number and keeps 12, while "40" is stored
    // although no node has that id.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CKestoAnimator3rdPersonCamera b(manager);
        Held<io::CAttributes> in(new io::CAttributes());
        if (c.before != -1) {
            b.setFollowedNode(manager->nodeById(c.before));
            ASSERT_EQ(b.followNodeId(), c.before);
        }
        // All attributes are written first and then one is overwritten, so the reading sees a full
        // set and only the reference can change.
        b.writeAttributes(in.get());
        in->storeString("Object to Follow", c.text);
        b.readAttributes(in.get());
        EXPECT_EQ(b.followNodeId(), c.after);
    }
    // Written with the followed node's name as the value.
    CKestoAnimator3rdPersonCamera b(manager);
    manager->nodeById(12)->setNameText("hero");
    b.setFollowedNode(manager->nodeById(12));
    Held<io::CAttributes> out(new io::CAttributes());
    b.writeAttributes(out.get());
    EXPECT_STREQ(out->fetchEnum("Object to Follow"), "hero");
    EXPECT_STREQ(out->fetchEnum("FollowMode"), "Follow from behind");
    EXPECT_TRUE(out->contains("FollowSmoothingSpeed"));
}

TEST_F(ThirdPerson, ModeZeroNeverMovesButKeepsLookingAlsoInTheEditor)
{
    VirtualFrames frames(manager);
    scene::FakeSceneNode* hero = box(30);
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 20, -50), vector3df(0, 0, 0));
    CKestoAnimator3rdPersonCamera* b = follow(camera, hero, 0);
    b->setTargetHeight(5);
    frames.run(2);
    hero->setPositionRaw(vector3df(30, 0, 10));
    hero->updateAbsoluteTransformation();
    // The node has already moved when the editor flag goes up, so this single editor frame has to
    // turn the target to the new place by itself.
    manager->parameters()->storeBool("ULX_Editor", true);
    frames.run(1);
    EXPECT_EQ(camera->position(), vector3df(0, 20, -50));
    // The followed position plus half the box height plus the target height.
    EXPECT_EQ(camera->target(), vector3df(30, 1 + 5, 10));
    manager->parameters()->storeBool("ULX_Editor", false);
    frames.run(3);
    EXPECT_EQ(camera->position(), vector3df(0, 20, -50));
}

TEST_F(ThirdPerson, ModeOneWithoutSmoothingSitsExactlyBehind)
{
    VirtualFrames frames(manager);
    scene::FakeSceneNode* hero = box(30);
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 10, -50), vector3df(0, 0, 0));
    CKestoAnimator3rdPersonCamera* b = follow(camera, hero, 1, 0);
    frames.run(1);
    // The offset runs from the camera to the followed node: (0, 0, 0) less (0, 10, -50).
    EXPECT_TRUE(b->relativeOffset().equals(vector3df(0, -10, 50)));
    for (f32 yaw : {90.0f, 180.0f, 33.0f}) {
        hero->setRotationRaw(vector3df(0, yaw, 0));
        hero->setPositionRaw(vector3df(yaw, 0, -yaw));
        hero->updateAbsoluteTransformation();
        frames.run(1);
        core::matrix4 turn;
        turn.setRotationRadians(vector3df(0, yaw * 0.017453292f, 0));
        vector3df ahead(0, 0, 1);
        turn.rotateVector(ahead);
        // The place is 50 behind along the turned forward direction and 10 above. At a yaw of 180
        // the node is at (180, 0, -180) and looks along -Z, so the camera belongs at (180, 10,
        // -130).
        const vector3df expected = hero->position() - ahead * 50 + vector3df(0, 10, 0);
        EXPECT_TRUE(camera->position().equals(expected, 1e-3f)) << yaw;
    }
}

TEST_F(ThirdPerson, SmoothingCatchesUpUnlessFarBehind)
{
    VirtualFrames frames(manager);
    scene::FakeSceneNode* hero = box(30);
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, -50), vector3df(0, 0, 0));
    follow(camera, hero, 1, 15);
    frames.run(1);
    // 40 ahead: within 2.2 x 50, a smoothed step of sqrt(40) x 0.1 x 15.
    hero->setPositionRaw(vector3df(0, 0, 40));
    hero->updateAbsoluteTransformation();
    // The second argument is the frame's length in milliseconds, the 0.1 seconds of the formula.
    // The camera's place is now at -10, and the step of about 9.49 takes it from -50 to about
    // -40.5.
    frames.run(1, 100);
    EXPECT_NEAR(camera->position().Z, -50 + std::sqrt(40.0f) * 0.1f * 15, 1e-3f);
    // Beyond 2.2 x 50 it jumps to its place.
    hero->setPositionRaw(vector3df(0, 0, 400));
    hero->updateAbsoluteTransformation();
    // The camera is about 390 short of its place at 350, well over the limit of 110, so it arrives
    // in one frame.
    frames.run(1, 100);
    EXPECT_TRUE(camera->position().equals(vector3df(0, 0, 350), 1e-3f));
}

TEST_F(ThirdPerson, AWallBetweenPullsTheCameraInFrontOfIt)
{
    // (wall z, camera z after the step) with the camera 100 behind.
    const struct
    {
        f32 wall;
        f32 camera;
    } cases[] = {{-50, -40}, {-150, -99}};
    // With the wall at -50 the camera ends 10 in front of it, at -40. The wall at -150 lies behind
    // the camera and changes nothing, so the camera just follows the node's move of 1, from -100
    // to -99.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wall);
        VirtualFrames frames(manager);
        scene::FakeSceneNode* hero = box(30);
        wallFacingUp(c.wall);
        CKestoCameraSceneNode* camera = kcam(vector3df(0, 1, -100), vector3df(0, 0, 0));
        CKestoAnimator3rdPersonCamera* b = follow(camera, hero, 2);
        b->setWorldSelector(world);
        frames.run(1);
        // A first move makes the step test the world.
        hero->setPositionRaw(vector3df(0, 0, 1));
        hero->updateAbsoluteTransformation();
        frames.run(1);
        EXPECT_NEAR(camera->position().Z, c.camera, 1e-2f);
        // Clears the scene for the next case: the selector is released before wallFacingUp
        // overwrites it, and the nodes go so that a single node has the id 30.
        world->releaseReference();
        world = nullptr;
        camera->removeFromParent();
        hero->removeFromParent();
    }
}

TEST_F(ThirdPerson, OnlyAKcamIsMovedAndTheLookupIsDoneOnce)
{
    VirtualFrames frames(manager);
    scene::FakeSceneNode* hero = box(30);
    scene::ICameraSceneNode* engine =
        manager->addCameraNode(manager->rootNode(), vector3df(0, 0, -50), vector3df(0, 0, 0), -1);
    manager->setActiveCamera(engine);
    follow(engine, hero, 2);
    hero->setPositionRaw(vector3df(5, 0, 0));
    hero->updateAbsoluteTransformation();
    frames.run(2);
    // The behaviour leaves a camera of the engine's own kind entirely alone: after two frames even
    // its target has not turned to the moved node.
    EXPECT_EQ(engine->position(), vector3df(0, 0, -50));
    EXPECT_EQ(engine->target(), vector3df(0, 0, 0));

    // An id that matches no node leaves the camera without one for good.
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, -50), vector3df(0, 0, 0));
    auto* b = attach(camera, new CKestoAnimator3rdPersonCamera(manager));
    Held<io::CAttributes> in(new io::CAttributes());
    b->writeAttributes(in.get());
    in->storeString("Object to Follow", "77");
    b->readAttributes(in.get());
    frames.run(1);
    // The node arrives after the first frame has searched for it in vain. The second frame still
    // finds nothing, which shows that the search is not repeated.
    box(77);
    frames.run(1);
    EXPECT_EQ(b->followedNode(), nullptr);
    // The stored id follows the renaming.
    b->replaceNodeId(77, 78);
    EXPECT_EQ(b->followNodeId(), 78);
    b->setFollowedNode(hero);
    EXPECT_EQ(b->followNodeId(), 30);
    // Renaming changes the stored id alone. The pointer still leads to the same node, although
    // that node's own id remains 30.
    b->replaceNodeId(30, 31);
    EXPECT_EQ(b->followNodeId(), 31);
    EXPECT_EQ(b->followedNode(), hero);
}

TEST_F(ThirdPerson, TheBlockAndTheFactory)
{
    CKestoAnimator3rdPersonCamera b(manager);
    b.setFollowedNode(box(44));
    b.setFollowMode(2);
    b.setTargetHeight(1.5f);
    b.setCollideWithWorld(false);
    LittleEndianWriter block;
    // The followed node is stored by its id, not its name, and the collision flag as a 32-bit
    // integer. The 15 is the default smoothing, which this test leaves untouched.
    block.putSigned32(44).putFloat(0).putFloat(0).putFloat(0).putSigned32(2).putFloat(15).putFloat(1.5f).putSigned32(0);
    const std::vector<u8> bytes = behaviourRecordBytes(&b);
    EXPECT_EQ(bytes, record(114, block));
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, -50), vector3df(0, 0, 0));
    auto* read = dynamic_cast<CKestoAnimator3rdPersonCamera*>(readBehaviourRecord(bytes, camera, manager, device));
    ASSERT_NE(read, nullptr);
    // Looked up on the first step, when the whole scene exists.
    EXPECT_EQ(read->followedNode(), nullptr);
    VirtualFrames frames(manager);
    frames.run(1);
    EXPECT_EQ(read->followedNode(), manager->nodeById(44));
    // The default is true, so false can only have come from the record.
    EXPECT_FALSE(read->collideWithWorld());

    scene::ISceneNodeAnimator* made = scene::createKestoAnimator(114, manager, device->Cursor, nullptr);
    auto* fresh = dynamic_cast<CKestoAnimator3rdPersonCamera*>(made);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->followNodeId(), -1);
    EXPECT_EQ(fresh->followMode(), 1);
    EXPECT_FLOAT_EQ(fresh->followSmoothingSpeed(), 15);
    EXPECT_TRUE(fresh->collideWithWorld());
    // The factory's result carries a reference for the caller. The behaviour read from the record
    // above is not released here, since it stays with its camera.
    made->releaseReference();
}

} // namespace
