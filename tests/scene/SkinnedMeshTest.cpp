// Skinned meshes: key interpolation, finalize's key clean-up, weights and
// their normalisation, skinning against a hand calculation, blending,
// animation ranges, taking animation from another mesh, copying and driver
// skinning.

#include "MeshTestHelpers.h"
#include "SkinnedMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ulx::scene {
namespace {

using test::addWeightTo;
using test::halfTurn;
using test::makeTwoJointMesh;
using test::vertexPosition;

// The mesh is released when the holder goes.
struct Mesh
{
    // The holder adopts the reference its creator already owns and takes none of its own, so it
    // wraps a fresh mesh directly, as in Mesh m(new CSkinnedMesh), and the destructor's single
    // release balances that creation.
    explicit Mesh(CSkinnedMesh* m) : mesh(m) {}
    ~Mesh() { mesh->releaseReference(); }
    CSkinnedMesh* operator->() const { return mesh; }
    CSkinnedMesh* mesh;
};

// The name must belong to a joint of the mesh: jointIndex answers -1 for an unknown name, which
// the cast turns into 4294967295, far past the joints.
ISkinnedMesh::SJoint* joint(CSkinnedMesh* mesh, const char* name)
{
    return mesh->allJoints()[static_cast<u32>(mesh->jointIndex(name))];
}

// Key cleaning as written out plainly, one key at a time: the middle of
// three equal values goes, then every key not after the one before it.
template <class Key, class Same>
std::vector<Key> cleanedOneAtATime(std::vector<Key> keys, const Same& same)
{
    // After a removal i stays put, so the key that is kept is compared with its new neighbours:
    // five equal keys shrink to the first and the last. Writing the bound as i + 2 < size keeps
    // lists of fewer than three keys out without an unsigned underflow.
    for (size_t i = 0; i + 2 < keys.size();) {
        if (same(keys[i], keys[i + 1]) && same(keys[i + 1], keys[i + 2]))
            keys.erase(keys.begin() + static_cast<long>(i) + 1);
        else
            ++i;
    }
    // Each key is measured against the last one kept, not against its original neighbour: frames
    // 0, 3, 3, 2, 7 become 0, 3, 7. A comparison with NaN is false, so a NaN frame stays, and so
    // does whatever follows it.
    for (size_t i = 0; i + 1 < keys.size();) {
        if (keys[i + 1].frame <= keys[i].frame)
            keys.erase(keys.begin() + static_cast<long>(i) + 1);
        else
            ++i;
    }
    return keys;
}

TEST(SkinnedMeshTest, BuiltMeshAnswersItsJointsAndType)
{
    Mesh m(makeTwoJointMesh());
    EXPECT_EQ(EAMT_SKINNED, m->meshType());
    EXPECT_FALSE(m->isStatic());
    EXPECT_EQ(10u, m->frameCount());
    EXPECT_EQ(2u, m->jointCount());
    EXPECT_STREQ("B", m->jointName(1));
    EXPECT_EQ(nullptr, m->jointName(2));
    EXPECT_EQ(1, m->jointIndex("B"));
    EXPECT_EQ(-1, m->jointIndex("b"));
    EXPECT_EQ(-1, m->jointIndex(nullptr));
    ASSERT_EQ(1u, m->rootJoints().size());
    EXPECT_STREQ("A", m->rootJoints()[0]->Name.c_str());
    // The fixture has a single buffer, so index 1 is the first one past the end and has to answer
    // null, as do the calls below that name no joint.
    EXPECT_EQ(nullptr, m->meshBuffer(1));
    EXPECT_EQ(nullptr, m->addWeight(nullptr));
    EXPECT_EQ(nullptr, m->addRotationKey(nullptr));
    // finalize took the bind pose and inverted the global bind matrix.
    const ISkinnedMesh::SJoint* b = joint(m.mesh, "B");
    // B sits one unit along X from the origin in the bind pose, so its inverse moves by -1.
    // StaticPos is the bind position of the weighted vertex in mesh space, (2, 0, 0), not relative
    // to the joint.
    EXPECT_TRUE(b->GlobalMatrix.translation().equals(core::vector3df(1, 0, 0)));
    EXPECT_TRUE(b->GlobalInversedMatrix.translation().equals(core::vector3df(-1, 0, 0)));
    EXPECT_TRUE(b->Weights[0].StaticPos.equals(core::vector3df(2, 0, 0)));
    // The box spans the bind pose: v0 to v2 all lie at (2, 0, 0) and v3 at (0, 3, 0), which
    // together give the corners (0, 0, 0) and (2, 3, 0).
    EXPECT_TRUE(m->boundingBox().Minimum.equals(core::vector3df(0, 0, 0)));
    EXPECT_TRUE(m->boundingBox().Maximum.equals(core::vector3df(2, 3, 0)));
}

TEST(SkinnedMeshTest, KeysInterpolateLinearlyOrStepToTheNextKey)
{
    struct Case
    {
        s32 mode;
        f32 frame;
        core::vector3df position, scale;
        // The turn is that of joint A, while position and scale above belong to joint B, so one
        // case covers the three kinds of key.
        f32 turnedDegrees;
    };
    // The keys lie at frames 0 and 10: B moves from x 1 to 3 and scales from 1 to 2 while A turns
    // by 90 degrees. At 2.5 the linear mode has gone a quarter of the way, 1 + 0.25 * 2 = 1.5. The
    // constant mode already shows the key ahead, and only a frame exactly on a key shows that
    // key's own value.
    for (const Case& c : {Case{EIM_LINEAR, 2.5f, {1.5f, 0, 0}, {1.25f, 1.25f, 1.25f}, 22.5f},
                          Case{EIM_LINEAR, 5.0f, {2, 0, 0}, {1.5f, 1.5f, 1.5f}, 45.0f},
                          Case{EIM_LINEAR, 0.0f, {1, 0, 0}, {1, 1, 1}, 0.0f},
                          Case{EIM_CONSTANT, 2.5f, {3, 0, 0}, {2, 2, 2}, 90.0f},
                          Case{EIM_CONSTANT, 10.0f, {3, 0, 0}, {2, 2, 2}, 90.0f},
                          Case{EIM_CONSTANT, 0.0f, {1, 0, 0}, {1, 1, 1}, 0.0f}}) {
        Mesh m(makeTwoJointMesh());
        m->setInterpolationMode(c.mode);
        m->animateMesh(c.frame, 1.0f);
        const ISkinnedMesh::SJoint* a = joint(m.mesh, "A");
        const ISkinnedMesh::SJoint* b = joint(m.mesh, "B");
        const std::string what = "mode " + std::to_string(c.mode) + " frame " + std::to_string(c.frame);
        EXPECT_TRUE(b->Animatedposition.equals(c.position, 1e-5f)) << what;
        EXPECT_TRUE(b->Animatedscale.equals(c.scale, 1e-5f)) << what;
        // A quaternion stores the sine and cosine of half the angle, so a turn of 22.5 degrees is
        // checked with 11.25 degrees.
        const f32 half = static_cast<f32>(c.turnedDegrees * core::degreesToRadians / 2);
        EXPECT_TRUE(a->Animatedrotation.equals(core::quaternion(0, 0, std::sin(half), std::cos(half)), 1e-5f)) << what;
    }

    // Past the last key nothing changes.
    Mesh m(makeTwoJointMesh());
    m->animateMesh(5.0f, 1.0f);
    // Frame 11 has no key ahead of it, so the pose of frame 5 stays, x = 2. It is not clamped to
    // the last key, which would give x = 3.
    m->animateMesh(11.0f, 1.0f);
    EXPECT_TRUE(joint(m.mesh, "B")->Animatedposition.equals(core::vector3df(2, 0, 0), 1e-5f));
}

TEST(SkinnedMeshTest, KeySearchFollowsTheHintsBothWays)
{
    Mesh m(makeTwoJointMesh());
    ISkinnedMesh::SJoint* b = joint(m.mesh, "B");
    // The frames jump forwards and backwards, so a hint left by one search has to serve or be
    // corrected in the next. The expected x grows by 2 / 10 per frame: frame 9.5 gives 1 + 9.5 *
    // 0.2 = 2.9.
    for (f32 frame : {1.0f, 2.0f, 9.5f, 0.5f, 7.0f, 3.0f}) {
        m->animateMesh(frame, 1.0f);
        EXPECT_TRUE(b->Animatedposition.equals(core::vector3df(1 + frame * 0.2f, 0, 0), 1e-5f)) << frame;
        // With keys only at 0 and 10, each of these frames lies between key 0 and key 1, and the
        // hint names the upper one.
        EXPECT_EQ(1, b->positionHint);
    }
}

TEST(SkinnedMeshTest, SkinnedVerticesSitWhereTheHandCalculationPutsThem)
{
    Mesh m(makeTwoJointMesh());
    // The mesh is skinned in place and returns itself, so the positions read below are those of
    // its own buffers and the bind pose has to be kept elsewhere.
    EXPECT_EQ(m.mesh, m->meshForFrame(10));
    // A's matrix from (0, 0, s, s) maps (x, y) to (y, -x): v0 (2, 0, 0) on
    // A goes to (0, -2, 0). B at frame 10 is A x move(3) x scale(2), its
    // bind inverse move(-1): v1 (2, 0, 0) -> (1, 0, 0) -> (2, 0, 0) ->
    // (5, 0, 0) -> (0, -5, 0). v2 is 1/4 of A's and 3/4 of B's result.
    struct Expect
    {
        u32 vertex;
        core::vector3df position;
    };
    // For v2 the mix is 0.25 * -2 + 0.75 * -5 = -4.25. v3 hangs on A alone and goes from (0, 3, 0)
    // to (3, 0, 0) by the same (y, -x) rule.
    for (const Expect& e : {Expect{0, {0, -2, 0}}, Expect{1, {0, -5, 0}}, Expect{2, {0, -4.25f, 0}},
                            Expect{3, {3, 0, 0}}})
        EXPECT_TRUE(vertexPosition(m.mesh, e.vertex).equals(e.position, 1e-5f))
            << e.vertex << ": " << vertexPosition(m.mesh, e.vertex).X << " " << vertexPosition(m.mesh, e.vertex).Y;
    // Normals turn with the rotation part and are not normalised.
    EXPECT_TRUE(m->meshBuffers()[0]->vertex(0)->normal.equals(core::vector3df(0, -1, 0), 1e-5f));
    // B's matrix carries its scale of 2 into the normal: (1, 0, 0) becomes (2, 0, 0) and is then
    // turned to (0, -2, 0). Code that needs unit normals must normalise them itself.
    EXPECT_TRUE(m->meshBuffers()[0]->vertex(1)->normal.equals(core::vector3df(0, -2, 0), 1e-5f));
    // The box follows the skinned vertices: v1 at (0, -5, 0) sets the lower corner and v3 at (3,
    // 0, 0) the upper one.
    EXPECT_TRUE(m->boundingBox().Minimum.equals(core::vector3df(0, -5, 0), 1e-5f));
    EXPECT_TRUE(m->boundingBox().Maximum.equals(core::vector3df(3, 0, 0), 1e-5f));
    // Taken after the first skinning, this is the base for counting: going to frame 0 must raise
    // the change number by exactly one, and frame -1 must leave it alone.
    const u32 changes = m->meshBuffers()[0]->vertexChangeId();

    m->meshForFrame(0);
    for (u32 v : {0u, 1u, 2u})
        EXPECT_TRUE(vertexPosition(m.mesh, v).equals(core::vector3df(2, 0, 0), 1e-5f)) << v;
    EXPECT_EQ(changes + 1, m->meshBuffers()[0]->vertexChangeId());

    // Frame -1 changes nothing; normals stay put when they are not skinned.
    m->meshForFrame(-1);
    EXPECT_EQ(changes + 1, m->meshBuffers()[0]->vertexChangeId());
    m->setNormalsSkinned(false);
    // The normal was last written at frame 0, where it equals its bind value (1, 0, 0). With
    // normals switched off, the move to frame 10 changes the position only, so that older normal
    // is still there.
    m->meshForFrame(10);
    EXPECT_TRUE(vertexPosition(m.mesh, 0).equals(core::vector3df(0, -2, 0), 1e-5f));
    EXPECT_TRUE(m->meshBuffers()[0]->vertex(0)->normal.equals(core::vector3df(1, 0, 0), 1e-5f));
}

TEST(SkinnedMeshTest, WeightsAreNormalisedPerVertexAndZeroWeightsGo)
{
    Mesh m(makeTwoJointMesh());
    const ISkinnedMesh::SJoint* a = joint(m.mesh, "A");
    const ISkinnedMesh::SJoint* b = joint(m.mesh, "B");
    // A keeps its weights for v0, v2 and v3, and B those for v1 and v2. The two shares of v2 add
    // up to 1, and a vertex with a single weight gets the full strength.
    ASSERT_EQ(3u, a->Weights.size());
    ASSERT_EQ(2u, b->Weights.size());  // the weight of 0 on v3 is gone
    EXPECT_FLOAT_EQ(0.25f, a->Weights[1].strength);
    EXPECT_FLOAT_EQ(0.75f, b->Weights[1].strength);
    EXPECT_FLOAT_EQ(1.0f, a->Weights[0].strength);
    // Moved links a weight to the flag of its vertex. A null link marks a weight that was not
    // prepared, which skinning leaves out, so after finalize these must all be set.
    for (const ISkinnedMesh::SJoint* j : {a, b})
        for (const ISkinnedMesh::SWeight& w : j->Weights)
            EXPECT_NE(nullptr, w.Moved);
}

TEST(SkinnedMeshTest, FinalizePadsTheEndsAndDropsRedundantAndUnorderedKeys)
{
    struct Key
    {
        f32 frame;
        f32 value;
    };
    struct Case
    {
        const char* what;
        std::vector<Key> keys;
        std::vector<Key> expected;  // with the frame count 20 of a second joint
    };
    // Padding copies the first value to frame 0 and the last to frame 20, unless a key is there
    // already. In "redundant" the middle 4.0000005 lies within the tolerance of both neighbours
    // and goes. In "out of order" the second key at 3 goes, then the one at 2, because both are
    // compared with the kept key at 3.
    const std::vector<Case> cases = {
        {"padded", {{5, 1}, {10, 2}}, {{0, 1}, {5, 1}, {10, 2}, {20, 2}}},
        {"redundant", {{0, 4}, {1, 4.0000005f}, {2, 4}}, {{0, 4}, {2, 4}, {20, 4}}},
        {"out of order", {{0, 1}, {3, 2}, {3, 3}, {2, 4}, {7, 5}}, {{0, 1}, {3, 2}, {7, 5}, {20, 5}}},
        {"single", {{20, 6}}, {{0, 6}, {20, 6}}},
    };
    for (const Case& c : cases) {
        Mesh m(new CSkinnedMesh);
        ISkinnedMesh::SJoint* j = m->addJoint();
        // This joint exists only to stretch the animation: its key at 20 sets the frame count, so
        // the joint under test ends earlier and needs padding at its end.
        ISkinnedMesh::SJoint* clock = m->addJoint();
        for (const Key& k : c.keys) {
            // The returned pointer and getLast reach the same new key, one for the frame and the
            // other for the value.
            m->addPositionKey(j)->frame = k.frame;
            j->PositionKeys.getLast().position.set(k.value, 0, 0);
            m->addScaleKey(j)->frame = k.frame;
            j->ScaleKeys.getLast().scale.set(k.value, 1, 1);
        }
        m->addPositionKey(clock)->frame = 20;
        m->finalize();
        EXPECT_EQ(20u, m->frameCount());
        ASSERT_EQ(c.expected.size(), j->PositionKeys.size()) << c.what;
        ASSERT_EQ(c.expected.size(), j->ScaleKeys.size()) << c.what;
        for (u32 i = 0; i < j->PositionKeys.size(); ++i) {
            EXPECT_EQ(c.expected[i].frame, j->PositionKeys[i].frame) << c.what << " " << i;
            EXPECT_NEAR(c.expected[i].value, j->PositionKeys[i].position.X, 1e-6f) << c.what << " " << i;
            EXPECT_EQ(c.expected[i].frame, j->ScaleKeys[i].frame) << c.what << " " << i;
        }
    }

    // Rotation keys must match exactly to count as redundant.
    Mesh m(new CSkinnedMesh);
    ISkinnedMesh::SJoint* j = m->addJoint();
    // The middle value is the float next below 1, a difference the tolerant comparison of
    // positions would overlook. The frames are 0, 1 and 2, so both ends are already covered and no
    // padding hides a lost key in the count of 3.
    const f32 w[3] = {1.0f, std::nextafter(1.0f, 0.0f), 1.0f};
    for (u32 i = 0; i < 3; ++i) {
        ISkinnedMesh::SRotationKey* k = m->addRotationKey(j);
        k->frame = static_cast<f32>(i);
        k->rotation.W = w[i];
    }
    m->finalize();
    EXPECT_EQ(3u, j->RotationKeys.size());
}

// Key cleaning works in one sweep; it must keep what removing one key at a
// time keeps, with the tolerant comparison of positions (not transitive)
// and frames out of order, equal or NaN.
TEST(SkinnedMeshTest, FinalizeCleansKeysAsRemovingThemOneAtATime)
{
    // The seed is fixed and the standard defines the sequence of mt19937, so a failing round
    // number printed below can be replayed.
    std::mt19937 random(4242);
    // The small steps build chains: 1 + 6e-7 can equal both 1 and 1 + 1.2e-6 while those two
    // differ from each other. What survives then depends on which keys are compared, and that is
    // what the sweep has to get right.
    const f32 values[] = {1.0f, 1.0f, 1.0f + 6e-7f, 1.0f + 1.2e-6f, 2.0f};
    const f32 frames[] = {0.0f, 1.0f, 2.0f, 2.0f, 5.0f, 7.0f, -1.0f, NAN};
    for (int round = 0; round < 300; ++round) {
        struct Key
        {
            f32 frame;
            f32 value;
        };
        std::vector<Key> keys;
        const int n = static_cast<int>(random() % 12);
        f32 frame = 0;
        for (int i = 0; i < n; ++i) {
            // Two times in three the frame advances by 0 to 2; otherwise it is drawn from the list
            // and may go back or be NaN. A NaN stays through later additions until the list is
            // drawn from again.
            frame = random() % 3 ? frame + static_cast<f32>(random() % 3) : frames[random() % 8];
            keys.push_back({frame, values[random() % 5]});
        }

        const auto same = [](const Key& a, const Key& b) { return core::vector3df(a.value, 0, 0).equals({b.value, 0, 0}); };
        const std::vector<Key> expected = cleanedOneAtATime(keys, same);

        Mesh m(new CSkinnedMesh);
        ISkinnedMesh::SJoint* j = m->addJoint();
        ISkinnedMesh::SJoint* clock = m->addJoint();
        for (const Key& k : keys) {
            m->addPositionKey(j)->frame = k.frame;
            j->PositionKeys.getLast().position.set(k.value, 0, 0);
        }
        // The clock has to outlast the random frames. The largest possible is 27, from a first key
        // at 7 and ten more steps of 2, so the frame count is 30 in each round.
        m->addPositionKey(clock)->frame = 30;
        m->finalize();
        // Padding adds a key at 0 and one at the frame count when missing.
        std::vector<Key> got;
        for (const ISkinnedMesh::SPositionKey& k : j->PositionKeys)
            got.push_back({k.frame, k.position.X});
        size_t from = 0;
        // A first key anywhere but at frame 0 gets a padding key in front, which shifts the
        // comparison by one. That includes -1 and NaN, since NaN != 0 is true.
        if (!expected.empty() && expected[0].frame != 0) {
            ASSERT_FALSE(got.empty()) << round;
            EXPECT_EQ(0.0f, got[0].frame) << round;
            from = 1;
        }
        ASSERT_GE(got.size(), from + expected.size()) << round;
        for (size_t i = 0; i < expected.size(); ++i) {
            // Frames are compared as bytes because NaN does not equal itself and EXPECT_EQ would
            // fail on a NaN that was kept correctly. The values hold no NaN, so plain equality
            // does for them.
            EXPECT_EQ(std::memcmp(&expected[i].frame, &got[from + i].frame, sizeof(f32)), 0) << round << " " << i;
            EXPECT_EQ(expected[i].value, got[from + i].value) << round << " " << i;
        }
        // One key more is allowed for the padding at the end; anything beyond that is a key the
        // cleaning should have removed.
        EXPECT_LE(got.size(), from + expected.size() + 1) << round;
    }
}

// Keys whose values are equal float for float are found the same at once;
// it must keep what the full comparison keeps, in every lane of every key
// kind, with 0 against -0, infinities and NaN among the values.
TEST(SkinnedMeshTest, FinalizeCleansKeysOfEqualValuesAsTheFullComparisonDoes)
{
    std::mt19937 random(977);
    // 0 and -0 compare equal but differ in their bits, so the byte comparison below shows which of
    // the two keys was kept. NaN equals nothing under ==, not even itself, so a rotation run
    // containing it does not collapse.
    const f32 values[] = {1.0f, 1.0f, 1.0f + 6e-7f, 0.0f, -0.0f, INFINITY, -INFINITY, NAN};
    for (int round = 0; round < 400; ++round) {
        struct Key
        {
            f32 frame;
            f32 v[4];
        };
        std::vector<Key> keys;
        const int n = static_cast<int>(random() % 10);
        // Runs of one value, now and then another in one lane.
        Key key{0, {1, 1, 1, 1}};
        // The key carries over from one turn to the next, and about half of the turns leave its
        // lanes alone, which gives the runs of equal values. The frame advances by 0 or 1, so
        // equal frames occur too, but it never goes back.
        for (int i = 0; i < n; ++i) {
            key.frame += static_cast<f32>(random() % 2);
            if (random() % 2)
                key.v[random() % 4] = values[random() % 8];
            keys.push_back(key);
        }
        // One key at a time; positions and scales within the tolerance,
        // rotations exactly.
        const auto cleaned = [&](bool tolerant) {
            return cleanedOneAtATime(keys, [&](const Key& a, const Key& b) {
                if (tolerant)
                    return core::vector3df(a.v[0], a.v[1], a.v[2]).equals({b.v[0], b.v[1], b.v[2]});
                // The comparison is spelled out with == per lane, as bytes would tell 0 from -0
                // and would call two NaNs equal.
                return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.v[3] == b.v[3];
            });
        };

        Mesh m(new CSkinnedMesh);
        ISkinnedMesh::SJoint* j = m->addJoint();
        ISkinnedMesh::SJoint* clock = m->addJoint();
        for (const Key& k : keys) {
            m->addPositionKey(j)->frame = k.frame;
            j->PositionKeys.getLast().position.set(k.v[0], k.v[1], k.v[2]);
            m->addScaleKey(j)->frame = k.frame;
            j->ScaleKeys.getLast().scale.set(k.v[0], k.v[1], k.v[2]);
            m->addRotationKey(j)->frame = k.frame;
            j->RotationKeys.getLast().rotation = core::quaternion(k.v[0], k.v[1], k.v[2], k.v[3]);
        }
        m->addPositionKey(clock)->frame = 30;
        m->finalize();
        // The keys between the padding the ends may get, bit for bit.
        const auto expectKept = [&](const auto& got, const std::vector<Key>& expected, int lanes, auto valuesOf) {
            // This is the same shift as for padded starts in general: one key in front when the
            // first expected frame is not 0. A failing ASSERT leaves only this lambda, so the
            // other kinds of key are still checked in that round.
            const size_t from = !expected.empty() && expected[0].frame != 0 ? 1 : 0;
            ASSERT_GE(got.size(), from + expected.size()) << round;
            EXPECT_LE(got.size(), from + expected.size() + 1) << round;
            for (size_t i = 0; i < expected.size(); ++i) {
                const auto& k = got[static_cast<u32>(from + i)];
                EXPECT_EQ(expected[i].frame, k.frame) << round << " " << i;
                // valuesOf gives the address of X, and the bytes of the lanes after it are
                // compared in one go. This relies on X, Y, Z and, for rotations, W lying next to
                // each other in that order.
                EXPECT_EQ(0, std::memcmp(expected[i].v, valuesOf(k), sizeof(f32) * static_cast<size_t>(lanes)))
                    << round << " " << i;
            }
        };
        const std::vector<Key> tolerant = cleaned(true);
        expectKept(j->PositionKeys, tolerant, 3, [](const ISkinnedMesh::SPositionKey& k) { return &k.position.X; });
        expectKept(j->ScaleKeys, tolerant, 3, [](const ISkinnedMesh::SScaleKey& k) { return &k.scale.X; });
        expectKept(j->RotationKeys, cleaned(false), 4,
                   [](const ISkinnedMesh::SRotationKey& k) { return &k.rotation.X; });
    }
}

TEST(SkinnedMeshTest, BlendingMixesTheOldPoseWithTheNewKeys)
{
    Mesh m(makeTwoJointMesh());
    m->animateMesh(10.0f, 1.0f);
    // A blend of 0.5 goes half the way from the pose of frame 10 to the keys of frame 0: x from 3
    // to 1 gives 2, the scale from 2 to 1 gives 1.5, and 90 degrees to 0 gives 45.
    m->animateMesh(0.0f, 0.5f);
    const ISkinnedMesh::SJoint* a = joint(m.mesh, "A");
    const ISkinnedMesh::SJoint* b = joint(m.mesh, "B");
    EXPECT_TRUE(b->Animatedposition.equals(core::vector3df(2, 0, 0), 1e-5f));
    EXPECT_TRUE(b->Animatedscale.equals(core::vector3df(1.5f, 1.5f, 1.5f), 1e-5f));
    const f32 half = static_cast<f32>(45.0 * core::degreesToRadians / 2);
    EXPECT_TRUE(a->Animatedrotation.equals(core::quaternion(0, 0, std::sin(half), std::cos(half)), 1e-5f));

    // A negative blend only records the frame.
    m->animateMesh(5.0f, -1.0f);
    EXPECT_TRUE(b->Animatedposition.equals(core::vector3df(2, 0, 0), 1e-5f));
    m->animateMesh(5.0f, 1.0f);  // same frame with blend 1: skipped
    EXPECT_TRUE(b->Animatedposition.equals(core::vector3df(2, 0, 0), 1e-5f));
    // Frame 10 differs from the recorded frame 5, so the keys are read again and x reaches 3.
    m->animateMesh(10.0f, 1.0f);
    EXPECT_TRUE(b->Animatedposition.equals(core::vector3df(3, 0, 0), 1e-5f));
}

TEST(SkinnedMeshTest, AnimationRangesAreFoundByNameAndMissingOnesAnswerNothing)
{
    Mesh m(makeTwoJointMesh());
    EXPECT_EQ(2u, m->animationRangeCount());
    struct Case
    {
        const char* name;
        bool ignoreCase;
        const char* found;
    };
    // Exact search tells "walk" from "Walk"; a search that ignores case finds the range but
    // answers its name as it was stored. A null name finds nothing instead of being compared.
    for (const Case& c : {Case{"Walk", false, "Walk"}, Case{"walk", false, nullptr}, Case{"WALK", true, "Walk"},
                          Case{"RUN", true, "run"}, Case{"jump", true, nullptr}, Case{nullptr, true, nullptr}}) {
        ISkinnedMesh::SNamedAnimationRange* r = m->findAnimationRange(c.name, c.ignoreCase);
        const char* name = r ? r->Name.c_str() : nullptr;
        EXPECT_STREQ(c.found, name) << (c.name ? c.name : "null");
    }
    ISkinnedMesh::SNamedAnimationRange* added = m->addAnimationRange("Walk", 3, 4);
    EXPECT_EQ(0.0f, added->Speed);
    EXPECT_EQ(3u, m->animationRangeCount());
    EXPECT_EQ(0.0f, m->findAnimationRange("Walk", false)->StartFrame);  // the first one
    // With three ranges the valid numbers are 0 to 2, so both 3 and -1 must leave the list as it
    // is.
    m->removeAnimationRange(3);
    m->removeAnimationRange(-1);
    EXPECT_EQ(3u, m->animationRangeCount());
    // Removing the first "Walk" uncovers the one added later, which starts at 3. The others move
    // down, so numbers held from before a removal no longer fit: "run" is now 0 and 2 is past the
    // end.
    m->removeAnimationRange(0);
    EXPECT_EQ(3.0f, m->findAnimationRange("Walk", false)->StartFrame);
    EXPECT_EQ(nullptr, m->animationRange(2));
    EXPECT_STREQ("run", m->animationRange(0)->Name.c_str());
}

TEST(SkinnedMeshTest, DriverSkinningRestoresTheBindPoseAndOnlyMovesJoints)
{
    Mesh m(makeTwoJointMesh());
    m->meshForFrame(10);
    EXPECT_TRUE(vertexPosition(m.mesh, 0).equals(core::vector3df(0, -2, 0), 1e-5f));
    // The switch itself puts the bind pose back, without another meshForFrame. A driver that
    // applies the joint matrices needs unmoved vertices, or they would be turned twice.
    m->setDriverSkinning(true);
    EXPECT_TRUE(m->driverSkinning());
    for (u32 v : {0u, 1u, 2u})
        EXPECT_TRUE(vertexPosition(m.mesh, v).equals(core::vector3df(2, 0, 0))) << v;
    EXPECT_TRUE(m->meshBuffers()[0]->vertex(0)->normal.equals(core::vector3df(1, 0, 0)));

    m->meshForFrame(5);
    EXPECT_TRUE(vertexPosition(m.mesh, 0).equals(core::vector3df(2, 0, 0)));
    core::vector3df p(1, 0, 0);
    // The vertices rest but the joints go on: at frame 5 A has turned by 45 degrees, which takes
    // (1, 0, 0) to about (0.7071, -0.7071, 0).
    joint(m.mesh, "A")->GlobalAnimatedMatrix.transformPointInPlace(p);
    EXPECT_TRUE(p.equals(core::vector3df(halfTurn, -halfTurn, 0), 1e-5f));

    m->setDriverSkinning(false);
    m->meshForFrame(10);
    EXPECT_TRUE(vertexPosition(m.mesh, 0).equals(core::vector3df(0, -2, 0), 1e-5f));
}

TEST(SkinnedMeshTest, TakingAnimationFromAnotherMeshMatchesJointsByName)
{
    Mesh m(makeTwoJointMesh());
    {
        // Same names, B's move goes the other way; the source goes away
        // before the mesh is drawn.
        CSkinnedMesh* other = makeTwoJointMesh(false);
        // The key is changed before finalize runs on the source. B then goes from x 1 to -1
        // instead of 3, so halfway, at frame 5, it stands at 0, where the mesh's own keys would
        // give 2.
        joint(other, "B")->PositionKeys[1].position.set(-1, 0, 0);
        other->finalize();
        EXPECT_TRUE(m->takeAnimationFrom(other));
        other->releaseReference();
    }
    m->animateMesh(5.0f, 1.0f);
    EXPECT_TRUE(joint(m.mesh, "B")->Animatedposition.equals(core::vector3df(0, 0, 0), 1e-5f));
    // Frame 10 leaves B at x = -1. Had the keys taken earlier still been in use, frame 3 below
    // would show 1 - 3 * 0.2 = 0.4, so an unchanged position proves they are not.
    m->meshForFrame(10);

    Mesh partial(new CSkinnedMesh);
    ISkinnedMesh::SJoint* onlyA = partial->addJoint();
    onlyA->Name = "A";
    ISkinnedMesh::SRotationKey* k = partial->addRotationKey(onlyA);
    k->frame = 10;
    partial->finalize();
    const core::vector3df before = joint(m.mesh, "B")->Animatedposition;
    // The answer is false as soon as a joint finds no partner, here B. The call still takes
    // effect: B loses its former source of keys as well.
    EXPECT_FALSE(m->takeAnimationFrom(partial.mesh));
    m->animateMesh(3.0f, 1.0f);
    EXPECT_TRUE(joint(m.mesh, "B")->Animatedposition.equals(before));  // no source: last pose
    EXPECT_FALSE(m->takeAnimationFrom(nullptr));
}

TEST(SkinnedMeshTest, CopyIsIndependentOfTheOriginal)
{
    Mesh copy(new CSkinnedMesh);
    {
        Mesh original(makeTwoJointMesh());
        original->meshBuffers()[0]->Material.Shininess = 7.0f;
        // The original is released at the end of this block, so the checks after it would fail if
        // the copy still leaned on the original's joints, keys or buffers.
        copy->copyFrom(original.mesh);
        copy->copyFrom(copy.mesh);  // onto itself: nothing
    }
    ASSERT_EQ(2u, copy->jointCount());
    ASSERT_EQ(1u, copy->rootJoints().size());
    const ISkinnedMesh::SJoint* a = copy->rootJoints()[0];
    ASSERT_EQ(1u, a->Children.size());
    // The child must be the copy's own joint B. A pointer carried over unchanged would lead into
    // the released original.
    EXPECT_EQ(joint(copy.mesh, "B"), a->Children[0]);
    EXPECT_EQ(7.0f, copy->meshBuffers()[0]->Material.Shininess);
    EXPECT_EQ(10u, copy->frameCount());
    copy->meshForFrame(10);
    EXPECT_TRUE(vertexPosition(copy.mesh, 1).equals(core::vector3df(0, -5, 0), 1e-5f));
    EXPECT_TRUE(vertexPosition(copy.mesh, 2).equals(core::vector3df(0, -4.25f, 0), 1e-5f));
}

TEST(SkinnedMeshTest, WeightsPastTheBuffersAreRedirectedOnlyWhereVertexZeroExists)
{
    {
        // Each block has its own logger, created before the mesh, so the warnings are counted from
        // zero.
        test::RecordingLogger logger;
        Mesh m(makeTwoJointMesh(false));
        ISkinnedMesh::SJoint* a = joint(m.mesh, "A");
        addWeightTo(m.mesh, a, 0, 1.0f, 5);   // no buffer 5
        addWeightTo(m.mesh, a, 99, 1.0f, 0);  // no vertex 99
        m->finalize();
        ASSERT_EQ(2u, logger.lines.size());
        EXPECT_EQ("Skinned Mesh: Weight buffer id too large", logger.lines[0]);
        EXPECT_EQ(ELL_WARNING, logger.levels[0]);
        EXPECT_EQ("Skinned Mesh: Weight vertex id too large", logger.lines[1]);
        // Both now sit on vertex 0 of buffer 0, which shares out the strengths.
        ASSERT_EQ(5u, a->Weights.size());
        EXPECT_EQ(0u, a->Weights[3].vertex_id);
        EXPECT_EQ(0u, a->Weights[4].buffer_id);
        // Vertex 0 now has three weights of strength 1, all from A, and normalising gives each 1 /
        // 3. Together they still move the vertex as A alone would, to (0, -2, 0).
        EXPECT_FLOAT_EQ(1.0f / 3.0f, a->Weights[0].strength);
        m->meshForFrame(10);
        EXPECT_TRUE(vertexPosition(m.mesh, 0).equals(core::vector3df(0, -2, 0), 1e-5f));
    }
    {
        // Without a vertex 0 to take them the weights are dropped.
        test::RecordingLogger logger;
        Mesh m(new CSkinnedMesh);
        m->addMeshBuffer();
        ISkinnedMesh::SJoint* j = m->addJoint();
        addWeightTo(m.mesh, j, 0, 1.0f, 0);
        addWeightTo(m.mesh, j, 0, 1.0f, 3);
        m->finalize();
        // The warnings come in the order of the weights. The first names buffer 0, which exists
        // but has no vertices; the second names a buffer that does not exist.
        ASSERT_EQ(2u, logger.lines.size());
        EXPECT_EQ("Skinned Mesh: Weight vertex id too large", logger.lines[0]);
        EXPECT_EQ("Skinned Mesh: Weight buffer id too large", logger.lines[1]);
        EXPECT_TRUE(j->Weights.empty());
        // Posing and resetting must also run through when the only buffer is empty and the joint
        // has no weights left.
        m->meshForFrame(1);
        m->resetToStaticPose();
    }
}

TEST(SkinnedMeshTest, MovedFlagsStayValidWhenTheMeshChanges)
{
    // finalize again after a buffer was added rebuilds the flags; the
    // weights must follow them.
    Mesh m(makeTwoJointMesh());
    m->meshForFrame(10);
    SSkinMeshBuffer* extra = m->addMeshBuffer();
    for (u32 i = 0; i < 64; ++i)
        extra->Vertices_Standard.append(video::S3DVertex());
    m->finalize();
    for (const ISkinnedMesh::SJoint* j : m->allJoints())
        for (const ISkinnedMesh::SWeight& w : j->Weights)
            ASSERT_NE(nullptr, w.Moved);
    // Going through frame 0 makes frame 10 a real change of frame, as a request for the frame
    // already reached can be skipped.
    m->meshForFrame(0);
    m->meshForFrame(10);
    EXPECT_TRUE(vertexPosition(m.mesh, 2).equals(core::vector3df(0, -4.25f, 0), 1e-5f));

    // A buffer number past the buffers attaches nothing.
    joint(m.mesh, "B")->AttachedMeshes.append(7);
    m->meshForFrame(3);

    // A weight added after the weights were prepared is left out rather
    // than written through a flag it does not have.
    addWeightTo(m.mesh, joint(m.mesh, "A"), 3, 1.0f);
    m->meshForFrame(5);
    m->resetToStaticPose();
    // Weight or no weight, the reset brings v3 back to its bind position, because the weight it
    // had from the start was prepared.
    EXPECT_TRUE(vertexPosition(m.mesh, 3).equals(core::vector3df(0, 3, 0)));
}

TEST(SkinnedMeshTest, AWeightAddedAfterFinalizeStaysSkippedByALaterFinalizeOrACopy)
{
    // Weights are prepared (checked, bind pose taken) by the first finalize
    // only; a later one must not be skinned from a bind pose it never got.
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copy" : "finalized again");
        Mesh m(new CSkinnedMesh);
        SSkinMeshBuffer* buffer = m->addMeshBuffer();
        // Only the vertex at x = 1 has a weight when finalize first runs. The one at x = 7 gets
        // its weight afterwards and therefore must not move in either case.
        for (const f32 x : {1.0f, 7.0f})
            buffer->Vertices_Standard.append(video::S3DVertex(core::vector3df(x, 0, 0), core::vector3df(0, 1, 0),
                                                              video::SColor(0xFFFFFFFF), core::vector2df(0, 0)));
        addWeightTo(m.mesh, m->addJoint(), 0, 1.0f);
        m->finalize();
        addWeightTo(m.mesh, m->allJoints()[0], 1, 1.0f);

        Mesh copy(new CSkinnedMesh);
        if (copied)
            copy->copyFrom(m.mesh);
        else
            m->finalize();
        CSkinnedMesh* mesh = copied ? copy.mesh : m.mesh;
        const core::array<ISkinnedMesh::SWeight>& weights = mesh->allJoints()[0]->Weights;
        // The late weight stays in the list, both after the second finalize and in the copy. Only
        // its null Moved link keeps it out of the skinning.
        ASSERT_EQ(2u, weights.size());
        EXPECT_NE(nullptr, weights[0].Moved);
        EXPECT_EQ(nullptr, weights[1].Moved);
        mesh->meshForFrame(1);
        EXPECT_TRUE(vertexPosition(mesh, 0).equals(core::vector3df(1, 0, 0)));
        EXPECT_TRUE(vertexPosition(mesh, 1).equals(core::vector3df(7, 0, 0)));
        mesh->resetToStaticPose();
        EXPECT_TRUE(vertexPosition(mesh, 1).equals(core::vector3df(7, 0, 0)));
    }
}

