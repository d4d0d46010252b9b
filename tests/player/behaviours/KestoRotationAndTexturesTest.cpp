// The rotation behaviour in its constant and timed forms, and the texture
// animation: its index rule, which material it changes, its attributes,
// blocks (golden bytes, every cut, a texture count beyond the block) and
// restart.

#include "tests/player/behaviours/BehaviourTestKinds.h"

#include "foundation/io/CAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/behaviours/CKestoAnimatorAnimateTextures.h"
#include "player/behaviours/CKestoAnimatorRotation.h"
#include "player/behaviours/KestoAnimatorFactory.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/Held.h"
#include "tests/support/RecordingLogger.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ulx;
using namespace ulx::test;
using scene::CKestoAnimatorAnimateTextures;
using scene::CKestoAnimatorRotation;
using core::vector3df;

namespace {

// A node with `count` materials.
class MaterialNode : public scene::FakeSceneNode
{
public:
    // The id passed on is -1. Each appended material starts without a texture, which lets the
    // tests take a null layer 0 as "untouched".
    MaterialNode(scene::ISceneNode* parent, scene::ISceneManager* manager, u32 count)
        : FakeSceneNode(parent, manager, -1)
    {
        for (u32 i = 0; i < count; ++i)
            Materials.append(video::SMaterial());
    }
    u32 materialCount() const override { return Materials.size(); }
    // An index past the end gives null instead of a reference outside the array, so an animation
    // can be pointed at a material the node lacks.
    video::SMaterial* material(u32 i) override { return i < Materials.size() ? &Materials[i] : nullptr; }
    core::array<video::SMaterial> Materials;
};

class RotationAndTextures : public ::testing::Test
{
protected:
    // The initialisers run in the order the members are declared, so device must stay declared
    // before manager, which is fetched from it.
    RotationAndTextures() : device(new BehaviourTestDevice()), manager(device->sceneManager())
    {
        // The root node keeps the new node alive. Once the creating reference is dropped, node is
        // a borrowed pointer that lasts as long as its place in the tree.
        node = new scene::FakeSceneNode(manager->rootNode(), manager, -1);
        node->releaseReference();
    }
    // The one owned object here is the device. The manager and node pointers must not be used
    // after this release.
    ~RotationAndTextures() override { device->releaseReference(); }

    // Different names give the tests distinct textures to compare by pointer. The caller does not
    // release the result.
    video::ITexture* texture(const char* name)
    {
        return device->videoDriver()->addBlankTexture(core::size2du(4, 4), name, video::ECF_A8R8G8B8);
    }

