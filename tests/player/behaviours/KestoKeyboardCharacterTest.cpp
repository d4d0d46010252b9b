// The keyboard-controlled character (115): the capped frame, turning and
// walking, Shift to run, acceleration and the glide, the jump pause, the
// active-camera rule, its animations on a "kanm" node, the guessed names in
// the editor, the attribute bounds and the block.

#include "tests/player/behaviours/Behaviours4Kit.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimator3rdPersonCamera.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/CKestoAnimatorKeyboardControlled.h"
#include "player/behaviours/KestoAnimatorFactory.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "tests/support/KestoSkinnedFixture.h"

#include <climits>
#include <cmath>
#include <limits>

using namespace ulx;
using namespace ulx::test;
using ulx::core::vector3df;
using ulx::scene::CKestoAnimatorKeyboardControlled;

namespace {

// A collision response that only counts the jumps it is asked for.
class CountingResponse : public scene::CKestoAnimatorCollisionResponse
{
public:
    // Only counts and keeps the last speed. The base jump is not called, so a request leaves a
    // trace here and starts no real jump.
    void jump(f32 speed) override
    {
        ++Jumps;
        Speed = speed;
    }
    int Jumps = 0;
    f32 Speed = 0;
};

// Fixture for nodes steered by the keyboard behaviour. The tests feed key events by hand or
// through the device and let virtual frames step the scene, so every distance below is speed times
// frame length.
class KeyboardCharacter : public Behaviours4World
{
protected:
    // The root node holds the walker once the creating reference is released, so the returned
    // pointer is good only while the node stays in the scene. Its absolute transformation is
    // computed here because no frame has run yet.
    scene::FakeSceneNode* walker(const vector3df& at = vector3df(0, 0, 0))
    {
        auto* node = new scene::FakeSceneNode(manager->rootNode(), manager, 20, scene::ESNT_UNKNOWN, at);
        node->updateAbsoluteTransformation();
        node->releaseReference();
        return node;
    }
    CKestoAnimatorKeyboardControlled* keyboard(scene::ISceneNode* node)
    {
        return attach(node, new CKestoAnimatorKeyboardControlled(manager, device->Cursor));
    }
    // A "kanm" node showing the stand/walk fixture with a "run" range too.
    scene::CKestoAnimatedMeshSceneNode* animated()
    {
        // Held gives up this reference when the function returns, so the node must keep the mesh
        // alive through its own.
        Held<scene::CSkinnedMesh> mesh(makeStandWalkMesh());
        // The range overlaps the walk range, 11 to 30, and ends on the same frame. Only the start
        // frame 20 and the speed 40 tell running from walking in the checks.
        mesh->addAnimationRange("run", 20, 30)->Speed = 40;
        auto* node = new scene::CKestoAnimatedMeshSceneNode(nullptr, mesh.get(), manager->rootNode(), manager, 21);
        node->releaseReference();
        return node;
    }
};

TEST_F(KeyboardCharacter, AFrameIsAtMost250MsAndTurning300Is03DegreesPerMs)
{
    VirtualFrames frames(manager);
    scene::FakeSceneNode* node = walker();
    CKestoAnimatorKeyboardControlled* b = keyboard(node);
    // A first frame gives the behaviour a time to measure from, so the next step is exactly the
    // length passed to run.
    frames.run(1);
    b->handleEvent(keyEvent(39, true));
    frames.run(1, 10);
    EXPECT_NEAR(node->rotation().Y, 3.0f, 1e-4f);
    // The 1000 ms frame counts as 250 ms: 250 x 0.3 = 75 degrees on top of the 3 already turned.
    // Without the cap it would be 300.
    frames.run(1, 1000);
    EXPECT_NEAR(node->rotation().Y, 3.0f + 75.0f, 1e-3f);
    b->handleEvent(keyEvent(39, false));
    b->handleEvent(keyEvent(37, true));
    frames.run(1, 10);
    EXPECT_NEAR(node->rotation().Y, 75.0f, 1e-3f);
    // Walking: 0.1 units per ms, along the turned Z axis.
    b->handleEvent(keyEvent(37, false));
    // The node still faces 75 degrees. Zeroing the rotation makes forward the plain Z axis, so the
    // capped frame walks 250 x 0.1 = 25 units along it.
    node->setRotationRaw(vector3df(0, 0, 0));
    b->handleEvent(keyEvent(87, true));
    frames.run(1, 1000);
    EXPECT_TRUE(node->position().equals(vector3df(0, 0, 25), 1e-3f));
    // The forward key has to be released before the backward key goes down, so that only one
    // direction acts. 100 ms back is 10 units, from 25 to 15.
    b->handleEvent(keyEvent(87, false));
    b->handleEvent(keyEvent(83, true));
    frames.run(1, 100);
    EXPECT_TRUE(node->position().equals(vector3df(0, 0, 15), 1e-3f));
}

// Walking covers 0.1 units per ms and running 0.2. The up key stays down throughout, so the three
// 100 ms frames add 10, 20 and 10 units, and only the Shift flag of the latest event changes the
// pace.
TEST_F(KeyboardCharacter, ShiftRunsFromTheNextEventThatCarriesIt)
{
    VirtualFrames frames(manager);
    scene::FakeSceneNode* node = walker();
    CKestoAnimatorKeyboardControlled* b = keyboard(node);
    frames.run(1);
    b->handleEvent(keyEvent(38, true));
    frames.run(1, 100);
    EXPECT_NEAR(node->position().Z, 10.0f, 1e-3f);
    // The Shift key's own event carries the flag.
    b->handleEvent(keyEvent(16, true, 0, true));
    frames.run(1, 100);
    EXPECT_NEAR(node->position().Z, 30.0f, 1e-3f);
    b->handleEvent(keyEvent(16, false, 0, false));
    frames.run(1, 100);
    EXPECT_NEAR(node->position().Z, 40.0f, 1e-3f);
}

TEST_F(KeyboardCharacter, TheMinimumJumpPauseSaturates)
{
    EXPECT_EQ(CKestoAnimatorKeyboardControlled::minimumJumpPause(10, 0.2f), 40);
    EXPECT_EQ(CKestoAnimatorKeyboardControlled::minimumJumpPause(0, 0.2f), 0);
    // The formula would give about 800 million here, which still fits an int. The 0 therefore
    // shows that a gravity this small is treated as none, just like an exact zero.
    EXPECT_EQ(CKestoAnimatorKeyboardControlled::minimumJumpPause(0.0000005f, 0.2f), 0);
    // 1 / 0.00001 x 100 x 2000 lies far beyond the int range, either way.
    EXPECT_EQ(CKestoAnimatorKeyboardControlled::minimumJumpPause(0.00001f, 100), INT_MAX);
    EXPECT_EQ(CKestoAnimatorKeyboardControlled::minimumJumpPause(-0.00001f, 100), INT_MIN);
    EXPECT_EQ(CKestoAnimatorKeyboardControlled::minimumJumpPause(10, std::numeric_limits<f32>::infinity()), INT_MAX);
    // NaN compares false with both limits, so it needs its own answer, which is 0.
    EXPECT_EQ(CKestoAnimatorKeyboardControlled::minimumJumpPause(10, std::nanf("")), 0);
}

// With gravity 10 and the jump speed of 0.2 the pause is 40 ms, which leaves room for two jumps in
// 100 ms. Without gravity the pause is 0 and the held key jumps again in each of the ten frames.
TEST_F(KeyboardCharacter, PauseAfterJumpWaitsForTheGravitysPause)
{
    // (gravity, jumps over ten frames of 10 ms with the key held).
    const struct
    {
        f32 gravity;
        int jumps;
    } cases[] = {{10, 2}, {0, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gravity);
        manager->setGravity(c.gravity);
        VirtualFrames frames(manager);
        scene::FakeSceneNode* node = walker();
        CKestoAnimatorKeyboardControlled* b = keyboard(node);
        b->setPauseAfterJump(true);
        auto* response = attach(node, new CountingResponse());
        b->handleEvent(keyEvent(32, true));
        // The key is already down in this frame, yet the case without a pause counts 10 jumps and
        // not 11, so the starting frame asks for none.
        frames.run(1, 10);
        frames.run(10, 10);
        EXPECT_EQ(response->Jumps, c.jumps);
        EXPECT_FLOAT_EQ(response->Speed, 0.2f);
        // Both cases share one manager. Taking the node out keeps this character from being
        // stepped along with the next one.
        node->removeFromParent();
    }
}

TEST_F(KeyboardCharacter, DisabledWithoutAnActiveCameraFollowingIt)
{
    VirtualFrames frames(manager);
    scene::FakeSceneNode* node = walker();
    CKestoAnimatorKeyboardControlled* b = keyboard(node);
    b->setDisableWithoutActiveCamera(true);
    b->handleEvent(keyEvent(38, true));
    // The key is held during this first frame as well, but the 10 units checked next come from the
    // following 100 ms alone, so the first frame moves nothing.
    frames.run(1);
    // No active camera: it walks.
    frames.run(1, 100);
    EXPECT_NEAR(node->position().Z, 10.0f, 1e-3f);
    // An active camera that follows nothing: it stands.
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 50, -50), vector3df(0, 0, 0));
    frames.run(1, 100);
    EXPECT_NEAR(node->position().Z, 10.0f, 1e-3f);
    // Having a follower is not enough: while the active camera follows some other node, this
    // character still stands.
    auto* follower = attach(camera, new scene::CKestoAnimator3rdPersonCamera(manager));
    follower->setFollowedNode(walker(vector3df(100, 0, 0)));
    frames.run(1, 100);
    EXPECT_NEAR(node->position().Z, 10.0f, 1e-3f);
    // Now the active camera follows this very node, which lifts the block. The check asks only
    // that the node moves on, not how far.
    follower->setFollowedNode(node);
    follower->setFollowMode(0);
    frames.run(1, 100);
    EXPECT_GT(node->position().Z, 10.0f);
}