TEST(SkinnedMeshTest, TangentsComeFromTheTextureDirections)
{
    Mesh m(new CSkinnedMesh);
    SSkinMeshBuffer* buffer = m->addMeshBuffer();
    // A triangle in the XY plane with u along +X and v along +Y.
    buffer->Vertices_Standard.append(video::S3DVertex(0, 0, 0, 0, 0, 0, video::SColor(1), 0, 0));
    buffer->Vertices_Standard.append(video::S3DVertex(1, 0, 0, 0, 0, 0, video::SColor(2), 1, 0));
    buffer->Vertices_Standard.append(video::S3DVertex(0, 1, 0, 0, 0, 0, video::SColor(3), 0, 1));
    // The second triangle names a vertex that does not exist.
    for (u16 i : {0, 1, 2, 0, 9, 1})
        buffer->Indices.append(i);
    // This also converts the buffer: the vertices move to the tangent array and the standard one
    // is emptied. The triangle naming vertex 9 of 3 has to be passed over, so the results come
    // from the first triangle alone.
    m->recalculateTangents();
    ASSERT_EQ(video::EVT_TANGENTS, buffer->vertexType());
    ASSERT_EQ(3u, buffer->vertexCount());
    EXPECT_TRUE(buffer->Vertices_Standard.empty());
    for (u32 i = 0; i < 3; ++i) {
        const video::S3DVertexTangents& v = buffer->Vertices_Tangents[i];
        // The colours 1, 2 and 3 show that each vertex kept its place and its data through the
        // conversion.
        EXPECT_EQ(i + 1, v.color.color) << i;
        // Unfixed (-1, 0, 0) and (0, 1, 0); their product points against
        // the normal, so both are turned round.
        EXPECT_TRUE(v.normal.equals(core::vector3df(0, 0, 1), 1e-5f)) << i;
        EXPECT_TRUE(v.tangent.equals(core::vector3df(1, 0, 0), 1e-5f)) << i;
        EXPECT_TRUE(v.binormal.equals(core::vector3df(0, -1, 0), 1e-5f)) << i;
    }
}

