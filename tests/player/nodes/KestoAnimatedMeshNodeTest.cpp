// The program's animated mesh node over a skinned mesh built in code (31
// frames, two joints, the ranges "stand" 0..10 and "walk" 11..30): the
// loop's clamping, the frame over time, blending, named ranges, the joint
// children, shadows, the block and the attributes.

#include "foundation/os/ulxOs.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "player/nodes/CKestoDummyTransformationSceneNode.h"
#include "scene/IAnimationEndReceiver.h"
#include "scene/IMeshCache.h"
#include "scene/IShadowVolumeSceneNode.h"
#include "scene/SAnimatedMesh.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/KestoNodeTestKit.h"
#include "tests/support/KestoSkinnedFixture.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/SceneFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using scene::CKestoAnimatedMeshSceneNode;

namespace {

// Counts the end notices and keeps the last node told. The tests create it with new, hand it to a
// node and give back their own reference at the end, so the node must hold one of its own while it
// may still call it.
class CountingEndReceiver : public scene::IAnimationEndReceiver
{
public:
    void animationEnded(scene::IAnimatedMeshSceneNode* node) override
    {
        ++calls;
        last = node;
    }
    int calls = 0;
    scene::IAnimatedMeshSceneNode* last = nullptr;
};

// Common ground of the tests: a fake clock, a scene world and the skinned mesh, which the
// constructor enters in the world's mesh cache so that blocks and attributes can refer to it by
// name. The destructor body gives back the fixture's reference on the mesh before the members, the
// world among them, are destroyed.
class KestoAnimatedMesh : public ::testing::Test
{
protected:
    KestoAnimatedMesh()
    {
        // A drive-letter name is taken as it stands by the reader; the
        // cache keeps names in lower case.
        world.manager->meshCache()->addMesh("c:/fixture.x", mesh);
    }
    ~KestoAnimatedMesh() override { mesh->releaseReference(); }

    // Adds a node with id 7 below the root. A null argument means the fixture's mesh, so a node
    // without any mesh has to be constructed directly. The creation reference is given back at
    // once; the returned pointer is borrowed and good as long as the node stays in the scene.
    CKestoAnimatedMeshSceneNode* addNode(scene::IAnimatedMesh* shown = nullptr)
    {
        auto* node = new CKestoAnimatedMeshSceneNode(nullptr, shown ? shown : mesh, world.manager->rootNode(),
                                                     world.manager, 7);
        node->releaseReference();
        return node;
    }
    u32 now() const { return os::virtualTimeMs(); }
    // The fake clock moves first so that the update after it picks up the new time. Tests that
    // pass explicit times to animate() leave the clock alone; those that depend on the blend's
    // running time need this call.
    void advance(u32 ms)
    {
        clock.advanceMs(ms);
        os::updateRealTime();
    }

