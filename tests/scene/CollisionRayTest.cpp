// Rays against selectors: exact hits on generated meshes, the strict
// segment ends, back faces, and an oracle over many random rays through the
// plain, octree and meta selectors against a brute-force search.

#include "CollisionTestSupport.h"
#include "scene/COctTreeTriangleSelector.h"
#include "scene/CMetaTriangleSelector.h"
#include "scene/CSceneCollisionManager.h"
#include "scene/CTriangleSelector.h"
#include "scene/GeometryCreator.h"
#include "support/FakeSceneManager.h"

#include <gtest/gtest.h>

#include <random>

namespace ulx::scene {
namespace {

using core::line3d;
using core::triangle3df;
using core::vector3df;

// Dividing by the normal's length gives a true distance whether or not normal() returns a unit
// vector. A degenerate triangle has a zero normal and yields 1e30, so a caller's upper-bound check
// fails instead of dividing by zero.
f32 distanceToPlaneOf(const triangle3df& t, const vector3df& p)
{
    vector3df n = t.normal();
    const f32 l = n.length();
    return l > 0 ? std::fabs(n.dot(p - t.A)) / l : 1e30f;
}

// Both collision and node are built from smgr, so smgr must stay declared first. The collision
// manager gets no driver, as these rays are given in world space and need no viewport.
class RayTest : public ::testing::Test
{
protected:
    FakeSceneManager smgr;
    CSceneCollisionManager collision{&smgr, nullptr};
    FakeSceneNode* node = new FakeSceneNode(smgr.rootNode(), &smgr, 1);
    // The scene root holds its own reference to node. Dropping the creation reference here leaves
    // the tree as the owner, so a test must not release node again.
    void SetUp() override { node->releaseReference(); }
};

// Eight unit tiles a side put the plane between -4 and 4 on X and Z, which is why 3.9 is still a
// hit and 4.5 is a miss.
TEST_F(RayTest, VerticalRaysHitTheFlatHillPlaneExactly)
{
    SMesh* plane = createHillPlaneMesh(core::vector2df(1, 1), core::size2du(8, 8), nullptr, 0, core::vector2df(1, 1),
                                       core::vector2df(1, 1));
    // The mesh lies at height 0, so a hit at 5 shows that the selector applied the node's
    // transformation.
    node->setPosition(vector3df(0, 5, 0));
    node->updateAbsoluteTransformation();
    ITriangleSelector* s = COctTreeTriangleSelector::create(plane, node, 4, false);

    for (const auto& xz : {core::vector2df(0.25f, 0.75f), core::vector2df(-3.5f, 2.125f), core::vector2df(3.9f, -3.9f)}) {
        vector3df hit;
        triangle3df t;
        ASSERT_TRUE(collision.rayHitPoint(line3d(xz.X, 20, xz.Y, xz.X, -20, xz.Y), s, hit, t));
        // Exact equality is intended: the ray has no extent along X or Z, so even 3.9f, which has
        // no exact binary form, must come back unchanged.
        EXPECT_EQ(hit.X, xz.X);
        EXPECT_EQ(hit.Y, 5.0f);
        EXPECT_EQ(hit.Z, xz.Y);
        EXPECT_LT(distanceToPlaneOf(t, hit), 1e-6f);
    }
    // Outside the plane: no hit.
    vector3df hit;
    triangle3df t;
    EXPECT_FALSE(collision.rayHitPoint(line3d(4.5f, 20, 0, 4.5f, -20, 0), s, hit, t));
    // This ray would cross the plane at the origin, so the miss comes from the null selector
    // alone.
    EXPECT_FALSE(collision.rayHitPoint(line3d(0, 20, 0, 0, -20, 0), nullptr, hit, t));
    s->releaseReference();
    plane->releaseReference();
}

// Each case sends one ray parallel to Z at a triangle in the plane Z = 0. Both ends of a segment
// are exclusive: a ray from 5 to 0 misses, while one from 5 to -0.001 hits.
TEST_F(RayTest, SegmentEndsAndBackFaces)
{
    // Facing +Z (counter-clockwise seen from +Z).
    SMesh* mesh = test::meshOfTriangles({triangle3df(vector3df(-1, -1, 0), vector3df(1, -1, 0), vector3df(0, 1, 0))});
    ITriangleSelector* s = CTriangleSelector::create(mesh, node, false);
    struct Case
    {
        line3d ray;
        bool ignoreBackFaces;
        bool hits;
    };
    const Case cases[] = {
        {line3d(0, 0, 5, 0, 0, -5), false, true},
        {line3d(0, 0, 5, 0, 0, -5), true, true},    // front face
        {line3d(0, 0, -5, 0, 0, 5), false, true},
        {line3d(0, 0, -5, 0, 0, 5), true, false},   // back face skipped
        {line3d(0, 0, 5, 0, 0, 0), false, false},   // ends exactly on it
        {line3d(0, 0, 0, 0, 0, -5), false, false},  // starts exactly on it
        {line3d(0, 0, 5, 0, 0, 0.001f), false, false},
        {line3d(0, 0, 5, 0, 0, -0.001f), false, true},
        {line3d(1.01f, -1, 5, 1.01f, -1, -5), false, false},  // just past a corner
    };
    for (const Case& c : cases) {
        // The preset value lies off the triangle, so a reported hit that never writes its point
        // fails the comparison below. After a miss the point is not checked.
        vector3df hit(9, 9, 9);
        triangle3df t;
        EXPECT_EQ(collision.rayHitPoint(c.ray, s, hit, t, c.ignoreBackFaces), c.hits)
            << c.ray.Start.Z << " -> " << c.ray.End.Z << " back " << c.ignoreBackFaces;
        if (c.hits) {
            // As the rays run along Z, the hit keeps the start's X and Y and has Z = 0.
            EXPECT_EQ(hit, vector3df(c.ray.Start.X, c.ray.Start.Y, 0));
        }
    }
    s->releaseReference();
    mesh->releaseReference();
}

TEST_F(RayTest, NearerHitOnALargeTriangleIsFoundAfterAFartherSmallOne)
{
    // The small triangle is hit 10 units along, first in order; the large one
    // 1 unit along, with every corner over 100 units from the ray start.
    SMesh* mesh = test::meshOfTriangles({
        triangle3df(vector3df(-1, -1, -10), vector3df(1, -1, -10), vector3df(0, 1, -10)),
        triangle3df(vector3df(-200, -200, -1), vector3df(200, -200, -1), vector3df(0, 200, -1)),
    });
    ITriangleSelector* s = CTriangleSelector::create(mesh, node, false);
    vector3df hit;
    triangle3df t;
    // The first hit has squared distance 100, while the large triangle's nearest corner is at 200
    // * 200 + 1 = 40001. A search that judged triangles by their corners would skip the second one
    // and return Z = -10.
    ASSERT_TRUE(collision.rayHitPoint(line3d(0, 0, 0, 0, 0, -50), s, hit, t));
    EXPECT_EQ(hit, vector3df(0, 0, -1));
    // Corner A tells the two triangles apart, so this checks that the triangle reported belongs to
    // the nearer hit.
    EXPECT_EQ(t.A, vector3df(-200, -200, -1));
    s->releaseReference();
    mesh->releaseReference();
}

// The rule that rejects a triangle when each of its corners is no nearer
// than the best hit so far, kept here only to show the oracle's scene
// contains rays it gets wrong.
bool cornerRejectingHit(const std::vector<triangle3df>& triangles, const line3d& ray, vector3df& out)
{
    vector3df d = ray.End - ray.Start;
    d.normalize();
    // Holds a squared distance, like the corner distances it is compared with. It starts at the
    // largest float so that the first triangles are not rejected.
    f32 nearest = 3.4028235e38f;
    bool found = false;
    for (const triangle3df& t : triangles) {
        if (nearest <= t.A.distanceSquaredTo(ray.Start) && nearest <= t.B.distanceSquaredTo(ray.Start) &&
            nearest <= t.C.distanceSquaredTo(ray.Start))
            continue;
        vector3df i;
        if (!t.lineIntersection(ray.Start, d, i))
            continue;
        // The intersection is found from a point and a direction, which carry no end, so the
        // segment is enforced here. On a segment of length 10, a hit 12 along fails the start test
        // (144 against 100), and one 2 behind the start fails the end test in the same way.
        const f32 l2 = ray.lengthSquared();
        const f32 fromStart = i.distanceSquaredTo(ray.Start);
        if (fromStart < l2 && i.distanceSquaredTo(ray.End) < l2 && fromStart < nearest) {
            nearest = fromStart;
            out = i;
            found = true;
        }
    }
    return found;
}

// The same scene is built twice: once as a single mesh in world space, and once as three meshes
// under a meta selector with their own nodes. Each random ray must then give the same answer from
// all three selectors and from the brute-force search.
TEST_F(RayTest, RandomRaysAgreeAcrossSelectorsAndWithBruteForce)
{
    // A hilly plane, a sphere above it and a large tilted triangle last.
    SMesh* plane = createHillPlaneMesh(core::vector2df(0.5f, 0.5f), core::size2du(16, 16), nullptr, 0.6f,
                                       core::vector2df(2, 2), core::vector2df(1, 1));
    SMesh* sphere = createSphereMesh(1.5f, 16, 16);
    SMesh* large = test::meshOfTriangles(
        {triangle3df(vector3df(-30, 2.5f, -30), vector3df(30, 3.5f, -30), vector3df(0, 3.0f, 40))});
    auto* sphereNode = new FakeSceneNode(smgr.rootNode(), &smgr, 2, ESNT_UNKNOWN, vector3df(0.5f, 1.2f, -0.5f));
    sphereNode->releaseReference();
    sphereNode->updateAbsoluteTransformation();

    // Everything as one mesh in world space for the plain and octree kinds.
    std::vector<triangle3df> world = test::trianglesOf(plane);
    // The loop variable is a copy because the corners are transformed in place. The plane and the
    // large triangle hang on a node that is not moved in this test, so their coordinates are
    // already world coordinates.
    for (triangle3df t : test::trianglesOf(sphere)) {
        sphereNode->absoluteTransformation().transformPointInPlace(t.A);
        sphereNode->absoluteTransformation().transformPointInPlace(t.B);
        sphereNode->absoluteTransformation().transformPointInPlace(t.C);
        world.push_back(t);
    }
    // Coming last, the large triangle is tested after smaller ones have set a best hit, which is
    // the order the corner rule gets wrong.
    world.push_back(test::trianglesOf(large)[0]);
    SMesh* all = test::meshOfTriangles(world);

    ITriangleSelector* plain = CTriangleSelector::create(all, node, false);
    ITriangleSelector* octree = COctTreeTriangleSelector::create(all, node, 16, false);
    CMetaTriangleSelector meta;
    // The sphere keeps its own node here, so the meta selector must combine parts with different
    // transformations, while the merged mesh has them baked in.
    for (auto [mesh, owner] : {std::pair<SMesh*, ISceneNode*>{plane, node}, {sphere, sphereNode}, {large, node}}) {
        ITriangleSelector* part = COctTreeTriangleSelector::create(mesh, owner, 8, false);
        meta.addSelector(part);
        // The meta selector holds its own reference, so the part stays alive after this release.
        part->releaseReference();
    }

    // A fixed seed repeats the same number sequence on each run, so a failing ray can be found
    // again by its index.
    std::mt19937 random(1234);
    std::uniform_real_distribution<f32> across(-4.5f, 4.5f);
    std::uniform_real_distribution<f32> height(-1.0f, 5.0f);
    s32 hits = 0;
    s32 cornerRuleWrong = 0;
    for (s32 i = 0; i < 1000; ++i) {
        // C++ leaves the order in which these arguments are evaluated open, so a given index may
        // mean a different ray under another compiler.
        const line3d ray(vector3df(across(random), height(random), across(random)),
                         vector3df(across(random), height(random), across(random)));
        vector3df expected;
        const bool expectHit = test::bruteNearestHit(world, ray, expected);

        vector3df got[3];
        bool found[3];
        ITriangleSelector* selectors[3] = {plain, octree, &meta};
        for (s32 k = 0; k < 3; ++k) {
            triangle3df t;
            found[k] = collision.rayHitPoint(ray, selectors[k], got[k], t);
            if (found[k]) {
                // Ties the returned triangle to the returned point: a triangle left over from an
                // earlier, farther candidate would normally lie off the hit.
                EXPECT_LT(distanceToPlaneOf(t, got[k]), 1e-4f) << i;
            }
        }
        // These stop the test at the first disagreement, since the point comparisons below make
        // sense only when all searches found a hit.
        ASSERT_EQ(found[0], expectHit) << "ray " << i;
        ASSERT_EQ(found[1], expectHit) << "ray " << i;
        ASSERT_EQ(found[2], expectHit) << "ray " << i;
        if (!expectHit)
            continue;
        ++hits;
        for (s32 k = 1; k < 3; ++k) {
            EXPECT_NEAR(got[k].X, got[0].X, 1e-5f) << "ray " << i << " selector " << k;
            EXPECT_NEAR(got[k].Y, got[0].Y, 1e-5f) << "ray " << i << " selector " << k;
            EXPECT_NEAR(got[k].Z, got[0].Z, 1e-5f) << "ray " << i << " selector " << k;
        }
        // The tolerance is wider than between the selectors because the oracle computes in double
        // precision and rounds to single only at the end.
        EXPECT_NEAR(got[0].X, expected.X, 1e-4f) << "ray " << i;
        EXPECT_NEAR(got[0].Y, expected.Y, 1e-4f) << "ray " << i;
        EXPECT_NEAR(got[0].Z, expected.Z, 1e-4f) << "ray " << i;

        vector3df literal;
        // The corner rule counts as wrong when it misses the hit altogether or lands more than
        // 0.001 units away, the square root of 1e-6.
        if (!cornerRejectingHit(world, ray, literal) || literal.distanceSquaredTo(expected) > 1e-6f)
            ++cornerRuleWrong;
    }
    // Without these two checks the test could pass while proving little: too few rays might hit
    // anything, or the scene might hold no ray that the corner rule gets wrong.
    EXPECT_GT(hits, 300);
    EXPECT_GT(cornerRuleWrong, 0);

    plain->releaseReference();
    octree->releaseReference();
    all->releaseReference();
    large->releaseReference();
    sphere->releaseReference();
    plane->releaseReference();
}

} // namespace
} // namespace ulx::scene