// With acceleration on, the current speed moves towards the target of 0.1 and back to 0 in steps
// that depend on the frame length, and each frame travels with the speed it has just reached.
TEST_F(KeyboardCharacter, AccelerationAndTheDecelerationGlide)
{
    VirtualFrames frames(manager);
    scene::FakeSceneNode* node = walker();
    CKestoAnimatorKeyboardControlled* b = keyboard(node);
    b->setUseAcceleration(true);
    b->setAccelerationSpeeds(1, 0.5f);
    frames.run(1);
    b->handleEvent(keyEvent(38, true));
    frames.run(1, 100);
    // 0.1 x 1 x 100 / 1000 reached.
    EXPECT_NEAR(b->currentSpeed(), 0.01f, 1e-6f);
    // The new speed already applies to this frame: 0.01 x 100 ms = 1 unit.
    EXPECT_NEAR(node->position().Z, 1.0f, 1e-4f);
    // Each frame adds 0.01, so the target is reached after ten. The frames beyond that show that
    // the speed stops at exactly 0.1.
    frames.run(20, 100);
    EXPECT_FLOAT_EQ(b->currentSpeed(), 0.1f);
    b->handleEvent(keyEvent(38, false));
    const f32 z = node->position().Z;
    frames.run(1, 100);
    // Slowing by half the target speed per second.
    EXPECT_NEAR(b->currentSpeed(), 0.095f, 1e-6f);
    // The glide also uses the lowered speed: 0.095 x 100 ms = 9.5 units with no key held.
    EXPECT_NEAR(node->position().Z - z, 9.5f, 1e-3f);
    // Losing 0.005 per frame, the speed needs 20 frames in total to run out. The extra ones show
    // that it stays at 0 and does not turn negative.
    frames.run(30, 100);
    EXPECT_FLOAT_EQ(b->currentSpeed(), 0.0f);
    const f32 stopped = node->position().Z;
    frames.run(2, 100);
    EXPECT_FLOAT_EQ(node->position().Z, stopped);
}