    BehaviourTestDevice* device;
    scene::ISceneManager* manager;
    scene::FakeSceneNode* node;
};

void expectNear(const vector3df& a, const vector3df& b, f32 tolerance = 1e-3f)
{
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
}

// The rate counts degrees per 10 ms: 0.3 over 16 ms is 0.3 * 1.6 = 0.48 degrees, and over a full
// second 0.3 * 100 = 30.
TEST_F(RotationAndTextures, AConstantRotationTurnsThirtyDegreesPerSecondInStepsOfTheFrameTime)
{
    Held<scene::ISceneNodeAnimator> made(scene::createKestoAnimator(100, manager, nullptr, nullptr));
    auto* rotation = dynamic_cast<CKestoAnimatorRotation*>(made.get());
    ASSERT_NE(rotation, nullptr);
    expectNear(rotation->rotation(), vector3df(0.3f, 0, 0));
    // The animator counts from the virtual time at which it was made, so the first step is
    // measured against this value.
    const u32 start = os::virtualTimeMs();
    rotation->animateNode(node, start + 16);
    expectNear(node->rotation(), vector3df(0.48f, 0, 0));
    // The same time again is a step of 0 ms and must add nothing. The next call then adds the
    // remaining 984 ms, which is 29.52 degrees, and lands on 30.
    rotation->animateNode(node, start + 16);
    expectNear(node->rotation(), vector3df(0.48f, 0, 0));
    rotation->animateNode(node, start + 1000);
    expectNear(node->rotation(), vector3df(30, 0, 0));
    // A clone keeps the time and the rate.
    Held<scene::ISceneNodeAnimator> copy(rotation->clone(node, manager, nullptr));
    // The clone carries on from start + 1000 and adds 30 degrees. Had it counted from start, 2000
    // ms would have added 60 and given 90.
    copy->animateNode(node, start + 2000);
    expectNear(node->rotation(), vector3df(60, 0, 0));
    // Nothing is checked after this call; it has to return without touching the missing node.
    rotation->animateNode(nullptr, start + 3000);
}

TEST_F(RotationAndTextures, ATimedTurnIsHalfwayAtHalfItsTimeAndThenGone)
{
    node->setRotationRaw(vector3df(0, 0, 0));
    auto* turn = new CKestoAnimatorRotation(1000, vector3df(0, 0, 0));
    // The first three angles are the end rotation, the next three the beginning, and the last
    // argument is the end time. The start time 1000 comes from the constructor.
    turn->startTimedRotation(0, 90, 0, 0, 0, 0, 2000);
    node->addAnimator(turn);
    // The node holds the only reference: removing itself frees it.
    turn->releaseReference();
    // The fraction is (1500 - 1000) / (2000 - 1000) = 0.5, so Y stands at 45.
    turn->animateNode(node, 1500);
    expectNear(node->rotation(), vector3df(0, 45, 0));
    turn->animateNode(node, 2000);
    // At the end time itself the angle is still an interpolated one, hence the wider tolerance,
    // and the animator is still attached. One millisecond later it sets the exact end and removes
    // itself.
    expectNear(node->rotation(), vector3df(0, 90, 0), 2e-2f);
    EXPECT_EQ(node->animators().getSize(), 1u);
    // This call frees the animator, so turn is dangling from here on and the checks below look at
    // the node alone.
    turn->animateNode(node, 2001);
    EXPECT_EQ(node->rotation(), vector3df(0, 90, 0)) << "exactly the end rotation";
    EXPECT_EQ(node->animators().getSize(), 0u);

    // A turn about two axes follows the great arc, not the angles.
    auto* diagonal = new CKestoAnimatorRotation(0, vector3df());
    diagonal->startTimedRotation(90, 0, 90, 0, 0, 0, 100);
    diagonal->animateNode(node, 50);
    // q0 stays at its default, the identity, which stands for the begin rotation of 0, 0, 0.
    core::quaternion expected, q0, q1;
    q1.setFromEulerRadians(f32(M_PI / 2), 0, f32(M_PI / 2));
    expected.slerp(q0, q1, 0.5f);
    expected.normalize();
    const vector3df r = node->rotation() * f32(M_PI / 180);
    core::quaternion got;
    got.setFromEulerRadians(r.X, r.Y, r.Z);
    // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1.
    // Comparing Euler angles directly would be less reliable, as different angles can mean the
    // same turn.
    EXPECT_NEAR(std::fabs(got.dot(expected)), 1.0f, 1e-5f);
    // Equal start and end times do nothing.
    auto* still = new CKestoAnimatorRotation(70, vector3df());
    // Start and end are both 70, so the duration is zero and no fraction can be formed. The node
    // must keep 5, 5, 5 even long after that time.
    still->startTimedRotation(1, 2, 3, 0, 0, 0, 70);
    node->setRotationRaw(vector3df(5, 5, 5));
    still->animateNode(node, 5000);
    EXPECT_EQ(node->rotation(), vector3df(5, 5, 5));
    // Neither animator was added to the node, so the test still holds the creating references and
    // has to drop them itself.
    diagonal->releaseReference();
    still->releaseReference();
}

TEST_F(RotationAndTextures, TheRotationBlockAndAttributesHoldTheRate)
{
    CKestoAnimatorRotation rotation(0, vector3df(1, -2, 0.5f));
    const std::vector<u8> record = behaviourRecordBytes(&rotation);
    // Chunk id 25 in two bytes, then the length 16, which counts the four bytes of type 100 and
    // three floats. The floats are little-endian: 1 is 0x3f800000, -2 is 0xc0000000 and 0.5 is
    // 0x3f000000.
    const std::vector<u8> expected{25, 0, 16, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0xc0, 0, 0, 0, 0x3f};
    EXPECT_EQ(record, expected);
    scene::ISceneNodeAnimator* read = readBehaviourRecord(record, node, manager, device);
    ASSERT_NE(dynamic_cast<CKestoAnimatorRotation*>(read), nullptr);
    EXPECT_EQ(static_cast<CKestoAnimatorRotation*>(read)->rotation(), vector3df(1, -2, 0.5f));
    Held<io::CAttributes> out(new io::CAttributes());
    rotation.writeAttributes(out.get());
    ASSERT_EQ(out->count(), 1u);
    EXPECT_EQ(out->fetchVector3d("Rotation"), vector3df(1, -2, 0.5f));
}

struct TextureWorld : RotationAndTextures
{
    // The target gets three materials so that a change to one can be told from a change to all.
    TextureWorld()
    {
        a = texture("a");
        b = texture("b");
        c = texture("c");
        target = new MaterialNode(manager->rootNode(), manager, 3);
        target->releaseReference();
    }
    // The texture in layer 0 of material i.
    video::ITexture* shown(u32 i = 0) { return target->Materials[i].layerTexture(0); }
    // The list order a, b, c fixes the indices 0, 1, 2 that the tests expect. The returned pointer
    // is borrowed from Made.
    CKestoAnimatorAnimateTextures* animation(bool loop, s32 perFrame)
    {
        auto* made = new CKestoAnimatorAnimateTextures(manager);
        made->addTexture(a);
        made->addTexture(b);
        made->addTexture(c);
        made->setLoop(loop);
        made->setTimePerFrame(perFrame);
        // Held takes over the creating reference.
        Made.emplace_back(made);
        return made;
    }
    video::ITexture* a;
    video::ITexture* b;
    video::ITexture* c;
    MaterialNode* target;
    // Members of this struct are destroyed before the base destructor releases the device, so the
    // animations go while the manager and the driver still exist.
    std::vector<Held<CKestoAnimatorAnimateTextures>> Made;
};

TEST_F(TextureWorld, TheIndexFollowsTheTimePerFrameOnceOrLooping)
{
    struct Case
    {
        bool loop;
        s32 perFrame;
        u32 at;
        int shows; // 0 a, 1 b, 2 c
    };
    // The index is elapsed time divided by time per frame. Looping wraps it: 650 / 200 = 3, which
    // becomes 0. Without looping it stops at the last entry, so 600 gives 2. With a time per frame
    // of zero or less there is no division: looping shows the first texture, and the one zero case
    // without looping shows the last.
    for (const Case& k : {Case{true, 200, 0, 0}, Case{true, 200, 199, 0}, Case{true, 200, 200, 1},
                          Case{true, 200, 450, 2}, Case{true, 200, 650, 0}, Case{false, 200, 450, 2},
                          Case{false, 200, 600, 2}, Case{false, 200, 650, 2}, Case{false, 200, 100000, 2},
                          Case{true, 0, 450, 0}, Case{true, -5, 999, 0}, Case{false, 0, 450, 2}}) {
        SCOPED_TRACE(testing::Message() << k.loop << " " << k.perFrame << " " << k.at);
        CKestoAnimatorAnimateTextures* anim = animation(k.loop, k.perFrame);
        // restart() takes its start from the virtual clock, so the clock has to be set first for
        // the elapsed time to equal k.at.
        os::setVirtualTime(10000);
        anim->restart();
        EXPECT_EQ(anim->startTime(), 10000u);
        anim->animateNode(target, 10000 + k.at);
        video::ITexture* const expected[] = {a, b, c};
        EXPECT_EQ(shown(0), expected[k.shows]);
    }
}

TEST_F(TextureWorld, OneMaterialByIndexOrAll)
{
    CKestoAnimatorAnimateTextures* anim = animation(true, 200);
    anim->restart();
    const u32 now = anim->startTime();
    // The node has materials 0 to 2, so 3 is the first index past the end. Such indices change
    // nothing rather than being clamped to a valid material.
    for (s32 index : {3, 5, -1}) {
        anim->setMaterialIndex(index);
        anim->animateNode(target, now + 250);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(shown(i), nullptr) << index;
    }
    anim->setMaterialIndex(2);
    anim->animateNode(target, now + 250);
    EXPECT_EQ(shown(2), b);
    EXPECT_EQ(shown(0), nullptr);
    // With these three values the material index, still 2, no longer limits the change. 450 / 200
    // = 2 selects c for the whole node.
    for (s32 which : {0, 7, -1}) {
        anim->setWhichMaterial(which);
        anim->animateNode(target, now + 450);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(shown(i), c) << which;
        // Going back to elapsed time 0 puts a into the layers, so the next round has to write c
        // anew to pass.
        anim->animateNode(target, now);
    }
    // A null entry clears the layer while it is shown.
    auto* withGap = new CKestoAnimatorAnimateTextures(manager);
    // With a single entry the index is 0 at whatever time. The layers hold a from the loop above,
    // so a null there is a real change.
    withGap->addTexture(nullptr);
    withGap->setWhichMaterial(0);
    withGap->animateNode(target, 5);
    EXPECT_EQ(shown(1), nullptr);
    withGap->releaseReference();
}

TEST_F(TextureWorld, AttributesListTheTexturesAndAnEmptySlotAndReadOnlyTextures)
{
    CKestoAnimatorAnimateTextures* anim = animation(false, 120);
    Held<io::CAttributes> out(new io::CAttributes());
    anim->writeAttributes(out.get());
    // Seven entries: time per frame, which material, material index, the three textures and a
    // closing empty texture slot.
    ASSERT_EQ(out->count(), 7u);
    EXPECT_STREQ(out->nameAt(0), "TimePerFrame");
    EXPECT_STREQ(out->fetchEnum("Change which material"), "Change material with index");
    EXPECT_STREQ(out->nameAt(2), "Material Index to change");
    EXPECT_EQ(out->fetchTextureAt(3), a);
    EXPECT_EQ(out->fetchTextureAt(5), c);
    EXPECT_STREQ(out->nameAt(6), "Texture");
    EXPECT_EQ(out->fetchTextureAt(6), nullptr);
    // Once the index has no effect it is left out of the attributes, so a reader must not rely on
    // its presence.
    anim->setWhichMaterial(0);
    out->clear();
    anim->writeAttributes(out.get());
    EXPECT_FALSE(out->contains("Material Index to change"));

    Held<io::CAttributes> in(new io::CAttributes());
    in->appendInt("TimePerFrame", 0);
    // A name that matches no choice is stored as -1, as checked below.
    in->appendEnum("Change which material", "neither", nullptr);
    in->appendTexture("Texture", b);
    // An unrelated entry between the textures must not end the list. The null texture is skipped,
    // so b and a replace the former three in the order they appear.
    in->appendInt("Other", 4);
    in->appendTexture("Texture", a);
    in->appendTexture("Texture", nullptr);
    anim->setMaterialIndex(9);
    anim->readAttributes(in.get());
    EXPECT_EQ(anim->textures().size(), 2u);
    EXPECT_EQ(anim->textures()[0], b);
    EXPECT_EQ(anim->textures()[1], a);
    EXPECT_EQ(anim->whichMaterial(), -1);
    EXPECT_EQ(anim->materialIndex(), 9) << "read only when present";
    EXPECT_EQ(anim->timePerFrame(), 0);
    EXPECT_FALSE(anim->loop()) << "not an attribute";
}

TEST_F(TextureWorld, TheBlockAndACountBeyondItsEnd)
{
    auto* anim = new CKestoAnimatorAnimateTextures(manager);
    anim->setWhichMaterial(0);
    anim->setTimePerFrame(-3);
    anim->setMaterialIndex(2);
    anim->setLoop(false);
    Held<CKestoAnimatorAnimateTextures> held(anim);
    const std::vector<u8> record = behaviourRecordBytes(anim);
    // Length 21 is the type 109, three ints, the loop byte and the texture count. -3 is stored as
    // fd ff ff ff, and the last four bytes, at offsets 23 to 26, are the count of 0.
    const std::vector<u8> expected{25, 0, 21, 0, 0, 0, 109, 0, 0, 0, 0, 0, 0, 0, 0xfd, 0xff, 0xff, 0xff,
                                   2,  0, 0,  0, 0, 0, 0, 0, 0};
    EXPECT_EQ(record, expected);
    auto* read = dynamic_cast<CKestoAnimatorAnimateTextures*>(readBehaviourRecord(record, node, manager, device));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->timePerFrame(), -3) << "stored as read";
    EXPECT_FALSE(read->loop());
    EXPECT_EQ(read->materialIndex(), 2);

