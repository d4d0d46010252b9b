// The rotation, fly circle, fly straight, texture and delete animators: their
// movements over time, attribute forms, clones, and what they do with times
// and lists a scene file may hold.

#include "scene/nodes/CSceneNodeAnimatorDelete.h"
#include "scene/nodes/CSceneNodeAnimatorFlyCircle.h"
#include "scene/nodes/CSceneNodeAnimatorFlyStraight.h"
#include "scene/nodes/CSceneNodeAnimatorRotation.h"
#include "scene/nodes/CSceneNodeAnimatorTexture.h"

#include "foundation/io/CAttributes.h"
#include "video/CImage.h"

#include "scene/SceneManagerTestSupport.h"
#include "support/FakeSceneManager.h"
#include "support/RecordingNullDriver.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

namespace ulx::scene::test {
namespace {

using ulx::test::CountedTexture;

// A node of no kind, held by the test.
PassNode* looseNode()
{
    // It has neither parent nor manager, so the single reference from new is the only one, and the
    // caller must release it.
    return new PassNode(nullptr, nullptr, "node", -1, nullptr);
}

// Compares each component on its own; the tolerance absorbs the rounding of float sines and
// divisions.
void expectNear(const core::vector3df& expected, const core::vector3df& actual, const f32 tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.X, actual.X, tolerance);
    EXPECT_NEAR(expected.Y, actual.Y, tolerance);
    EXPECT_NEAR(expected.Z, actual.Z, tolerance);
}

TEST(RotationAnimator, TurnsByTheRatePerTenMillisecondsSinceTheLastCall)
{
    PassNode* node = looseNode();
    auto* animator = new CSceneNodeAnimatorRotation(1000, core::vector3df(0, 9, 0));
    animator->animateNode(node, 1100);
    expectNear(core::vector3df(0, 90, 0), node->rotation());
    // Only the 50 ms since the call at 1100 count: five steps of 9 degrees add 45 to the 90
    // already there. Each call adds to the node's rotation and moves the animator's reference time
    // forward.
    animator->animateNode(node, 1150);
    expectNear(core::vector3df(0, 135, 0), node->rotation());
    // A second call with the same time has no elapsed time, so it adds nothing.
    animator->animateNode(node, 1150);
    expectNear(core::vector3df(0, 135, 0), node->rotation());
    // A null node has to be accepted; there is nothing to check but that the call returns.
    animator->animateNode(nullptr, 2000);
    animator->releaseReference();
    node->releaseReference();
}

TEST(FlyCircleAnimator, SpansTheCircleWithAxesAcrossItsDirection)
{
    PassNode* node = looseNode();
    // The speed is in radians per millisecond, so a quarter turn of pi / 2 is spread over 1000 ms.
    const f32 quarterPerSecond = std::numbers::pi_v<f32> / 2 / 1000;
    auto* animator =
        new CSceneNodeAnimatorFlyCircle(500, core::vector3df(0, 0, 0), 10, quarterPerSecond, core::vector3df(0, 1, 0));
    // At the start time the angle is zero, which for a circle around the Y axis lies at -X.
    animator->animateNode(node, 500);
    expectNear(core::vector3df(-10, 0, 0), node->position());
    // 1000 ms after the start the angle is pi / 2, which lies at +Z.
    animator->animateNode(node, 1500);
    expectNear(core::vector3df(0, 0, 10), node->position());
    animator->releaseReference();
    node->releaseReference();
}

TEST(FlyCircleAnimator, ReadingRestartsAtTimeZeroAndTurnsAZeroDirectionIntoTheYAxis)
{
    PassNode* node = looseNode();
    // Each value here differs from the one in the bag, so an attribute that was not read would
    // show in the positions below.
    auto* animator = new CSceneNodeAnimatorFlyCircle(5000, core::vector3df(1, 2, 3), 4, 0.5f, core::vector3df(1, 0, 0));
    auto* in = new io::CAttributes();
    in->appendVector3d("Center", core::vector3df(0, 0, 0));
    in->appendFloat("Radius", 10);
    in->appendFloat("Speed", std::numbers::pi_v<f32> / 2 / 1000);
    in->appendVector3d("Direction", core::vector3df(0, 0, 0));
    animator->readAttributes(in);
    // Time 0 is angle zero only because reading replaced the start time of 5000.
    animator->animateNode(node, 0);
    expectNear(core::vector3df(-10, 0, 0), node->position());
    // The zero vector has no length to normalise by. With the Y axis in its place the path is the
    // same circle as in the test before.
    animator->animateNode(node, 1000);
    expectNear(core::vector3df(0, 0, 10), node->position());

    auto* out = new io::CAttributes();
    animator->writeAttributes(out);
    // Names and order are what a saved scene contains; the start time is not among them.
    ASSERT_EQ(4u, out->count());
    EXPECT_STREQ("Center", out->nameAt(0));
    EXPECT_STREQ("Radius", out->nameAt(1));
    EXPECT_STREQ("Speed", out->nameAt(2));
    EXPECT_STREQ("Direction", out->nameAt(3));
    expectNear(core::vector3df(0, 1, 0), out->fetchVector3d("Direction"));

    // Any other direction is normalised.
    in->storeVector3d("Direction", core::vector3df(0, 0, 8));
    animator->readAttributes(in);
    // Emptied first, so the fetch below can only find the direction written after the second read.
    out->clear();
    animator->writeAttributes(out);
    expectNear(core::vector3df(0, 0, 1), out->fetchVector3d("Direction"));
    out->releaseReference();
    in->releaseReference();
    animator->releaseReference();
    node->releaseReference();
}

TEST(FlyStraightAnimator, PositionAlongTheWayOnceOrLooping)
{
    // Each row flies from X 0 to X 100 starting at time 0, so time is the elapsed time and x the
    // percentage of the way. With loop the time wraps: 1500 % 1000 = 500 gives 50. A way of no
    // time puts the node at the end at once, even at time 0 and whether it loops or not.
    const struct
    {
        const char* what;
        u32 timeForWay;
        bool loop;
        u32 time;
        f32 x;
    } rows[] = {
        {"a quarter of the way", 1000, false, 250, 25},
        {"past the end without loop", 1000, false, 1500, 100},
        {"exactly at the end", 1000, false, 1000, 100},
        {"past the end with loop", 1000, true, 1500, 50},
        {"a quarter with loop", 1000, true, 250, 25},
        // The remainder of a division by zero would be NaN.
        {"no time for the way, looping", 0, true, 500, 100},
        {"no time for the way, once", 0, false, 500, 100},
        {"no time for the way, at the start", 0, true, 0, 100},
    };
    // A fresh node and animator for each row keep a position from one row out of the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        PassNode* node = looseNode();
        auto* animator = new CSceneNodeAnimatorFlyStraight(core::vector3df(0, 0, 0), core::vector3df(100, 0, 0),
                                                           row.timeForWay, row.loop, 0);
        animator->animateNode(node, row.time);
        expectNear(core::vector3df(row.x, 0, 0), node->position());
        animator->releaseReference();
        node->releaseReference();
    }
}