TEST_F(KeyboardCharacter, WalkPlaysWhileMovingAndStandAfterwards)
{
    VirtualFrames frames(manager);
    scene::CKestoAnimatedMeshSceneNode* node = animated();
    CKestoAnimatorKeyboardControlled* b = keyboard(node);
    b->setAnimationName(CKestoAnimatorKeyboardControlled::ANIMATION_STAND, "Stand");
    b->setAnimationName(CKestoAnimatorKeyboardControlled::ANIMATION_WALK, "WALK");
    b->setAnimationName(CKestoAnimatorKeyboardControlled::ANIMATION_RUN, "run");
    frames.run(1);
    b->handleEvent(keyEvent(38, true));
    frames.run(1);
    EXPECT_EQ(node->startFrame(), 11);
    EXPECT_EQ(node->endFrame(), 30);
    // The up key is still held, so the Shift event alone switches from the walk range to the run
    // range.
    b->handleEvent(keyEvent(16, true, 0, true));
    frames.run(1);
    EXPECT_EQ(node->startFrame(), 20);
    EXPECT_FLOAT_EQ(node->animationSpeed(), 40);
    b->handleEvent(keyEvent(38, false));
    b->handleEvent(keyEvent(40, true, 0, true));
    frames.run(1);
    // Backwards plays it reversed.
    EXPECT_FLOAT_EQ(node->animationSpeed(), -40);
    b->handleEvent(keyEvent(40, false));
    frames.run(1);
    EXPECT_EQ(node->startFrame(), 0);
    EXPECT_EQ(node->endFrame(), 10);
    // Stand is playing already, and asking for it again still reports success.
    EXPECT_TRUE(b->playAnimation(node, CKestoAnimatorKeyboardControlled::ANIMATION_STAND, false, true));
    // A name with no range stops the animation.
    b->setAnimationName(CKestoAnimatorKeyboardControlled::ANIMATION_STAND, "sit");
    EXPECT_FALSE(b->playAnimation(node, CKestoAnimatorKeyboardControlled::ANIMATION_STAND, false, false));
    EXPECT_EQ(node->startFrame(), 0);
    EXPECT_EQ(node->endFrame(), 0);
    // A node that is not an animated mesh node has none.
    EXPECT_FALSE(b->playAnimation(walker(), CKestoAnimatorKeyboardControlled::ANIMATION_STAND, false, true));
}