    // Counts the bytes left cannot hold: nothing is read, an error is logged.
    for (s32 count : {1, 1000, 0x3fffffff, 0x7fffffff, -1}) {
        SCOPED_TRACE(count);
        std::vector<u8> bad = expected;
        for (int i = 0; i < 4; ++i)
            bad[23 + i] = static_cast<u8>(static_cast<u32>(count) >> (8 * i));
        // A fresh logger per count makes sure that the message found below belongs to this read.
        RecordingLogger log;
        auto* got = dynamic_cast<CKestoAnimatorAnimateTextures*>(readBehaviourRecord(bad, node, manager, device));
        // A bad count does not reject the record: the animator is still made, just without
        // textures.
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(got->textures().empty());
        bool logged = false;
        for (const std::string& line : log.lines)
            logged = logged || line.find("more textures") != std::string::npos;
        EXPECT_TRUE(logged);
    }
    // Every cut reads what it holds.
    for (size_t cut = 6; cut <= record.size(); ++cut) {
        std::vector<u8> part(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
        // The length is patched to the bytes that remain, or it would claim data beyond the
        // buffer. The largest value is 21, so the low byte is enough. There is no result to check;
        // the read must simply stay within its data.
        part[2] = static_cast<u8>(cut - 6);
        readBehaviourRecord(part, node, manager, device);
    }
}

} // namespace
