// The sliding ellipsoid: contacts of one swept sphere with one triangle,
// resting under gravity, sliding off steep slopes, the recursion limit and
// the early outs.

#include "CollisionTestSupport.h"
#include "scene/CSceneCollisionManager.h"
#include "scene/CTriangleSelector.h"
#include "support/FakeSceneManager.h"

#include <gtest/gtest.h>

namespace ulx::scene {
namespace {

using core::triangle3df;
using core::vector3df;

// Forwards to another selector and counts the box queries.
class CountingSelector : public ITriangleSelector
{
public:
    // Keeps the bare pointer without taking a reference, so the inner selector must outlive this
    // wrapper.
    explicit CountingSelector(ITriangleSelector* inner) : Inner(inner) {}
    s32 triangleCount() const override { return Inner->triangleCount(); }
    void trianglesOnLine(triangle3df* out, s32 size, s32& count, const core::line3d& line,
                         const core::matrix4* transform) const override
    {
        Inner->trianglesOnLine(out, size, count, line, transform);
    }
    void trianglesInBox(triangle3df* out, s32 size, s32& count, const core::aabbox3df& box,
                        const core::matrix4* transform) const override
    {
        // Counted before forwarding, so a query that finds no triangles counts as well.
        ++BoxQueries;
        Inner->trianglesInBox(out, size, count, box, transform);
    }
    void allTriangles(triangle3df* out, s32 size, s32& count, const core::matrix4* transform) const override
    {
        Inner->allTriangles(out, size, count, transform);
    }
    ISceneNode* sceneNode() const override { return Inner->sceneNode(); }
    void setNodeToSkip(ISceneNode*) override {}
    void setDisabled(bool) override {}
    // Cloning is not supported here and yields null.
    ITriangleSelector* clone(ISceneNode*) const override { return nullptr; }

    ITriangleSelector* Inner;
    mutable s32 BoxQueries = 0;
};

// Two triangles of a square with the given centre, spanned by u and v, its
// normal along u x v.
std::vector<triangle3df> square(const vector3df& centre, const vector3df& u, const vector3df& v)
{
    // u and v are half sides, so the floor made with two vectors of length 20 measures 40 by 40.
    const vector3df a = centre - u - v, b = centre + u - v, c = centre + u + v, d = centre - u + v;
    // Both triangles share the diagonal from a to c and wind the same way, so their normals agree.
    // With u = (0, 0, 20) and v = (20, 0, 0), u x v is (0, 400, 0), a floor facing up.
    return {triangle3df(a, b, c), triangle3df(a, c, d)};
}

class EllipsoidTest : public ::testing::Test
{
protected:
    // Builds a selector over the triangles and records it for TearDown, which owns the release;
    // tests must not release the result. The mesh reference is given up as soon as the selector
    // exists.
    ITriangleSelector* selectorOf(const std::vector<triangle3df>& triangles)
    {
        SMesh* mesh = test::meshOfTriangles(triangles);
        ITriangleSelector* s = CTriangleSelector::create(mesh, node, false);
        mesh->releaseReference();
        Selectors.push_back(s);
        return s;
    }
    // Runs after the test body, so a CountingSelector on its stack is gone before the selector it
    // wraps.
    void TearDown() override
    {
        for (ITriangleSelector* s : Selectors)
            s->releaseReference();
    }