TEST(FlyStraightAnimator, AttributesRoundTripAndRecalculateTheWay)
{
    auto* source = new CSceneNodeAnimatorFlyStraight(core::vector3df(0, 0, 0), core::vector3df(0, 0, 40), 400, true, 0);
    auto* bag = new io::CAttributes();
    source->writeAttributes(bag);
    ASSERT_EQ(4u, bag->count());
    EXPECT_STREQ("Start", bag->nameAt(0));
    EXPECT_STREQ("End", bag->nameAt(1));
    EXPECT_STREQ("TimeForWay", bag->nameAt(2));
    EXPECT_STREQ("Loop", bag->nameAt(3));
    EXPECT_EQ(400, bag->fetchInt("TimeForWay"));

    // Start, end, time and loop all differ from the source, so the result below depends on each of
    // them having been read.
    auto* reader = new CSceneNodeAnimatorFlyStraight(core::vector3df(5, 5, 5), core::vector3df(6, 6, 6), 7, false, 0);
    reader->readAttributes(bag);
    PassNode* node = looseNode();
    // With the loop read, 500 % 400 = 100 ms, a quarter of the way of 40, so Z is 10. The
    // direction and length must be worked out again from the new ends, since those from the
    // constructor belong to the way from 5 to 6.
    reader->animateNode(node, 500);
    expectNear(core::vector3df(0, 0, 10), node->position());
    node->releaseReference();
    reader->releaseReference();
    bag->releaseReference();
    source->releaseReference();
}