    // Declared before the world because members are built in order and destroyed in reverse: the
    // clock is in place when the world is set up and outlives it.
    FakeClock clock{1000000, 100000};
    KestoNodeWorld world;
    scene::CSkinnedMesh* mesh = makeStandWalkMesh();
};

TEST_F(KestoAnimatedMesh, TheLoopIsOrderedAndClampedIntoTheFrames)
{
    CKestoAnimatedMeshSceneNode* node = addNode();
    ASSERT_EQ(mesh->frameCount(), 31u);
    struct Case
    {
        s32 begin, end, start, last;
    };
    // With 31 frames the valid numbers are 0 to 30. 10..5 is swapped to 5..10, -3..38 is cut to
    // 0..30, and a range wholly outside collapses onto the nearest end: 40..50 gives 30..30,
    // -9..-2 gives 0..0. The last case makes sure the ordering and clamping do no arithmetic that
    // overflows at the limits of s32.
    for (const Case& c : {Case{10, 5, 5, 10}, Case{-3, 31 + 7, 0, 30}, Case{40, 50, 30, 30}, Case{-9, -2, 0, 0},
                          Case{std::numeric_limits<s32>::min(), std::numeric_limits<s32>::max(), 0, 30}}) {
        SCOPED_TRACE(std::to_string(c.begin) + ".." + std::to_string(c.end));
        EXPECT_TRUE(node->setFrameLoop(c.begin, c.end));
        EXPECT_EQ(node->startFrame(), c.start);
        EXPECT_EQ(node->endFrame(), c.last);
        // Setting a loop also moves the current frame, here to the loop's first frame, so no frame
        // of the previous loop is left over.
        EXPECT_EQ(node->frameNumber(), static_cast<f32>(c.start));
    }
    CKestoAnimatedMeshSceneNode* empty = addNode(nullptr);
    // Built by hand because addNode() would put in the fixture's mesh. Without a mesh there are no
    // frames to clamp to, and setFrameLoop reports that by returning false.
    auto* bare = new CKestoAnimatedMeshSceneNode(nullptr, nullptr, world.manager->rootNode(), world.manager, 8);
    EXPECT_FALSE(bare->setFrameLoop(1, 2));
    bare->releaseReference();
    (void)empty;
}

TEST_F(KestoAnimatedMesh, ALoopAt25FramesPerSecondIsBackAtItsFirstFrameAfterOneSecond)
{
    CKestoAnimatedMeshSceneNode* node = addNode();
    // The speed is in frames per millisecond: 0.025 * 1000 = 25 frames each second.
    node->setAnimationSpeed(0.025f);
    node->setFrameLoop(0, 25);
    // Ties frame 0 to the present time, which the next line takes as the origin. From there 400 ms
    // give 400 * 0.025 = 10 and 999 ms give 24.975. At 1000 ms the value would be 25, the loop's
    // end, and that already counts as frame 0 again: the period is end minus start, 25 frames, not
    // 26.
    node->setCurrentFrame(0);
    const u32 start = now();
    node->animate(start + 400);
    EXPECT_FLOAT_EQ(node->frameNumber(), 10.0f);
    node->animate(start + 999);
    EXPECT_NEAR(node->frameNumber(), 24.975f, 1e-3f);
    node->animate(start + 1000);
    EXPECT_EQ(node->frameNumber(), 0.0f);
    EXPECT_FALSE(node->isBlendRunning()) << "never drawn: no blend";

    // Drawn once, the next wrap starts a blend.
    placeCamera(world.manager, SCameraPlacement());
    node->draw();
    EXPECT_TRUE(node->hasBeenDrawn());
    // One step just short of the second wrap and one exactly on it, so that the wrap falls between
    // two successive steps and is noticed as a jump back to the start.
    node->animate(start + 1999);
    node->animate(start + 2000);
    EXPECT_EQ(node->frameNumber(), 0.0f);
    EXPECT_TRUE(node->isBlendRunning());
}

TEST_F(KestoAnimatedMesh, AJumpBlendsOnlyOnceDrawnAndTheBlendEndsAfterItsTime)
{
    CKestoAnimatedMeshSceneNode* node = addNode();
    // Moves the frame from 0 to 11, which is a jump too, but nothing has been shown yet that the
    // new pose could be blended from.
    node->setFrameLoop(11, 30);
    EXPECT_FALSE(node->isBlendRunning());
    placeCamera(world.manager, SCameraPlacement());
    node->draw();
    node->setCurrentFrame(20);
    EXPECT_TRUE(node->isBlendRunning());
    // Half way through the 250 ms the hand stands between its pose at the
    // frame the jump left and at frame 20.
    advance(125);
    // 125 of the 250 ms have passed, so the blend must survive this draw. No animate() is called
    // in this test: drawing alone has to carry the blend forward and end it.
    node->draw();
    EXPECT_TRUE(node->isBlendRunning());
    // 125 + 200 = 325 ms since the jump, beyond the 250 ms, so the next draw finds the blend over.
    advance(200);
    node->draw();
    EXPECT_FALSE(node->isBlendRunning());
}

TEST_F(KestoAnimatedMesh, ANonLoopingAnimationHoldsItsEndAndTellsTheReceiverEveryLaterStep)
{
    CKestoAnimatedMeshSceneNode* node = addNode();
    auto* receiver = new CountingEndReceiver();
    node->setAnimationEndReceiver(receiver);
    node->setLoopMode(false);
    // At 0.01 frames per millisecond the loop 0..10 takes 1000 ms: 500 ms give frame 5 with no
    // notice, and the times from 1001 ms on lie past the end.
    node->setAnimationSpeed(0.01f);
    node->setFrameLoop(0, 10);
    node->setCurrentFrame(0);
    const u32 start = now();
    node->animate(start + 500);
    EXPECT_FLOAT_EQ(node->frameNumber(), 5.0f);
    EXPECT_EQ(receiver->calls, 0);
    for (u32 t : {1001u, 1500u, 9000u})
        node->animate(start + t);
    EXPECT_EQ(node->frameNumber(), 10.0f);
    // One notice for each of the three steps past the end, not one for the end as such. A receiver
    // therefore has to cope with being called again while the node rests on its last frame.
    EXPECT_EQ(receiver->calls, 3);
    EXPECT_EQ(receiver->last, node);

    // Backwards, the start is the end held.
    node->setAnimationSpeed(-0.01f);
    // Set after the speed, so that the start time is worked out with the new direction. From frame
    // 10, 3000 ms at -0.01 would lead to -20; the node stops at 0 and sends the fourth notice.
    node->setCurrentFrame(10);
    node->animate(now() + 3000);
    EXPECT_EQ(node->frameNumber(), 0.0f);
    EXPECT_EQ(receiver->calls, 4);
    receiver->releaseReference();
}

TEST_F(KestoAnimatedMesh, SpeedsOfNoUseGiveFramesOfTheLoopAndAStartTimeOfNow)
{
    // 0, NaN, the infinities and speeds whose quotients leave every integer
    // range: the frame stays a frame of the loop.
    const f32 inf = std::numeric_limits<f32>::infinity();
    // The start time comes from dividing a frame distance by the speed. For frame 25 in a loop
    // from 11 that is 14 / 1e-30, about 1.4e31, and converting such a float to an integer is
    // undefined in C++, as it is for NaN and infinity. The node has to catch these before the
    // conversion.
    for (const f32 speed : {0.0f, std::numeric_limits<f32>::quiet_NaN(), inf, -inf, 1e-30f, -1e-30f,
                            std::numeric_limits<f32>::denorm_min()}) {
        SCOPED_TRACE(speed);
        for (const bool looping : {true, false}) {
            CKestoAnimatedMeshSceneNode* node = addNode();
            node->setLoopMode(looping);
            node->setAnimationSpeed(speed);
            node->setFrameLoop(11, 30);
            node->setCurrentFrame(25);
            // The offsets are added in u32 arithmetic and may wrap: now() + 0xffffffff is one
            // millisecond before now(). The list thus also covers a time that lies before the
            // start time.
            for (const u32 t : {0u, 1u, 1000u, 0x7fffffffu, 0xffffffffu}) {
                node->animate(now() + t);
                const f32 f = node->frameNumber();
                // Written as two comparisons because each is false for NaN, so a NaN frame fails
                // here as well as one out of range.
                EXPECT_TRUE(f >= 11.0f && f <= 30.0f) << f;
            }
        }
    }
    // With no speed at all the loop starts now: the frame set stays.
    CKestoAnimatedMeshSceneNode* still = addNode();
    still->setAnimationSpeed(0);
    still->setFrameLoop(11, 30);
    EXPECT_EQ(still->frameNumber(), 11.0f);
}

TEST_F(KestoAnimatedMesh, FramesPerSecondZeroAndThenAnAnimationChangeRunClean)
{
    CKestoAnimatedMeshSceneNode* node = addNode();
    Attributes bag;
    node->writeAttributes(bag.get());
    // A speed of 0 arrives together with a change of animation, so choosing the new loop has to
    // set a start time with no speed to divide by. The node must come out with the loop of "walk"
    // and stand on its first frame however much time passes.
    bag->storeFloat("FramesPerSecond", 0);
    bag->storeEnum("Animation", "walk", nullptr);
    node->readAttributes(bag.get());
    EXPECT_EQ(node->animationSpeed(), 0.0f);
    EXPECT_EQ(node->startFrame(), 11);
    EXPECT_EQ(node->endFrame(), 30);
    node->animate(now() + 5000);
    EXPECT_EQ(node->frameNumber(), 11.0f);
}

TEST_F(KestoAnimatedMesh, NamedRangesAreChosenAndWrittenByName)
{
    CKestoAnimatedMeshSceneNode* node = addNode();
    s32 count = -1;
    const char** literals = scene::createAnimationNameLiterals(count, mesh, true);
    std::vector<std::string> texts;
    for (s32 i = 0; literals[i]; ++i)
        texts.emplace_back(literals[i]);
    delete[] literals;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(texts, (std::vector<std::string>{"stand", "walk", "<edit>", "All", "None"}));
    // Without a mesh the count is 0, but the array still has its fixed names and its closing null
    // and must be freed in the same way.
    literals = scene::createAnimationNameLiterals(count, nullptr, false);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(literals[0], "All");
    EXPECT_STREQ(literals[1], "None");
    EXPECT_EQ(literals[2], nullptr);
    delete[] literals;

    struct Case
    {
        const char* chosen;
        s32 start, last;
        const char* written;
    };
    for (const Case& c : {Case{"walk", 11, 30, "walk"}, Case{"stand", 0, 10, "stand"}, Case{"None", 0, 0, "None"},
                          Case{"All", 0, 30, "All"}, Case{"<edit>", 0, 30, "All"}, Case{"no such", 0, 30, "All"}}) {
        SCOPED_TRACE(c.chosen);
        Attributes bag;
        // The node fills the bag first and one key is then changed. The other keys must be
        // present, since a missing key can have a meaning of its own, as with AnimationBlending.
        node->writeAttributes(bag.get());
        bag->storeEnum("Animation", c.chosen, nullptr);
        node->readAttributes(bag.get());
        EXPECT_EQ(node->startFrame(), c.start);
        EXPECT_EQ(node->endFrame(), c.last);
        Attributes out;
        node->writeAttributes(out.get());
        // The name is not remembered but found again from the loop: 11..30 equals the range
        // "walk", 0..30 matches no range but is the whole mesh, "All", and the single frame 0..0
        // is "None".
        EXPECT_STREQ(out->fetchEnum("Animation"), c.written);
    }
    // A loop of one frame that is no range reads "None".
    node->setFrameLoop(5, 5);
    Attributes single;
    node->writeAttributes(single.get());
    EXPECT_STREQ(single->fetchEnum("Animation"), "None");
}

TEST_F(KestoAnimatedMesh, TheSimpleSetAndTheBlendingKeys)
{
    CKestoAnimatedMeshSceneNode* node = addNode();
    Attributes bag;
    node->writeAttributes(bag.get());
    EXPECT_EQ(bag.keys(), (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Visible", "Looping",
                                                    "FramesPerSecond", "Animation", "AnimationBlending",
                                                    "BlendTimeMs"}));
    // The bag holds frames per second, the node frames per millisecond: 250 stands for a speed of
    // 0.25, and the 30 stored below becomes 0.03.
    EXPECT_FLOAT_EQ(bag->fetchFloat("FramesPerSecond"), 250.0f);