TEST_F(KeyboardCharacter, TheEditorGuessesTheNamesByScore)
{
    manager->parameters()->storeBool("ULX_Editor", true);
    VirtualFrames frames(manager);
    Held<scene::CSkinnedMesh> mesh(makeStandWalkMesh());
    // Drops the fixture's own ranges so that the guess has only the three names below to choose
    // from.
    while (mesh->animationRangeCount())
        mesh->removeAnimationRange(0);
    mesh->addAnimationRange("Stand", 0, 10);
    mesh->addAnimationRange("Walk_slow", 11, 20);
    mesh->addAnimationRange("run", 21, 30);
    auto* node = new scene::CKestoAnimatedMeshSceneNode(nullptr, mesh.get(), manager->rootNode(), manager, 22);
    node->releaseReference();
    CKestoAnimatorKeyboardControlled* b = keyboard(node);
    // The key goes straight to the behaviour, past any registration, so the unchanged position
    // further down is due to the editor flag and not to a lost event.
    b->handleEvent(keyEvent(38, true));
    frames.run(2);
    EXPECT_STREQ(b->animationName(CKestoAnimatorKeyboardControlled::ANIMATION_STAND).c_str(), "Stand");
    EXPECT_STREQ(b->animationName(CKestoAnimatorKeyboardControlled::ANIMATION_WALK).c_str(), "Walk_slow");
    EXPECT_STREQ(b->animationName(CKestoAnimatorKeyboardControlled::ANIMATION_RUN).c_str(), "run");
    // None of the three ranges resembles a jump, so that name stays empty instead of taking a poor
    // match.
    EXPECT_STREQ(b->animationName(CKestoAnimatorKeyboardControlled::ANIMATION_JUMP).c_str(), "");
    // Nothing moves in the editor, and nothing registered.
    EXPECT_EQ(node->position(), vector3df(0, 0, 0));
    EXPECT_FALSE(b->isRegisteredForInput());
}

