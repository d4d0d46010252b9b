// The follow-spline animator: the closed Hermite curve through its points,
// the speed in points per second in either direction, and the attribute
// form with the editor's empty slot.

#include "scene/nodes/CSceneNodeAnimatorFollowSpline.h"

#include "foundation/io/CAttributes.h"

#include "scene/SceneManagerTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>

namespace ulx::scene::test {
namespace {

// Builds the engine's array from a braced list, so the tables below can state their points in
// place.
core::array<core::vector3df> pointsOf(std::initializer_list<core::vector3df> points)
{
    core::array<core::vector3df> out;
    for (const core::vector3df& p : points)
        out.append(p);
    return out;
}

// Where the animator puts a node at each time, the node starting at
// (-7, -7, -7).
core::vector3df placeAt(ISceneNodeAnimator* animator, const u32 timeMs)
{
    // A new node for each call, so no result depends on an earlier placement. Its start lies on
    // none of the curves used here, so an untouched node can be told from a placed one.
    auto* node = new PassNode(nullptr, nullptr, "node", -1, nullptr, core::vector3df(-7, -7, -7));
    animator->animateNode(node, timeMs);
    const core::vector3df out = node->position();
    node->releaseReference();
    return out;
}

void expectNear(const core::vector3df& expected, const core::vector3df& actual)
{
    EXPECT_NEAR(expected.X, actual.X, 1e-4f);
    EXPECT_NEAR(expected.Y, actual.Y, 1e-4f);
    EXPECT_NEAR(expected.Z, actual.Z, 1e-4f);
}

TEST(FollowSplineAnimator, PlacesTheNodeOnTheClosedCurve)
{
    const core::vector3df o(0, 0, 0), x(10, 0, 0), xy(10, 10, 0);
    const struct
    {
        const char* what;
        // The three-point row can be worked by hand. From o to x the tangents are half the
        // difference of the neighbours: 0.5 (x - xy) = (0, -5) and 0.5 (xy - o) = (5, 5). Half-way
        // the curve is at (5, 0) + 0.125 (0, -5) - 0.125 (5, 5) = (4.375, -1.25). With two points
        // both neighbours are the same point, so the tangents vanish and the middle is plainly (5,
        // 0, 0).
        core::array<core::vector3df> points;
        f32 speed;
        u32 start;
        // In milliseconds, less the start: at speed 1 each segment takes 1000, so with two points
        // 2000 closes the round, and 3500 with a start of 3000 is half-way along the first
        // segment.
        u32 time;
        core::vector3df at;
    } rows[] = {
        {"no points: the node stays", pointsOf({}), 1, 0, 500, core::vector3df(-7, -7, -7)},
        {"one point: the node sits on it", pointsOf({xy}), 1, 0, 1234, xy},
        {"two points, half-way", pointsOf({o, x}), 1, 0, 500, core::vector3df(5, 0, 0)},
        {"two points, on the second", pointsOf({o, x}), 1, 0, 1000, x},
        {"two points, back on the first", pointsOf({o, x}), 1, 0, 2000, o},
        {"three points, tangents from the neighbours", pointsOf({o, x, xy}), 1, 0, 500,
         core::vector3df(4.375f, -1.25f, 0)},
        {"speed 2 reaches the next point in 500 ms", pointsOf({o, x, xy}), 2, 0, 500, x},
        {"speed 2, two points further", pointsOf({o, x, xy}), 2, 0, 1000, xy},
        {"measured from the start time", pointsOf({o, x}), 1, 3000, 3500, core::vector3df(5, 0, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto* animator = new CSceneNodeAnimatorFollowSpline(row.start, row.points, row.speed, 0.5f);
        expectNear(row.at, placeAt(animator, row.time));
        animator->releaseReference();
    }
}

// A negative speed runs the same closed curve backwards: at time t it is
// where the forward curve is at one full round minus t.
TEST(FollowSplineAnimator, ANegativeSpeedRunsTheCurveBackwards)
{
    const core::array<core::vector3df> points =
        pointsOf({core::vector3df(0, 0, 0), core::vector3df(10, 0, 0), core::vector3df(10, 10, 0)});
    auto* forward = new CSceneNodeAnimatorFollowSpline(0, points, 1, 0.5f);
    auto* backward = new CSceneNodeAnimatorFollowSpline(0, points, -1, 0.5f);
    // Covers the start, points within segments, whole segments, a full round and a time beyond it.
    for (const u32 t : {0u, 250u, 500u, 1000u, 1750u, 2500u, 3000u, 4250u}) {
        SCOPED_TRACE(t);
        // Three points at speed 1 make a round of 3000 ms. Taking the remainder first keeps the
        // unsigned subtraction from wrapping: for 4250 it is 3000 - 1250 = 1750. The extra round
        // changes nothing on a closed curve and gives 4750.
        const u32 mirrored = (3000u - t % 3000u) + 3000u;
        expectNear(placeAt(forward, mirrored), placeAt(backward, t));
    }
    // Each point is reached at whole segments, the last one first.
    expectNear(core::vector3df(10, 10, 0), placeAt(backward, 1000));
    expectNear(core::vector3df(10, 0, 0), placeAt(backward, 2000));
    backward->releaseReference();
    forward->releaseReference();
}

TEST(FollowSplineAnimator, SpeedsFromAFileThatGiveNoPlaceLeaveTheNodeWhereItIs)
{
    // With two points the huge speeds have an exact answer: 1e10 x 0.5 s is 5e9 segments, more
    // than 4294967295. The number is even, so both directions end on the first point.
    const core::array<core::vector3df> points = pointsOf({core::vector3df(0, 0, 0), core::vector3df(10, 0, 0)});
    const struct
    {
        const char* what;
        f32 speed;
        u32 time;
        core::vector3df at;
    } rows[] = {
        {"infinite", std::numeric_limits<f32>::infinity(), 500, core::vector3df(-7, -7, -7)},
        {"NaN", std::numeric_limits<f32>::quiet_NaN(), 500, core::vector3df(-7, -7, -7)},
        // More segments than 32 bits count: still a place on the curve.
        {"huge", 1e10f, 500, core::vector3df(0, 0, 0)},
        {"huge and negative", -1e10f, 500, core::vector3df(0, 0, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto* animator = new CSceneNodeAnimatorFollowSpline(0, points, row.speed, 0.5f);
        expectNear(row.at, placeAt(animator, row.time));
        animator->releaseReference();
    }
}

TEST(FollowSplineAnimator, AttributesNumberThePointsAndTheEditorSlotIsDroppedOnReading)
{
    const core::array<core::vector3df> points =
        pointsOf({core::vector3df(1, 2, 3), core::vector3df(4, 5, 6), core::vector3df(7, 8, 9)});
    auto* animator = new CSceneNodeAnimatorFollowSpline(0, points, 2, 0.25f);
    io::SAttributeReadWriteOptions editor;
    editor.Flags = 2;
    auto* bag = new io::CAttributes();
    animator->writeAttributes(bag, &editor);
    // Speed, tightness, the three points and one empty slot after them, which writing with the
    // editor's options adds.
    ASSERT_EQ(6u, bag->count());
    EXPECT_STREQ("Speed", bag->nameAt(0));
    EXPECT_STREQ("Tightness", bag->nameAt(1));
    EXPECT_STREQ("Point1", bag->nameAt(2));
    EXPECT_STREQ("Point4", bag->nameAt(5));
    EXPECT_TRUE(bag->fetchVector3d("Point4").equals(core::vector3df(0, 0, 0)));

    const struct
    {
        const char* what;
        bool editorRead;
        u32 attributes;
    } rows[] = {
        {"a plain read keeps the empty slot", false, 6},
        {"an editor's read drops it", true, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Starts with no points and with another speed and tightness, so the values checked below
        // must come from the bag.
        auto* reader = new CSceneNodeAnimatorFollowSpline(0, core::array<core::vector3df>(), 1, 1);
        reader->readAttributes(bag, row.editorRead ? &editor : nullptr);
        auto* out = new io::CAttributes();
        // Written without options, so no new slot is added and the count is 2 plus the points the
        // reader holds: 6 when it kept the zero point, 5 when it dropped it.
        reader->writeAttributes(out);
        EXPECT_EQ(row.attributes, out->count());
        EXPECT_FLOAT_EQ(2, out->fetchFloat("Speed"));
        EXPECT_FLOAT_EQ(0.25f, out->fetchFloat("Tightness"));
        EXPECT_TRUE(out->fetchVector3d("Point3").equals(core::vector3df(7, 8, 9)));
        out->releaseReference();
        reader->releaseReference();
    }
    bag->releaseReference();
    animator->releaseReference();
}

TEST(FollowSplineAnimator, AnEditorsReadDropsAtMostTwoTrailingZeroPointsAndKeepsTwo)
{
    const core::vector3df zero(0, 0, 0), a(1, 0, 0), b(2, 0, 0);
    const struct
    {
        const char* what;
        core::array<core::vector3df> points;
        // Dropping stops after two points and also once two are left: {a, b, 0, 0, 0} ends with 3,
        // {a, 0, 0} loses only one. A zero point followed by another point is out of reach.
        u32 kept;
    } rows[] = {
        {"the slot and one zero point before it", pointsOf({a, b, zero, zero, zero}), 3},
        {"two points stay even when zero", pointsOf({a, zero, zero}), 2},
        {"a zero point inside stays", pointsOf({a, zero, b, zero}), 3},
        {"no trailing zero", pointsOf({a, b, a}), 3},
    };
    io::SAttributeReadWriteOptions editor;
    editor.Flags = 2;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto* writer = new CSceneNodeAnimatorFollowSpline(0, row.points, 1, 1);
        auto* bag = new io::CAttributes();
        // No options here, so no slot is added; the zeros at the end of a row stand in for it.
        writer->writeAttributes(bag);
        auto* reader = new CSceneNodeAnimatorFollowSpline(0, core::array<core::vector3df>(), 1, 1);
        reader->readAttributes(bag, &editor);
        auto* out = new io::CAttributes();
        reader->writeAttributes(out);
        EXPECT_EQ(2 + row.kept, out->count());
        out->releaseReference();
        reader->releaseReference();
        bag->releaseReference();
        writer->releaseReference();
    }
}

TEST(FollowSplineAnimator, ReadingStopsAtTheFirstMissingPoint)
{
    auto* bag = new io::CAttributes();
    bag->appendFloat("Speed", 1);
    bag->appendFloat("Tightness", 0.5f);
    bag->appendVector3d("Point1", core::vector3df(0, 0, 0));
    bag->appendVector3d("Point2", core::vector3df(10, 0, 0));
    bag->appendVector3d("Point4", core::vector3df(99, 99, 99));
    // Begins with another point, speed and tightness, which reading has to replace, not add to.
    auto* animator = new CSceneNodeAnimatorFollowSpline(0, pointsOf({core::vector3df(5, 5, 5)}), 3, 3);
    animator->readAttributes(bag);
    expectNear(core::vector3df(5, 0, 0), placeAt(animator, 500));
    // With two points a round takes 2000 ms and ends on the first one. Had Point4 been taken in as
    // a third point, the node would be at (99, 99, 99) at this time.
    expectNear(core::vector3df(0, 0, 0), placeAt(animator, 2000));
    animator->releaseReference();
    bag->releaseReference();
}

TEST(FollowSplineAnimator, CloneKeepsStartTimePointsSpeedAndTightness)
{
    const core::array<core::vector3df> points =
        pointsOf({core::vector3df(0, 0, 0), core::vector3df(10, 0, 0), core::vector3df(10, 10, 0)});
    auto* animator = new CSceneNodeAnimatorFollowSpline(400, points, 1, 0.5f);
    ISceneNodeAnimator* copy = animator->clone(nullptr, nullptr, nullptr);
    // The original goes before the clone is used, so the clone must have points of its own.
    animator->releaseReference();
    EXPECT_EQ(ESNAT_FOLLOW_SPLINE, copy->typeId());
    // 900 less the start time of 400 is 500 ms, half-way along the first segment. A lost start
    // time, speed or tightness would each give a different place.
    expectNear(core::vector3df(4.375f, -1.25f, 0), placeAt(copy, 900));
    copy->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