    bag->storeFloat("FramesPerSecond", 30);
    bag->storeInt("BlendTimeMs", 0);
    node->readAttributes(bag.get());
    EXPECT_FLOAT_EQ(node->animationSpeed(), 0.03f);
    EXPECT_TRUE(node->isBlending());
    EXPECT_EQ(node->blendTimeMs(), 250) << "a blend time below 1 is the default";

    Attributes off;
    node->writeAttributes(off.get());
    off->storeBool("AnimationBlending", false);
    node->readAttributes(off.get());
    Attributes written;
    node->writeAttributes(written.get());
    // With blending off the blend time is left out, so the simple set's key list depends on the
    // node's state.
    EXPECT_FALSE(written->contains("BlendTimeMs"));

    io::SAttributeReadWriteOptions full = fullAttributeSet();
    Attributes fullSet;
    node->writeAttributes(fullSet.get(), &full);
    const std::vector<std::string> keys = fullSet.keys();
    // Guards the iterator arithmetic below, which would step before the first key if fewer than
    // four had been written.
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(keys.end() - 4, keys.end()),
              (std::vector<std::string>{"Mesh", "Looping", "ReadOnlyMaterials", "FramesPerSecond"}));
    // The node holds a mesh pointer, not a name; the text is the one under which the fixture
    // entered the mesh in the cache.
    EXPECT_STREQ(fullSet->fetchString("Mesh").c_str(), "c:/fixture.x");
    EXPECT_FLOAT_EQ(fullSet->fetchFloat("FramesPerSecond"), 0.03f);

    Attributes without;
    without->appendBool("Looping", true);
    node->readAttributes(without.get());
    EXPECT_FALSE(node->isBlending()) << "no AnimationBlending key: blending off";
}