TEST_F(KeyboardCharacter, ItRegistersOnItsFirstNodeAndTakesKeysFromTheScene)
{
    VirtualFrames frames(manager);
    scene::FakeSceneNode* node = walker();
    CKestoAnimatorKeyboardControlled* b = keyboard(node);
    // Attaching alone does not register. That happens in the first step with a node, and a step
    // with a null node undoes it.
    EXPECT_FALSE(b->isRegisteredForInput());
    frames.run(1);
    EXPECT_TRUE(b->isRegisteredForInput());
    // False means the event is not used up, although the behaviour reacts to it in the next frame.
    EXPECT_FALSE(device->key(38, true));
    frames.run(1, 100);
    EXPECT_NEAR(node->position().Z, 10.0f, 1e-3f);
    b->animateNode(nullptr, frames.now());
    EXPECT_FALSE(b->isRegisteredForInput());
}

TEST_F(KeyboardCharacter, AccelerationBoundsComeFromAttributesOnly)
{
    CKestoAnimatorKeyboardControlled b(manager);
    Held<io::CAttributes> in(new io::CAttributes());
    b.writeAttributes(in.get());
    // The behaviour's own attributes are written first, so only these entries differ from its
    // defaults. The speeds 3 and -2 lie outside 0 to 1 and come back as 1 and 0.
    in->storeBool("UseAcceleration", true);
    in->appendFloat("AccelerationSpeed", 3);
    in->appendFloat("DecelerationSpeed", -2);
    b.readAttributes(in.get());
    EXPECT_FLOAT_EQ(b.accelerationSpeed(), 1);
    EXPECT_FLOAT_EQ(b.decelerationSpeed(), 0);

    // The setter keeps 3 as it is, and so does the block, as the value read back below shows.
    b.setAccelerationSpeeds(3, 0.5f);
    b.setAnimationName(0, "idle");
    b.setAnimationName(1, "go");
    b.setAnimationName(2, "hop");
    b.setAnimationName(3, "dash");
    b.setAdditionalRotation(vector3df(0, 180, 0));
    b.setPauseAfterJump(true);
    LittleEndianWriter block;
    // The defaults 0.1 and 300 are the move and rotate speeds; the run and jump speeds are both
    // 0.2. The additional rotation follows, then the four names in index order, each with its
    // length in front.
    block.putSigned32(0).putFloat(0.2f).putFloat(0.1f).putFloat(300).putFloat(0.2f);
    block.putFloat(0).putFloat(180).putFloat(0);
    for (const char* name : {"idle", "go", "hop", "dash"})
        block.putSigned32(static_cast<s32>(std::strlen(name))).putBytes(name, std::strlen(name));
    block.putSigned32(6).putFloat(3).putFloat(0.5f);
    const std::vector<u8> bytes = behaviourRecordBytes(&b);
    EXPECT_EQ(bytes, record(115, block));
    auto* node = walker();
    auto* read = dynamic_cast<CKestoAnimatorKeyboardControlled*>(readBehaviourRecord(bytes, node, manager, device));
    ASSERT_NE(read, nullptr);
    EXPECT_FLOAT_EQ(read->accelerationSpeed(), 3);
    EXPECT_STREQ(read->animationName(CKestoAnimatorKeyboardControlled::ANIMATION_JUMP).c_str(), "hop");
    // Writing the read behaviour again must give the same bytes, which also covers the fields not
    // checked one by one.
    EXPECT_EQ(behaviourRecordBytes(read), bytes);

    // The factory hands over a reference that belongs to the caller, hence the release at the end.
    scene::ISceneNodeAnimator* made = scene::createKestoAnimator(115, manager, device->Cursor, nullptr);
    auto* fresh = dynamic_cast<CKestoAnimatorKeyboardControlled*>(made);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FLOAT_EQ(fresh->rotateSpeed(), 300);
    EXPECT_FLOAT_EQ(fresh->moveSpeed(), 0.1f);
    EXPECT_FLOAT_EQ(fresh->runSpeed(), 0.2f);
    EXPECT_FLOAT_EQ(fresh->jumpSpeed(), 0.2f);
    made->releaseReference();
}

} // namespace