TEST(SkinnedMeshTest, BufferConversionsKeepTheVertices)
{
    SSkinMeshBuffer* buffer = new SSkinMeshBuffer;
    buffer->Vertices_Standard.append(video::S3DVertex(1, 2, 3, 0, 1, 0, video::SColor(9), 0.5f, 0.25f));
    buffer->convertToTwoTCoords();
    ASSERT_EQ(video::EVT_2TCOORDS, buffer->vertexType());
    EXPECT_TRUE(buffer->Vertices_2TCoords[0].texCoords2.equals(core::vector2df(0, 0)));
    EXPECT_TRUE(buffer->position(0).equals(core::vector3df(1, 2, 3)));
    // The buffer already holds vertices with two texture coordinates, so this call does nothing.
    // Converting again from the now empty standard array would lose the vertex.
    buffer->convertToTwoTCoords();  // only from standard vertices
    EXPECT_EQ(1u, buffer->vertexCount());
    // Vertices live in one array at a time: this conversion starts from the two-coordinate kind,
    // carries position, first texture coordinates and colour over, and empties the old array.
    buffer->convertToTangents();
    ASSERT_EQ(video::EVT_TANGENTS, buffer->vertexType());
    EXPECT_TRUE(buffer->Vertices_2TCoords.empty());
    EXPECT_TRUE(buffer->texCoords(0).equals(core::vector2df(0.5f, 0.25f)));
    EXPECT_EQ(9u, buffer->vertex(0)->color.color);

    // The hint is given for the index buffer only, so the one for the vertices keeps its initial
    // EHM_NEVER.
    buffer->setHardwareMappingHint(EHM_STATIC, EBT_INDEX);
    EXPECT_EQ(EHM_NEVER, buffer->vertexMappingHint());
    EXPECT_EQ(EHM_STATIC, buffer->indexMappingHint());
    // The box is recalculated only when marked.
    buffer->recalculateBoundingBox();
    EXPECT_TRUE(buffer->boundingBox().Maximum.equals(core::vector3df(1, 2, 3)));
    buffer->vertex(0)->position.set(5, 5, 5);
    buffer->recalculateBoundingBox();
    // Writing through the vertex pointer does not mark the box, so the second call leaves it at
    // (1, 2, 3) although the vertex is now at (5, 5, 5).
    EXPECT_TRUE(buffer->boundingBox().Maximum.equals(core::vector3df(1, 2, 3)));
    buffer->releaseReference();
}

} // namespace
} // namespace ulx::scene