TEST_F(KestoAnimatedMesh, AJointChildFollowsItsJointEveryFrame)
{
    CKestoAnimatedMeshSceneNode* node = addNode();
    node->setAnimationSpeed(0.01f);
    scene::ISceneNode* child = node->createJointChild(1, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->typeId(), scene::EKNT_DUMMY_TRANSFORMATION);
    EXPECT_GE(child->id(), 10);
    EXPECT_EQ(child->parent(), node);
    ASSERT_EQ(node->dummyChildren().size(), 1u);
    // Joints outside the mesh are kept but never applied.
    node->createJointChild(7, nullptr);
    node->createJointChild(-1, nullptr);

    node->setFrameLoop(0, 30);
    node->setCurrentFrame(0);
    const u32 start = now();
    // 1000 ms at 0.01 give frame 10. Joint 1 of the fixture stands at X = 1 with Y equal to the
    // frame number, hence (1, 10) here and Y = 25 after 2500 ms. animate() alone must update the
    // child's matrix; nothing is drawn.
    node->animate(start + 1000);
    EXPECT_FLOAT_EQ(node->frameNumber(), 10.0f);
    // The cast is justified by the type id checked above.
    auto* dummy = static_cast<CKestoDummyTransformationSceneNode*>(child);
    const core::vector3df at = dummy->relativeMatrix().translation();
    EXPECT_NEAR(at.X, 1.0f, 1e-4f);
    EXPECT_NEAR(at.Y, 10.0f, 1e-4f);
    node->animate(start + 2500);
    EXPECT_NEAR(dummy->relativeMatrix().translation().Y, 25.0f, 1e-4f);

    // No joint children on a mesh that is not skinned.
    auto* plain = new scene::SAnimatedMesh();
    auto* other = addNode(plain);
    EXPECT_EQ(other->createJointChild(0, nullptr), nullptr);
    plain->releaseReference();
}