TEST(StockAnimators, ClonesKeepTheStartTime)
{
    const core::vector3df zero(0, 0, 0);
    // All three start at 300, not 0, so a clone that lost its start time would move differently:
    // at 1250 the straight flight is at 950 ms, X 95, but with a start of 0 it would have wrapped
    // to X 25.
    ISceneNodeAnimator* animators[] = {
        new CSceneNodeAnimatorRotation(300, core::vector3df(1, 2, 3)),
        new CSceneNodeAnimatorFlyCircle(300, zero, 10, 0.001f, core::vector3df(0, 1, 0)),
        new CSceneNodeAnimatorFlyStraight(zero, core::vector3df(100, 0, 0), 1000, true, 300),
    };
    for (ISceneNodeAnimator* animator : animators) {
        SCOPED_TRACE(animator->typeId());
        ISceneNodeAnimator* copy = animator->clone(nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(animator->typeId(), copy->typeId());
        PassNode* a = looseNode();
        PassNode* b = looseNode();
        animator->animateNode(a, 1250);
        copy->animateNode(b, 1250);
        expectNear(a->position(), b->position());
        expectNear(a->rotation(), b->rotation());
        // Two nodes that never moved would also be equal, so at least one of position and rotation
        // must have left zero.
        EXPECT_FALSE(a->position().equals(zero) && a->rotation().equals(zero));
        a->releaseReference();
        b->releaseReference();
        copy->releaseReference();
        animator->releaseReference();
    }
}

// Three textures with one reference each are offered through list, which holds bare pointers and
// adds no reference. That makes the counts in the tests exact: one for the test, one for each
// animator and one for each material layer or attribute bag holding the texture. The node has two
// materials, so setting all of them can be told from setting the first.
class TextureAnimatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        image = new video::CImage(video::ECF_A8R8G8B8, core::size2du(2, 2));
        for (int i = 0; i < 3; ++i) {
            textures.push_back(new CountedTexture(image, ("t" + std::to_string(i)).c_str()));
            list.append(textures.back());
        }
        node = new PassNode(nullptr, nullptr, "node", -1, nullptr);
        node->Materials.resize(2);
    }
    void TearDown() override
    {
        node->releaseReference();
        // Only the test's own reference may be left, so each test has to release its animators and
        // bags and clear the layers it set. The counts are all checked before the first texture is
        // released.
        for (video::ITexture* t : textures)
            EXPECT_EQ(1, t->getReferenceCount());
        for (video::ITexture* t : textures)
            t->releaseReference();
        image->releaseReference();
    }

    // The index of the texture in layer 0 of the first material, or -1.
    int shown() const
    {
        for (size_t i = 0; i < textures.size(); ++i)
            if (node->Materials[0].layerTexture(0) == textures[i])
                return static_cast<int>(i);
        return -1;
    }

    video::IImage* image = nullptr;
    std::vector<video::ITexture*> textures;
    core::array<video::ITexture*> list;
    PassNode* node = nullptr;
};

