// Relative and absolute transformations, the tolerant setters and the
// world box.

#include "SceneNodeTestSupport.h"
#include "support/FakeSceneManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ulx::scene {
namespace {

using test::RecordingNotifier;

// Places fake nodes in a fake scene and judges their matrices mostly by where known points end up.
// Position, rotation and scale feed the relative matrix whenever it is asked for, while the
// absolute matrix is cached and follows only when updateAbsoluteTransformation runs, parent before
// child. A recording notifier shows which setter calls count as a change. Each test gives back the
// references it got from creating its nodes.
core::vector3df transformed(const core::matrix4& m, const core::vector3df& p)
{
    core::vector3df out;
    m.transformPointInto(out, p);
    return out;
}

struct TransformCase
{
    const char* what;
    core::vector3df position, rotation, scale;
    core::vector3df point, expected;
};

class SceneNodeRelativeTest : public ::testing::TestWithParam<TransformCase>
{
};

// The last case, traced: (1, 0, 0) is scaled to (2, 0, 0), turned by Y 90 to (0, 0, -2) and moved
// to (10, 0, -2). Moving before turning would give (0, 0, -12) instead, so the case pins the order
// of the steps.
TEST_P(SceneNodeRelativeTest, ScalesThenRotatesXYZThenMoves)
{
    const TransformCase& c = GetParam();
    FakeSceneManager smgr;
    FakeSceneNode* node = new FakeSceneNode(nullptr, &smgr, 1, ESNT_UNKNOWN, c.position, c.rotation, c.scale);
    const core::vector3df got = transformed(node->relativeTransformation(), c.point);
    EXPECT_TRUE(got.equals(c.expected, 1e-5f)) << c.what << ": " << got.X << " " << got.Y << " " << got.Z;
    // Without a parent the absolute matrix is the relative one.
    EXPECT_TRUE(node->absoluteTransformation().equals(node->relativeTransformation()));
    node->releaseReference();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneNodeRelativeTest,
    ::testing::Values(
        TransformCase{"move", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {2, 2, 3}},
        TransformCase{"Y 90 turns +X to -Z", {0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {1, 0, 0}, {0, 0, -1}},
        TransformCase{"Z 90 turns +X to +Y", {0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}},
        // X first: +Y goes to +Z, then Y 90 takes +Z to +X.
        TransformCase{"X then Y", {0, 0, 0}, {90, 90, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 0}},
        TransformCase{"scale, turn, move", {10, 0, 0}, {0, 90, 0}, {2, 1, 1}, {1, 0, 0}, {10, 0, -2}}));

TEST(SceneNodeTransformTest, ScaleIsAppliedOnlyBeyondTheTolerance)
{
    FakeSceneManager smgr;
    FakeSceneNode* node = new FakeSceneNode(nullptr, &smgr);
    // A scale 5e-7 away from 1 is treated as no scale and leaves the diagonal at exactly 1; one
    // 1e-5 away is applied. Both checks compare exactly, since a rounding allowance could hide the
    // difference.
    node->setScaleRaw(core::vector3df(1, 1, 1.0000005f));
    EXPECT_EQ(1.0f, node->relativeTransformation().M[10]);
    node->setScaleRaw(core::vector3df(1, 1, 1.00001f));
    EXPECT_EQ(1.00001f, node->relativeTransformation().M[10]);
    node->releaseReference();
}

TEST(SceneNodeTransformTest, SettersIgnoreChangesWithinTheToleranceAndNotifyOthers)
{
    FakeSceneManager smgr;
    FakeSceneNode* node = new FakeSceneNode(nullptr, &smgr, 1, ESNT_UNKNOWN, core::vector3df(1, 2, 3));
    RecordingNotifier notifier;

    node->setPosition(core::vector3df(1.0000009f, 2, 3), &notifier);
    EXPECT_EQ(0, std::memcmp(&node->position().X, "\0\0\x80\x3f", 4));  // still exactly 1.0f
    EXPECT_TRUE(notifier.log.empty());
    // The raw setter has no tolerance and stores the tiny change. That is why the first log entry
    // below starts from 1.000001 and not from 1.000000.
    node->setPositionRaw(core::vector3df(1.0000009f, 2, 3));
    EXPECT_EQ(1.0000009f, node->position().X);

    // The number after "vector" tells the setters apart: 0 for position, 1 for rotation, 2 for
    // scale. Each entry holds the old and the new X.
    node->setPosition(core::vector3df(4, 2, 3), &notifier);
    node->setRotation(core::vector3df(30, 0, 0), &notifier);
    node->setScale(core::vector3df(2, 2, 2), &notifier);
    EXPECT_EQ((std::vector<std::string>{"vector0 1.000001->4.000000", "vector1 0.000000->30.000000",
                                        "vector2 1.000000->2.000000"}),
              notifier.log);
    EXPECT_EQ(4.0f, node->position().X);
    // Setters leave the absolute matrix stale until the next update.
    EXPECT_EQ(1.0f, node->worldPosition().X);
    node->updateAbsoluteTransformation();
    EXPECT_EQ(4.0f, node->worldPosition().X);
    node->releaseReference();
}

TEST(SceneNodeTransformTest, AbsoluteIsParentTimesOwnAndUsesTheParentsCachedMatrix)
{
    FakeSceneManager smgr;
    FakeSceneNode* parent = new FakeSceneNode(nullptr, &smgr, 1, ESNT_UNKNOWN, core::vector3df(0, 0, 10),
                                              core::vector3df(0, 90, 0));
    FakeSceneNode* child = new FakeSceneNode(parent, &smgr, 2, ESNT_UNKNOWN, core::vector3df(1, 0, 0));
    // The parent's Y 90 turns the child's (1, 0, 0) to (0, 0, -1), and its position adds 10 to Z,
    // which gives 9. No update call was needed: the constructors filled both cached matrices, the
    // parent's first.
    EXPECT_TRUE(child->worldPosition().equals(core::vector3df(0, 0, 9), 1e-5f));

    parent->setPosition(core::vector3df(0, 0, 20));
    child->updateAbsoluteTransformation();  // the parent's matrix is still the old one
    EXPECT_TRUE(child->worldPosition().equals(core::vector3df(0, 0, 9), 1e-5f));
    // Parent first: in the opposite order the child would again be multiplied with the old matrix
    // and stay at Z 9.
    parent->updateAbsoluteTransformation();
    child->updateAbsoluteTransformation();
    EXPECT_TRUE(child->worldPosition().equals(core::vector3df(0, 0, 19), 1e-5f));
    child->releaseReference();
    parent->releaseReference();
}

TEST(SceneNodeTransformTest, WorldBoxIsTheTightBoxOfTheTurnedCorners)
{
    FakeSceneManager smgr;
    FakeSceneNode* node = new FakeSceneNode(nullptr, &smgr, 1, ESNT_UNKNOWN, core::vector3df(5, 0, 0),
                                            core::vector3df(0, 0, 90), core::vector3df(1, 2, 1));
    node->Box = core::aabbox3df(0, 0, 0, 1, 1, 1);
    // The turned box spans X -2 to 0 and Y 0 to 1; moving it by 5 gives X 3 to 5. Transforming
    // just the two stored corners would give a minimum X above the maximum X, so the result has to
    // be sorted again per axis.
    const core::aabbox3df box = node->worldBoundingBox();
    // Scaled to 1 x 2 x 1, then +X goes to +Y and +Y to -X.
    EXPECT_TRUE(box.Minimum.equals(core::vector3df(3, 0, 0), 1e-5f));
    EXPECT_TRUE(box.Maximum.equals(core::vector3df(5, 1, 1), 1e-5f));
    node->releaseReference();
}

} // namespace
} // namespace ulx::scene