TEST_F(KestoAnimatedMesh, ItDrawsInTheSolidPassWithTheSkeletonOnTheFirstDrawOnly)
{
    CKestoAnimatedMeshSceneNode* node = addNode();
    node->setDebugDataVisible(4);
    placeCamera(world.manager, SCameraPlacement{{0, 0, -50}, {0, 0, 0}});
    drawFrame(world.manager, world.driver);
    ASSERT_EQ(world.driver->meshBuffers.size(), 1u);
    EXPECT_EQ(world.driver->meshBuffers[0].pass, scene::ESNRP_SOLID);
    // One bone, root to hand, in the skeleton's colour, without depth test.
    std::vector<RecordingNullDriver::Line3D> bones;
    // Picked by colour so that other lines the frame may have drawn are not counted as bones.
    for (const auto& line : world.driver->lines3D)
        if (line.color.color == 0xff3342ffu)
            bones.push_back(line);
    ASSERT_EQ(bones.size(), 1u);
    EXPECT_EQ(bones[0].start, core::vector3df(0, 0, 0));
    EXPECT_EQ(bones[0].end, core::vector3df(1, 0, 0));
    ASSERT_FALSE(world.driver->materials.empty());
    // The material set last is the skeleton's: without the depth test the bones stay visible
    // through the mesh around them.
    EXPECT_EQ(world.driver->materials.back().material.ZBuffer, video::EZB_NO_DEPTH_TEST);

    // A second draw in the same registration draws no skeleton.
    world.driver->clearRecords();
    node->draw();
    for (const auto& line : world.driver->lines3D)
        EXPECT_NE(line.color.color, 0xff3342ffu);
}