TEST_F(TextureAnimatorTest, IndexFromTheTimePerFrameOnceOrLooping)
{
    // With three textures of 100 ms the list ends at 300. At 350 the index would be 3: without
    // loop it stays at the last, 2, and with loop 3 % 3 gives 0. With no time per frame, looping
    // shows the first texture and playing once shows the last.
    const struct
    {
        const char* what;
        s32 timePerFrame;
        bool loop;
        u32 time;
        int index;
    } rows[] = {
        {"within the first frame", 100, false, 50, 0},
        {"third frame", 100, false, 250, 2},
        {"past the end, the last stays", 100, false, 350, 2},
        {"past the end, looping", 100, true, 350, 0},
        // A time per frame of 0 would divide by zero.
        {"no time per frame, looping", 0, true, 250, 0},
        {"no time per frame, before the end", 0, true, 0, 0},
        {"no time per frame, once, past the end", 0, false, 250, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto* animator = new CSceneNodeAnimatorTexture(list, row.timePerFrame, row.loop, 0);
        animator->animateNode(node, row.time);
        EXPECT_EQ(row.index, shown());
        animator->releaseReference();
        // Gives back the references of the materials and leaves shown() at -1, so a row cannot
        // pass on the texture of the row before.
        node->setTextureInAllMaterials(0, nullptr);
    }
}

TEST_F(TextureAnimatorTest, EachStepSetsLayerZeroOfEveryMaterialAndReleasesTheReplacedTexture)
{
    auto* animator = new CSceneNodeAnimatorTexture(list, 100, true, 0);
    // One reference is the test's, the other was taken by the animator for its list.
    EXPECT_EQ(2, textures[0]->getReferenceCount());
    animator->animateNode(node, 0);
    EXPECT_EQ(textures[0], node->Materials[0].layerTexture(0));
    EXPECT_EQ(textures[0], node->Materials[1].layerTexture(0));
    EXPECT_EQ(nullptr, node->Materials[0].layerTexture(1));
    // Besides the test and the animator, each of the two materials now holds the texture.
    EXPECT_EQ(4, textures[0]->getReferenceCount());
    animator->animateNode(node, 100);
    EXPECT_EQ(textures[1], node->Materials[0].layerTexture(0));
    EXPECT_EQ(textures[1], node->Materials[1].layerTexture(0));
    // Both materials let go of the first texture when they took the second; the animator's list
    // still holds it.
    EXPECT_EQ(2, textures[0]->getReferenceCount());
    EXPECT_EQ(4, textures[1]->getReferenceCount());
    animator->animateNode(nullptr, 200);
    animator->releaseReference();
    node->setTextureInAllMaterials(0, nullptr);
}

TEST_F(TextureAnimatorTest, SettingALayerOfFourOrMoreOrOnANodeWithoutMaterialsDoesNothing)
{
    // A material has layers 0 to 3, so 4 is out of range. The unchanged count shows that no
    // material took a reference.
    node->setTextureInAllMaterials(4, textures[0]);
    EXPECT_EQ(1, textures[0]->getReferenceCount());
    PassNode* bare = looseNode();
    bare->setTextureInAllMaterials(0, textures[0]);
    EXPECT_EQ(1, textures[0]->getReferenceCount());
    bare->releaseReference();
    // 3 is the last valid layer, the other side of the same limit.
    node->setTextureInAllMaterials(3, textures[0]);
    EXPECT_EQ(textures[0], node->Materials[1].layerTexture(3));
    node->setTextureInAllMaterials(3, nullptr);
}

TEST_F(TextureAnimatorTest, AttributesNumberTheTexturesAndAnEditorGetsOneEmptySlot)
{
    auto* animator = new CSceneNodeAnimatorTexture(list, 100, false, 0);
    auto* plain = new io::CAttributes();
    animator->writeAttributes(plain);
    // Two settings and three textures; the texture numbers start at 1, not 0.
    ASSERT_EQ(5u, plain->count());
    EXPECT_STREQ("TimePerFrame", plain->nameAt(0));
    EXPECT_STREQ("Loop", plain->nameAt(1));
    EXPECT_STREQ("Texture1", plain->nameAt(2));
    EXPECT_STREQ("Texture3", plain->nameAt(4));
    EXPECT_EQ(textures[2], plain->fetchTexture("Texture3"));

    io::SAttributeReadWriteOptions editor;
    editor.Flags = 2;
    auto* edited = new io::CAttributes();
    animator->writeAttributes(edited, &editor);
    // With these options one more numbered slot follows the last texture and holds null: 2 + 3 + 1
    // = 6.
    ASSERT_EQ(6u, edited->count());
    EXPECT_STREQ("Texture4", edited->nameAt(5));
    EXPECT_EQ(nullptr, edited->fetchTexture("Texture4"));

    // Read back, the empty slot adds nothing.
    auto* reader = new CSceneNodeAnimatorTexture(core::array<video::ITexture*>(), 7, true, 0);
    reader->readAttributes(edited);
    auto* again = new io::CAttributes();
    reader->writeAttributes(again);
    // Five again, not six: the null in Texture4 was not taken into the list.
    EXPECT_EQ(5u, again->count());
    EXPECT_EQ(100, again->fetchInt("TimePerFrame"));
    EXPECT_FALSE(again->fetchBool("Loop"));
    // 350 is past the end at 300 and Loop was read as false, so the last texture stays.
    reader->animateNode(node, 350);
    EXPECT_EQ(2, shown());

    again->releaseReference();
    reader->releaseReference();
    edited->releaseReference();
    plain->releaseReference();
    animator->releaseReference();
    node->setTextureInAllMaterials(0, nullptr);
}

TEST_F(TextureAnimatorTest, ReadingStopsAtTheFirstMissingNumberAndSkipsEmptySlots)
{
    auto* bag = new io::CAttributes();
    bag->appendInt("TimePerFrame", 100);
    bag->appendBool("Loop", true);
    bag->appendTexture("Texture1", textures[0]);
    bag->appendTexture("Texture2", nullptr);
    bag->appendTexture("Texture3", textures[2]);
    // Texture4 is left out on purpose: reading counts upwards and ends there, so Texture5 is not
    // reached, while the null in Texture2 is only passed over.
    bag->appendTexture("Texture5", textures[1]);
    // It begins with all three textures, which reading has to release and replace, not extend.
    auto* animator = new CSceneNodeAnimatorTexture(list, 10, false, 0);
    animator->readAttributes(bag);
    // Each texture is held once by the animator again, once by the bag.
    EXPECT_EQ(3, textures[0]->getReferenceCount());
    // The test and the bag hold it. The animator gave up its reference from the old list and took
    // no new one.
    EXPECT_EQ(2, textures[1]->getReferenceCount());
    auto* out = new io::CAttributes();
    animator->writeAttributes(out);
    ASSERT_EQ(4u, out->count());
    EXPECT_EQ(textures[0], out->fetchTexture("Texture1"));
    // Written again, the textures are numbered without the gap, so what was Texture3 is now
    // Texture2.
    EXPECT_EQ(textures[2], out->fetchTexture("Texture2"));
    // Two textures of 100 ms, looping.
    animator->animateNode(node, 250);
    // 250 / 100 is step 2, and 2 % 2 wraps to the first texture.
    EXPECT_EQ(0, shown());
    out->releaseReference();
    animator->releaseReference();
    bag->releaseReference();
    node->setTextureInAllMaterials(0, nullptr);
}

TEST_F(TextureAnimatorTest, CloneReferencesTheTexturesAgainAndKeepsTheStartTime)
{
    auto* animator = new CSceneNodeAnimatorTexture(list, 100, false, 1000);
    ISceneNodeAnimator* copy = animator->clone(nullptr, nullptr, nullptr);
    // The test, the original and the copy each hold one, so the copy outlives the original with
    // its textures intact.
    EXPECT_EQ(3, textures[1]->getReferenceCount());
    animator->releaseReference();
    EXPECT_EQ(2, textures[1]->getReferenceCount());
    // 150 ms after the start is the second texture. Had the copy started at 0, the list would have
    // ended and the third would stay.
    copy->animateNode(node, 1150);
    EXPECT_EQ(1, shown());
    copy->releaseReference();
    node->setTextureInAllMaterials(0, nullptr);
}

// Records the requests and deletes nothing, so a test can pass the same node again after it was
// queued. The entries hold bare pointers without a reference.
class DeletionRecorder : public FakeSceneManager
{
public:
    void queueNodeDeletion(ISceneNode* node, u32 delayMs) override { Queued.push_back({node, delayMs}); }
    std::vector<std::pair<ISceneNode*, u32>> Queued;
};

TEST(DeleteAnimator, QueuesTheNodeAtEveryCallAfterTheDeleteTimeUnlessInAnEditor)
{
    auto* manager = new DeletionRecorder();
    PassNode* node = looseNode();
    // The 5000 is a point in time here, not a delay; createDeleteAnimator is what adds the current
    // time to a delay.
    auto* animator = new CSceneNodeAnimatorDelete(manager, 5000);
    // The time has to be later than the delete time, so exactly 5000 queues nothing.
    animator->animateNode(node, 5000);
    EXPECT_TRUE(manager->Queued.empty());
    animator->animateNode(node, 5001);
    // The animator does not remember that it has queued the node; each later call queues it once
    // more, with a delay of 0.
    animator->animateNode(node, 9000);
    ASSERT_EQ(2u, manager->Queued.size());
    EXPECT_EQ(node, manager->Queued[0].first);
    EXPECT_EQ(0u, manager->Queued[0].second);
    animator->animateNode(nullptr, 9000);
    EXPECT_EQ(2u, manager->Queued.size());

    // Although null is passed for the manager, the copy queues into the same recorder, and it
    // keeps the delete time as well.
    ISceneNodeAnimator* copy = animator->clone(nullptr, nullptr, nullptr);
    copy->animateNode(node, 5000);
    EXPECT_EQ(2u, manager->Queued.size());
    copy->animateNode(node, 5001);
    EXPECT_EQ(3u, manager->Queued.size());

    // Both animators exist already and stop queueing, so the parameter is looked up at the call,
    // not when an animator is made.
    manager->parameters()->appendBool("ULX_Editor", true);
    animator->animateNode(node, 9001);
    copy->animateNode(node, 9001);
    EXPECT_EQ(3u, manager->Queued.size());

    auto* bag = new io::CAttributes();
    animator->writeAttributes(bag);
    // The delete time is not written, so it does not survive saving and loading.
    EXPECT_EQ(0u, bag->count());
    bag->releaseReference();
    copy->releaseReference();
    animator->releaseReference();
    node->releaseReference();
    manager->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