    // Must stay declared before collision and node, whose initialisers use it: members are
    // initialised in declaration order.
    FakeSceneManager smgr;
    CSceneCollisionManager collision{&smgr, nullptr};
    // The reference from new is dropped at once; the root node, as parent, keeps the node alive
    // for the fixture.
    FakeSceneNode* node = [this] {
        auto* n = new FakeSceneNode(smgr.rootNode(), &smgr, 1);
        n->releaseReference();
        return n;
    }();
    std::vector<ITriangleSelector*> Selectors;
};

TEST_F(EllipsoidTest, OneSweepFindsTheFirstContactOfEachKind)
{
    // A unit sphere from the origin along +X by 10, against triangles in the
    // plane x = 5 facing it.
    const vector3df tip(5, 0.6f, 0);
    struct Case
    {
        const char* name;
        triangle3df triangle;
        bool hits;
        // How far the sphere's centre travels before it touches, not the distance to the plane. It
        // is not compared for a miss.
        f32 distance;
        vector3df point;
    };
    // The centre stops short of x = 5 by sqrt(1 - d * d), with d the sideways offset of the
    // contact. The face has d = 0 and gives 4; the edge d = 0.5 gives about 4.134; the tip d = 0.6
    // gives 4.2, ahead of corner A at about 4.69. An edge at d = 1.5 is beyond the radius.
    const Case cases[] = {
        {"face", triangle3df(vector3df(5, -3, -3), vector3df(5, -3, 3), vector3df(5, 3, 0)), true, 4.0f,
         vector3df(5, 0, 0)},
        {"edge", triangle3df(vector3df(5, 0.5f, -3), vector3df(5, 0.5f, 3), vector3df(5, 4, 0)), true,
         5.0f - std::sqrt(0.75f), vector3df(5, 0.5f, 0)},
        // The first corner tried (A) is also within reach, but later than
        // the tip C.
        {"corner", triangle3df(vector3df(5, 0.95f, 0.05f), vector3df(5, 5, -5), tip), true, 4.2f, tip},
        {"out of reach", triangle3df(vector3df(5, 1.5f, -3), vector3df(5, 1.5f, 3), vector3df(5, 4, 0)), false, 0,
         vector3df()},
        {"facing away", triangle3df(vector3df(5, -3, -3), vector3df(5, 3, 0), vector3df(5, -3, 3)), false, 0,
         vector3df()},
        {"behind the start", triangle3df(vector3df(-5, -3, -3), vector3df(-5, -3, 3), vector3df(-5, 3, 0)), false,
         0, vector3df()},
    };
    for (const Case& c : cases) {
        // A fresh sweep for each case, since it carries the nearest hit from one triangle to the
        // next.
        CSceneCollisionManager::SEllipsoidSweep sweep;
        sweep.velocity = vector3df(10, 0, 0);
        sweep.normalizedVelocity = vector3df(1, 0, 0);
        CSceneCollisionManager::testTriangle(sweep, c.triangle);
        ASSERT_EQ(sweep.foundCollision, c.hits) << c.name;
        if (!c.hits)
            continue;
        EXPECT_NEAR(sweep.nearestDistance, c.distance, 1e-4f) << c.name;
        EXPECT_NEAR(sweep.intersectionPoint.X, c.point.X, 1e-5f) << c.name;
        EXPECT_NEAR(sweep.intersectionPoint.Y, c.point.Y, 1e-5f) << c.name;
        EXPECT_NEAR(sweep.intersectionPoint.Z, c.point.Z, 1e-5f) << c.name;
        // Counts triangles, not features: in the corner case two corners are within reach, yet the
        // total is 1.
        EXPECT_EQ(sweep.triangleHits, 1);
        EXPECT_EQ(sweep.intersectionTriangle, c.triangle);
    }

    // A farther triangle after a nearer one changes nothing.
    CSceneCollisionManager::SEllipsoidSweep sweep;
    sweep.velocity = vector3df(10, 0, 0);
    sweep.normalizedVelocity = vector3df(1, 0, 0);
    CSceneCollisionManager::testTriangle(sweep, cases[0].triangle);
    // The edge contact at about 4.134 is later than the face at 4, so neither the distance nor the
    // hit count moves.
    CSceneCollisionManager::testTriangle(sweep, cases[1].triangle);
    EXPECT_FLOAT_EQ(sweep.nearestDistance, 4.0f);
    EXPECT_EQ(sweep.triangleHits, 1);
}

TEST_F(EllipsoidTest, RestsOnAFloorUnderGravity)
{
    ITriangleSelector* floor = selectorOf(square(vector3df(0, 0, 0), vector3df(0, 0, 20), vector3df(20, 0, 0)));
    // A sphere and a tall ellipsoid: the second fails if positions are not scaled by the radius on
    // each axis.
    for (const vector3df radius : {vector3df(1, 1, 1), vector3df(0.5f, 2, 0.5f)}) {
        vector3df position(0, radius.Y + 0.5f, 0);
        triangle3df touched;
        bool falling = true;
        // Gravity covers the gap of 0.5 in about five frames; the others check that the body stays
        // put. Each result is the next start, so any drift would add up.
        for (s32 frame = 0; frame < 30; ++frame)
            position = collision.moveEllipsoid(floor, position, radius, vector3df(0, 0, 0), touched, falling, 0.001f,
                                               vector3df(0, -0.1f, 0));
        EXPECT_FALSE(falling);
        EXPECT_NEAR(position.Y, radius.Y, 0.01f);
        // Sinking is held to a tenth of a percent of the radius, tighter than the 0.01 allowed
        // above.
        EXPECT_GE(position.Y, radius.Y * 0.999f);
        EXPECT_EQ(position.X, 0.0f);
        EXPECT_EQ(position.Z, 0.0f);
        // The floor triangle comes back in world units.
        EXPECT_EQ(touched.A.Y, 0.0f);
        // From A to C is the diagonal, about 56.6, in one floor triangle and a side of 40 in the
        // other, so either passes.
        EXPECT_GT(vector3df(touched.A - touched.C).length(), 20.0f);

        // Walking along the floor keeps the height.
        position = collision.moveEllipsoid(floor, position, radius, vector3df(1, 0, 0), touched, falling, 0.001f,
                                           vector3df(0, -0.1f, 0));
        EXPECT_NEAR(position.X, 1.0f, 1e-3f);
        EXPECT_NEAR(position.Y, radius.Y, 0.01f);
        EXPECT_FALSE(falling);
    }
}

TEST_F(EllipsoidTest, SlidesOffASteepSlopeStillFalling)
{
    // Unit normal (0.866, 0.5, 0): 60 degrees from the horizontal.
    const vector3df n(0.8660254f, 0.5f, 0);
    const vector3df alongSlope(-0.5f, 0.8660254f, 0);
    auto slope = square(vector3df(0, 0, 0), alongSlope * 20.0f, vector3df(0, 0, 20));
    // Checks the winding first: a slope facing the other way would not be hit, and the sphere
    // would fall through it.
    ASSERT_GT(slope[0].normal().dot(n), 0.0f);
    ITriangleSelector* s = selectorOf(slope);

    // The slope passes through the origin, so the unit sphere starts with a gap of 0.01.
    const vector3df start = n * 1.01f;
    triangle3df touched;
    bool falling = false;
    const vector3df end =
        collision.moveEllipsoid(s, start, vector3df(1, 1, 1), vector3df(0, 0, 0), touched, falling, 0.001f,
                                vector3df(0, -0.5f, 0));
    EXPECT_TRUE(falling);
    // Of the 0.5 of gravity about 0.433 runs along the slope, which is about 0.375 down and 0.217
    // sideways, well past the 0.1 asked for.
    EXPECT_LT(end.Y, start.Y - 0.1f);
    EXPECT_GT(end.X, start.X + 0.1f);  // downhill
    EXPECT_GE(n.dot(end), 0.99f);     // still outside the slope

    // The same slope turned into a floor of a gentle 30 degrees holds.
    const vector3df gentle(0.5f, 0.8660254f, 0);
    ITriangleSelector* g = selectorOf(square(vector3df(0, 0, 0), vector3df(-0.8660254f, 0.5f, 0) * 20.0f,
                                             vector3df(0, 0, 20)));
    collision.moveEllipsoid(g, gentle * 1.01f, vector3df(1, 1, 1), vector3df(0, 0, 0), touched, falling, 0.001f,
                            vector3df(0, -0.5f, 0));
    // The flag was true after the steep slope, so this call must have cleared it.
    EXPECT_FALSE(falling);
}

TEST_F(EllipsoidTest, SlidingStopsAfterSixLevelsInAWedge)
{
    // A narrow V groove along Z; the sphere is driven down into it.
    const vector3df leftNormal(0.95f, 0.3122f, 0), rightNormal(-0.95f, 0.3122f, 0);
    // The wall reaches down to about (0.21, -0.07), just past the middle, so the two walls cross
    // there and leave no gap.
    std::vector<triangle3df> wedge = square(vector3df(-5, 15.8f, 0), vector3df(-0.3122f, 0.95f, 0) * 16.7f,
                                            vector3df(0, 0, 20));
    // The spanning vectors are swapped against the left wall, which turns this normal to the left,
    // into the groove.
    for (const triangle3df& t : square(vector3df(5, 15.8f, 0), vector3df(0, 0, 20), vector3df(0.3122f, 0.95f, 0) * 16.7f))
        wedge.push_back(t);
    ASSERT_GT(wedge[0].normal().dot(leftNormal), 0.0f);
    ASSERT_GT(wedge[2].normal().dot(rightNormal), 0.0f);
    CountingSelector counting(selectorOf(wedge));

    // Off centre by 0.3, so the sphere meets the right wall first and is then turned from wall to
    // wall.
    const vector3df start(0.3f, 12, 0);
    triangle3df touched;
    bool falling = true;
    // The full move of 20 would end at y = -8, but a unit sphere fits no lower than about y = 3.8
    // between the walls.
    const vector3df end = collision.moveEllipsoid(&counting, start, vector3df(1, 1, 1), vector3df(0, -20, 0), touched,
                                                  falling, 0, vector3df(0, 0, 0));
    EXPECT_EQ(counting.BoxQueries, 6);  // depth 0 to 5, no gravity pass
    EXPECT_FALSE(falling);
    EXPECT_LT(end.Y, start.Y);
    // Not pushed through either wall.
    EXPECT_GE(leftNormal.dot(end - wedge[0].A), 0.99f);
    EXPECT_GE(rightNormal.dot(end - wedge[2].A), 0.99f);
}

TEST_F(EllipsoidTest, EarlyOutsLeaveEverythingUntouched)
{
    ITriangleSelector* floor = selectorOf(square(vector3df(0, 0, 0), vector3df(0, 0, 20), vector3df(20, 0, 0)));
    // Corners that the floor does not have, so any write to the out parameter shows.
    const triangle3df sentinel(vector3df(7, 7, 7), vector3df(8, 8, 8), vector3df(9, 9, 9));
    struct Case
    {
        ITriangleSelector* selector;
        vector3df radius;
    };
    // One zero radius per axis, as scaling into the ellipsoid's space would divide by it, and then
    // a missing selector.
    for (const Case& c : {Case{floor, vector3df(1, 0, 1)}, Case{floor, vector3df(0, 1, 1)},
                          Case{floor, vector3df(1, 1, 0)}, Case{nullptr, vector3df(1, 1, 1)}}) {
        triangle3df touched = sentinel;
        bool falling = true;
        // Velocity and gravity are both non-zero, so an unchanged position proves the early return
        // rather than a lack of motion.
        EXPECT_EQ(collision.moveEllipsoid(c.selector, vector3df(1, 2, 3), c.radius, vector3df(0, -5, 0), touched,
                                          falling, 0.001f, vector3df(0, -1, 0)),
                  vector3df(1, 2, 3));
        EXPECT_EQ(touched, sentinel);
        EXPECT_TRUE(falling);
    }

    // Free flight: velocity then gravity, falling, triangle untouched.
    triangle3df touched = sentinel;
    bool falling = false;
    // x becomes 0 + 2 and y becomes 10 - 1 = 9, which leaves the bottom of the sphere at 8, far
    // above the floor.
    const vector3df end = collision.moveEllipsoid(floor, vector3df(0, 10, 0), vector3df(1, 1, 1), vector3df(2, 0, 0),
                                                  touched, falling, 0.001f, vector3df(0, -1, 0));
    EXPECT_TRUE(falling);
    EXPECT_NEAR(end.X, 2, 1e-5f);
    EXPECT_NEAR(end.Y, 9, 1e-5f);
    EXPECT_EQ(touched, sentinel);
}

} // namespace
} // namespace ulx::scene