TEST_F(KestoAnimatedMesh, ASecondShadowIsRefusedWithAWarningAndTheShadowOnlyLetsGo)
{
    CKestoAnimatedMeshSceneNode* node = addNode();
    EXPECT_EQ(node->addShadowVolumeNode(), nullptr) << "no stencil buffer";
    world.driver->features.set(6);
    scene::IShadowVolumeSceneNode* shadow = node->addShadowVolumeNode();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->parent(), node);
    // Created only now, so that it records the refused second attempt and nothing from the set-up.
    RecordingLogger log;
    EXPECT_EQ(node->addShadowVolumeNode(), nullptr);
    EXPECT_TRUE(log.has("This node already has a shadow.", ELL_WARNING));

    // A clone keeps its own reference on the receiver and has no shadow;
    // the source's shadow stays the source's child only.
    auto* receiver = new CountingEndReceiver();
    node->setAnimationEndReceiver(receiver);
    const u32 childrenBefore = node->children().getSize();
    auto* copy = static_cast<CKestoAnimatedMeshSceneNode*>(node->clone(world.manager->rootNode(), nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->shadow(), nullptr);
    EXPECT_EQ(copy->animationEndReceiver(), receiver);
    for (const scene::ISceneNode* c : copy->children())
        EXPECT_NE(c, static_cast<const scene::ISceneNode*>(shadow));
    EXPECT_EQ(node->children().getSize(), childrenBefore);
    // The copy leaves the scene and the test then gives up its own reference, which leaves the
    // receiver to the source node. Had the clone shared the source's reference instead of taking
    // one, the source's pointer would now be dangling.
    copy->removeFromParent();
    receiver->releaseReference();
    EXPECT_EQ(node->animationEndReceiver(), receiver) << "the source still holds it";

    EXPECT_TRUE(node->removeChildOrShadow(shadow));
    EXPECT_EQ(node->shadow(), nullptr);
    EXPECT_EQ(shadow->parent(), node) << "the shadow stays a child";
}

// The block's fields in stream order.
struct AnimatedMeshBlock
{
    core::aabbox3df box{-1, -2, -3, 4, 5, 6};
    u8 readOnly = 0;
    s32 start = 11;
    s32 last = 30;
    f32 speed = 0.02f;
    u8 looping = 1;
    // Bit 1 says that a blend time follows, bit 2 that a list of joint children follows. With a
    // bit clear its part is absent from the stream, not written as zero.
    s32 flags = 3;
    s32 blendTime = 100;
    const char* mesh = "c:/fixture.x";
    std::vector<std::pair<s32, s32>> children;
    // Replaces the true number of children when set, so that a block can claim more entries than
    // it carries.
    std::optional<s32> count;

    // Lays the fields out independently of the node's own writer, so the result can serve both as
    // expected output and as input. The constant zeros after readOnly and before looping belong to
    // the layout: leaving one out would shift all that follows.
    KestoBytes bytes() const
    {
        KestoBytes b;
        b.floats({box.Minimum.X, box.Minimum.Y, box.Minimum.Z, box.Maximum.X, box.Maximum.Y, box.Maximum.Z});
        b.u8s({readOnly}).i32(0).i32(start).i32(last).f32v(speed).u8s({0, looping}).i32(flags);
        if (flags & 1)
            b.i32(blendTime);
        b.str(mesh);
        if (flags & 2) {
            b.i32(count.value_or(static_cast<s32>(children.size())));
            // An entry is the child's node id and then its joint index, 8 bytes together.
            for (const auto& c : children)
                b.i32(c.first).i32(c.second);
        }
        return b;
    }
};

TEST_F(KestoAnimatedMesh, TheBlockIsWrittenFieldByFieldWithFlags3)
{
    CKestoAnimatedMeshSceneNode* node = addNode();
    node->setAnimationSpeed(0.02f);
    node->setFrameLoop(11, 30);
    scene::ISceneNode* child = node->createJointChild(1, nullptr);
    child->setId(44);
    AnimatedMeshBlock expected;
    expected.box = node->localBoundingBox();
    expected.blendTime = 250;
    expected.children = {{44, 1}};
    auto* file = new InMemoryWriteFile("block.ksto");
    {
        // The inner scope ends the serializer before the bytes are compared and before the file it
        // writes to is released.
        CKestoSerializer writer(file);
        // Needed to turn the node's mesh pointer into the name stored in the block.
        writer.setMeshCache(world.manager->meshCache());
        node->writeBlock(&writer);
    }
    EXPECT_TRUE(sameBytes(file->bytes, expected.bytes().b));
    file->releaseReference();
}

