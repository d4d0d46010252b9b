/*
 * Pins the behaviour of the box, line, plane, triangle, rectangle, size and position types with
 * small hand-checked numbers. Several tests walk a table of cases, so a new edge case is one more
 * row. Much of what they fix is boundary handling: boxes, rectangles and the line test on
 * triangles count their borders as hits, while the fast triangle test leaves some of them out.
 * Vector comparisons here go through an equality that has a small tolerance, not a bitwise one.
 */
#include "foundation/core/aabbox3d.h"
#include "foundation/core/line3d.h"
#include "foundation/core/plane3d.h"
#include "foundation/core/position2d.h"
#include "foundation/core/rect.h"
#include "foundation/core/size2d.h"
#include "foundation/core/triangle3d.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ulx;
using namespace ulx::core;

namespace {

TEST(BoxTest, CornerOrder)
{
    const aabbox3df box({1, 2, 3}, {4, 5, 6});
    vector3df c[8];
    box.corners(c);
    // The index works as three bits: 4 picks the maximum X, 2 the maximum Z and 1 the maximum Y.
    // Corner 6 is 4 + 2, so it takes X and Z from the maximum and Y from the minimum, giving (4,
    // 2, 6).
    const vector3df expected[8] = {{1, 2, 3}, {1, 5, 3}, {1, 2, 6}, {1, 5, 6},
                                   {4, 2, 3}, {4, 5, 3}, {4, 2, 6}, {4, 5, 6}};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(c[k], expected[k]) << k;
}

TEST(BoxTest, GrowsToIncludePointsAndBoxes)
{
    aabbox3df box;
    // Collapses the box to a single point first, so that the later bounds come only from the
    // points and boxes added below.
    box.reset(1, 1, 1);
    EXPECT_EQ(box.Minimum, box.Maximum);
    box.includePoint(-1, 3, 1);
    box.includePoint(vector3df(2, 0, 0.5f));
    EXPECT_EQ(box.Minimum, vector3df(-1, 0, 0.5f));
    EXPECT_EQ(box.Maximum, vector3df(2, 3, 1));

    // Each side moves only if the other box reaches further. Y grows down to -5 but keeps its
    // maximum of 3, because the added box stops at 0.
    box.includeBox(aabbox3df({0, -5, 0}, {10, 0, 0}));
    EXPECT_EQ(box.Minimum, vector3df(-1, -5, 0));
    EXPECT_EQ(box.Maximum, vector3df(10, 3, 1));
    EXPECT_EQ(box.center(), vector3df(4.5f, -1, 0.5f));
    EXPECT_EQ(box.extent(), vector3df(11, 8, 1));
    // This point is the maximum corner itself, so the bounds are closed; 0.01 further along Z is
    // already outside.
    EXPECT_TRUE(box.containsPoint({10, 3, 1}));
    EXPECT_FALSE(box.containsPoint({10, 3, 1.01f}));
}

TEST(BoxTest, InterpolatedWeighsThisBoxByD)
{
    const aabbox3df from({0, 0, 0}, {2, 4, 8});
    const aabbox3df to({-4, 2, 0}, {6, 4, 16});
    EXPECT_EQ(to.interpolated(from, 1), to);
    EXPECT_EQ(to.interpolated(from, 0), from);
    // The argument is weighted by 1 - d. For the minimum X that is 0.25 * -4 + 0.75 * 0 = -1, and
    // for the maximum Z 0.25 * 16 + 0.75 * 8 = 10.
    EXPECT_EQ(to.interpolated(from, 0.25f), aabbox3df({-1, 0.5f, 0}, {3, 4, 10}));
}

TEST(BoxTest, IntersectsBox)
{
    const aabbox3df box({0, 0, 0}, {1, 1, 1});
    struct Case {
        aabbox3df other;
        bool hits;
    };
    const Case cases[] = {
        {{{0.5f, 0.5f, 0.5f}, {2, 2, 2}}, true},
        {{{1, 0, 0}, {2, 1, 1}}, true}, // touching face
        {{{1, 1, 1}, {2, 2, 2}}, true}, // touching corner
        {{{1.001f, 0, 0}, {2, 1, 1}}, false},
        {{{-3, -3, -3}, {3, 3, 3}}, true}, // encloses
        {{{0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f}}, true},
        {{{0, 2, 0}, {1, 3, 1}}, false},
        {{{0, 0, -2}, {1, 1, -0.5f}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.intersectsBox(c.other), c.hits);
        // The test must be symmetric, so each pair is also tried with the roles swapped; this
        // covers both the enclosing and the enclosed box.
        EXPECT_EQ(c.other.intersectsBox(box), c.hits);
    }
}

TEST(BoxTest, IntersectsLine)
{
    const aabbox3df box({-1, -1, -1}, {1, 1, 1});
    struct Case {
        const char* what;
        line3d line;
        bool hits;
    };
    // The line counts as a segment that ends at its two points, which is why one that stops at X =
    // -2 misses. For the two corner cases the box edge lies at X + Y = 2: the segment with the sum
    // 2.5 passes outside it and the one with 1.5 cuts through.
    const Case cases[] = {
        {"through the middle", {{-5, 0, 0}, {5, 0, 0}}, true},
        {"inside", {{-0.5f, 0, 0}, {0.5f, 0.2f, 0}}, true},
        {"starts inside", {{0, 0, 0}, {0, 10, 0}}, true},
        {"ends before the box", {{-5, 0, 0}, {-2, 0, 0}}, false},
        {"parallel beside", {{-5, 2, 0}, {5, 2, 0}}, false},
        {"grazes a face", {{-5, 1, 0}, {5, 1, 0}}, true},
        {"diagonal through", {{-3, -3, -3}, {3, 3, 3}}, true},
        // Every axis projection overlaps; only a cross-axis test separates it.
        {"passes a corner", {{0, 2.5f, 0}, {2.5f, 0, 0}}, false},
        {"cuts a corner", {{0, 1.5f, 0}, {1.5f, 0, 0}}, true},
        {"skew miss", {{-2, 2.2f, -2}, {2, 2.2f, 2}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.intersectsLine(c.line), c.hits) << c.what;
}

TEST(LineTest, MiddleVectorLength)
{
    const line3d line({1, 2, 3}, {4, 6, 3});
    EXPECT_EQ(line.middle(), vector3df(2.5f, 4, 3));
    EXPECT_EQ(line.vector(), vector3df(3, 4, 0));
    EXPECT_FLOAT_EQ(line.length(), 5.0f);
}

TEST(PlaneTest, FromPointsAndSignedDistance)
{
    plane3df plane;
    plane.setFromPoints({0, 0, 2}, {1, 0, 2}, {0, 1, 2}); // counter-clockwise seen from +Z
    EXPECT_EQ(plane.Normal, vector3df(0, 0, 1));
    // D is minus the dot product of the normal and a point on the plane, so a distance is normal
    // dot point plus D. For (0, 0, 5) that gives 5 - 2 = 3, and points behind the plane come out
    // negative.
    EXPECT_EQ(plane.D, -2.0f);
    EXPECT_EQ(plane.distanceTo({5, 5, 2}), 0.0f);
    EXPECT_EQ(plane.distanceTo({0, 0, 5}), 3.0f);
    EXPECT_EQ(plane.distanceTo({0, 0, -1}), -3.0f);

    // The reversed winding flips the normal. The raw cross product here is (0, 0, -100), so the
    // expected -1 also shows that the stored normal has unit length.
    plane.setFromPoints({0, 0, 0}, {0, 10, 0}, {10, 0, 0});
    EXPECT_EQ(plane.Normal, vector3df(0, 0, -1));
}

TEST(TriangleTest, NormalAndLineIntersection)
{
    // In the plane z = 1.
    const triangle3df tri({0, 0, 1}, {4, 0, 1}, {0, 4, 1});
    // The normal is the plain cross product of two edges, (4, 0, 0) and (0, 4, 0), and is not
    // normalized. Its length of 16 is twice the triangle's area of 8.
    EXPECT_EQ(tri.normal(), vector3df(0, 0, 16));

    struct Case {
        const char* what;
        vector3df point, direction;
        bool planeHit, triangleHit;
        vector3df at;
    };
    // Directions need not have unit length: from Z = -3 with a step of 8, the plane is met after
    // half a step. The slanted edge lies at X + Y = 4, so (3, 3) hits the plane but not the
    // triangle, while points on an edge or a corner count as hits.
    const Case cases[] = {
        {"straight down inside", {1, 1, 5}, {0, 0, -1}, true, true, {1, 1, 1}},
        {"from below, long direction", {1, 1, -3}, {0, 0, 8}, true, true, {1, 1, 1}},
        {"slanted", {0, 0, 3}, {1, 1, -2}, true, true, {1, 1, 1}},
        {"outside beyond hypotenuse", {3, 3, 5}, {0, 0, -1}, true, false, {3, 3, 1}},
        {"outside negative side", {-1, 1, 5}, {0, 0, -1}, true, false, {-1, 1, 1}},
        {"on an edge", {2, 0, 5}, {0, 0, -1}, true, true, {2, 0, 1}},
        {"on a corner", {4, 0, 5}, {0, 0, -1}, true, true, {4, 0, 1}},
        {"parallel", {1, 1, 5}, {1, 0, 0}, false, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker value that none of the expected points use, so that an untouched output can be
        // told from a written one.
        vector3df out(-9, -9, -9);
        EXPECT_EQ(tri.planeLineIntersection(c.point, c.direction, out), c.planeHit);
        vector3df hit(-9, -9, -9);
        EXPECT_EQ(tri.lineIntersection(c.point, c.direction, hit), c.triangleHit);
        if (c.planeHit) {
            // Written even when the triangle itself is missed.
            EXPECT_TRUE(out.equals(c.at, 1e-5f));
            // The second call reports the plane point too, so callers must go by its return value
            // and not by whether the output changed.
            EXPECT_TRUE(hit.equals(c.at, 1e-5f));
        } else {
            // A parallel line has no single meeting point, and the output keeps what the caller
            // put there.
            EXPECT_EQ(hit, vector3df(-9, -9, -9));
        }
    }
}

TEST(TriangleTest, SameSideOfEdge)
{
    const vector3df a(0, 0, 0), b(1, 0, 0);
    // The edge runs along X, so the sign of Y decides the side. The points need not lie beside the
    // segment itself: X = 5 is beyond its end and still counts.
    EXPECT_TRUE(triangle3df::sameSideOfEdge({0, 1, 0}, {5, 2, 0}, a, b));
    EXPECT_FALSE(triangle3df::sameSideOfEdge({0, 1, 0}, {5, -2, 0}, a, b));
    EXPECT_TRUE(triangle3df::sameSideOfEdge({0, 0, 0}, {5, -2, 0}, a, b)); // on the edge
}

TEST(TriangleTest, ContainsPointFast)
{
    const triangle3df tri({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
    struct Case {
        vector3df p;
        bool inside;
    };
    // Border points are not treated alike here: corner A is inside, but corner B and the far edge
    // are not. Callers that need a closed triangle can't rely on this test. Just off the far edge,
    // (2, 1.9) has the sum 3.9, below 4, and is inside.
    const Case cases[] = {
        {{1, 1, 0}, true},
        {{0.01f, 0.01f, 0}, true},
        {{0, 0, 0}, true},  // corner A: x = y = +0, z < 0
        {{4, 0, 0}, false}, // corner B: z = 0 is not negative
        {{2, 2, 0}, false}, // on the far edge
        {{3, 3, 0}, false},
        {{-0.5f, 1, 0}, false},
        {{1, -0.5f, 0}, false},
        {{2, 1.9f, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tri.containsPointFast(c.p), c.inside) << c.p.X << " " << c.p.Y;
}

TEST(RectTest, ContainsPointIncludesEdges)
{
    const recti r(-2, -3, 4, 5);
    EXPECT_EQ(r.width(), 6);
    EXPECT_EQ(r.height(), 8);
    EXPECT_EQ(r.size(), size2di(6, 8));
    // Both corners belong to the rectangle, so X from -2 to 4 accepts seven integer positions
    // although the width is 6.
    for (const position2di p : {position2di(-2, -3), position2di(4, 5), position2di(0, 0), position2di(4, -3)})
        EXPECT_TRUE(r.containsPoint(p)) << p.X << " " << p.Y;
    for (const position2di p : {position2di(-3, 0), position2di(5, 0), position2di(0, 6), position2di(0, -4)})
        EXPECT_FALSE(r.containsPoint(p)) << p.X << " " << p.Y;
    // The second corner is position plus size: 1 + 3 = 4 and 2 + 4 = 6.
    EXPECT_EQ(recti(position2di(1, 2), size2di(3, 4)), recti(1, 2, 4, 6));
}

TEST(RectTest, ClipTo)
{
    const recti clip(0, 0, 10, 10);
    struct Case {
        recti in, out;
    };
    // A rectangle with no overlap shrinks to zero size and never turns inside out. The one beyond
    // the upper left collapses onto its own lower-right corner, (-20, -20), so an empty result may
    // lie outside the clip area.
    const Case cases[] = {
        {{2, 3, 5, 6}, {2, 3, 5, 6}},          // inside: unchanged
        {{-5, -5, 5, 5}, {0, 0, 5, 5}},        // overlaps upper-left
        {{5, 5, 20, 20}, {5, 5, 10, 10}},      // overlaps lower-right
        {{-5, -5, 20, 20}, {0, 0, 10, 10}},    // encloses
        {{20, 20, 30, 30}, {10, 10, 10, 10}},  // beyond lower-right: zero size
        {{-30, -30, -20, -20}, {-20, -20, -20, -20}}, // beyond upper-left: zero size
        {{3, 20, 6, 30}, {3, 10, 6, 10}},      // below: zero height
    };
    for (const Case& c : cases) {
        recti r = c.in;
        r.clipTo(clip);
        EXPECT_EQ(r, c.out) << c.in.UpperLeftCorner.X << "," << c.in.UpperLeftCorner.Y << " "
                            << c.in.LowerRightCorner.X << "," << c.in.LowerRightCorner.Y;
        // Checked apart from the exact corners, because code that uses a clipped rectangle may
        // count on sizes that are not negative.
        EXPECT_GE(r.width(), 0);
        EXPECT_GE(r.height(), 0);
    }
}

TEST(RectTest, SizeAndPositionArithmetic)
{
    const size2du s(640, 480);
    EXPECT_EQ(s * 2u, size2du(1280, 960));
    EXPECT_EQ(s.area(), 307200u);
    EXPECT_NE(s, size2du(640, 481));
    EXPECT_EQ(position2di(3, 4) - position2di(5, 1), position2di(-2, 3));
    // Adding a position shifts both corners by the same amount, so the size stays 2 by 2.
    EXPECT_EQ(recti(0, 0, 2, 2) + position2di(1, 1), recti(1, 1, 3, 3));
}

} // namespace