TEST_F(KestoAnimatedMesh, BlockFlagsGiveTheBlendingAndTheSpeedReadReplacesTheMeshs)
{
    struct Case
    {
        s32 flags;
        s32 blendTime;
        bool blending;
        s32 time;
    };
    // A value unlike the block's 0.02, so that the last speed check fails if the node keeps the
    // speed of the mesh it finds while reading.
    mesh->setAnimationSpeed(60);
    // Without bit 1 no time is read and the node has blending on with 250 ms. With it, the time
    // decides: 120 turns blending on, 0 and -5 turn it off. The value is kept as read, even -5,
    // unlike the attribute BlendTimeMs, where values below 1 become 250.
    for (const Case& c : {Case{0, 0, true, 250}, Case{1, 0, false, 0}, Case{1, 120, true, 120},
                          Case{1, -5, false, -5}, Case{3, 80, true, 80}}) {
        SCOPED_TRACE(c.flags);
        CKestoAnimatedMeshSceneNode* node = addNode(nullptr);
        auto* bare = new CKestoAnimatedMeshSceneNode(nullptr, nullptr, world.manager->rootNode(), world.manager, 9);
        AnimatedMeshBlock block;
        block.flags = c.flags;
        block.blendTime = c.blendTime;
        readBlockInto(bare, block.bytes(), world.device);
        EXPECT_EQ(bare->isBlending(), c.blending);
        EXPECT_EQ(bare->blendTimeMs(), c.time);
        EXPECT_EQ(bare->getMesh(), mesh);
        EXPECT_EQ(bare->startFrame(), 11);
        EXPECT_EQ(bare->endFrame(), 30);
        EXPECT_FLOAT_EQ(bare->animationSpeed(), 0.02f);
        bare->releaseReference();
        (void)node;
    }
}

TEST_F(KestoAnimatedMesh, ADummyChildCountBeyondTheBlockIsRefused)
{
    // The block carries one entry of 8 bytes, so 2 is the smallest false count. 268435456 * 8 is
    // 2^31, one more than an s32 holds: a size check that multiplies in s32 would overflow there
    // and could let the count pass.
    for (const s32 count : {2, 1000, 268435456, std::numeric_limits<s32>::max()}) {
        SCOPED_TRACE(count);
        RecordingLogger log;
        auto* bare = new CKestoAnimatedMeshSceneNode(nullptr, nullptr, world.manager->rootNode(), world.manager, 9);
        AnimatedMeshBlock block;
        block.children = {{20, 1}};
        block.count = count;
        const BlockRead read = readBlockInto(bare, block.bytes(), world.device);
        EXPECT_LE(read.position, read.chunkEnd);
        // The list is refused as a whole; the one entry that is complete is not kept either.
        EXPECT_TRUE(bare->dummyChildren().empty());
        EXPECT_FALSE(log.lines.empty());
        bare->releaseReference();
    }
}

TEST_F(KestoAnimatedMesh, TheRecordBindsItsDummyChildrenAndDropsEntriesOfOtherNodes)
{
    CKestoAnimatedMeshSceneNode* node = addNode();
    node->setName("walker");
    scene::ISceneNode* hand = node->createJointChild(1, nullptr);
    hand->setId(61);
    scene::ISceneNode* lost = node->createJointChild(0, nullptr);
    lost->setId(62);
    // The second entry's node goes away before the write: its id finds
    // nothing when read.
    lost->removeFromParent();
    // The record names joint children by id. After reading, these ids have to be matched with the
    // nodes that were read along: 61 is found, 62 is not, and its entry is dropped rather than
    // left with a null node.
    auto* read = world.roundTrip<CKestoAnimatedMeshSceneNode>(node);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->dummyChildren().size(), 1u);
    const auto& entry = read->dummyChildren()[0];
    ASSERT_NE(entry.node, nullptr);
    EXPECT_EQ(entry.node->id(), 61);
    EXPECT_EQ(entry.jointIndex, 1);
    EXPECT_EQ(entry.node->parent(), read);
    EXPECT_EQ(read->getMesh(), mesh);

    // The clone's entries move to its own children.
    auto* copy = static_cast<CKestoAnimatedMeshSceneNode*>(read->clone(world.fresh->rootNode(), nullptr, nullptr));
    ASSERT_EQ(copy->children().getSize(), 1u);
    scene::ISceneNode* clonedHand = copy->children().getFirst()->element;
    // Tells the copy that the source's child has become clonedHand. The entry that still pointed
    // to the source's node is redirected; otherwise the clone would go on moving a child of
    // another node.
    copy->afterCloneHook(entry.node, clonedHand);
    ASSERT_EQ(copy->dummyChildren().size(), 1u);
    EXPECT_EQ(copy->dummyChildren()[0].node, clonedHand);
}

} // namespace
