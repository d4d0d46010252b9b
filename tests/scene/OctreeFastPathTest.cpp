// The octree's two ways of handing out triangles give the same numbers: the
// copy it makes under a matrix that keeps points against the products, and
// the ray search that walks its runs against the search over the copied
// triangles, bit for bit, ties and negative zeros included.

#include "CollisionTestSupport.h"
#include "scene/COctTreeTriangleSelector.h"
#include "scene/CSceneCollisionManager.h"
#include "scene/GeometryCreator.h"
#include "support/FakeSceneManager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace ulx::scene {
namespace {

using core::line3d;
using core::triangle3df;
using core::vector3df;

bool sameBits(const vector3df& a, const vector3df& b)
{
    return std::bit_cast<u32>(a.X) == std::bit_cast<u32>(b.X) && std::bit_cast<u32>(a.Y) == std::bit_cast<u32>(b.Y) &&
           std::bit_cast<u32>(a.Z) == std::bit_cast<u32>(b.Z);
}

bool sameBits(const triangle3df& a, const triangle3df& b)
{
    return sameBits(a.A, b.A) && sameBits(a.B, b.B) && sameBits(a.C, b.C);
}

// Hands out the octree's triangles through the plain interface only, so the
// collision manager takes its path over the copied triangles.
class ForwardingSelector : public ITriangleSelector
{
public:
    explicit ForwardingSelector(const ITriangleSelector* inner) : Inner(inner) {}
    s32 triangleCount() const override { return Inner->triangleCount(); }
    void trianglesOnLine(triangle3df* out, s32 size, s32& count, const line3d& line,
                         const core::matrix4* transform) const override
    {
        Inner->trianglesOnLine(out, size, count, line, transform);
    }
    void trianglesInBox(triangle3df* out, s32 size, s32& count, const core::aabbox3df& box,
                        const core::matrix4* transform) const override
    {
        Inner->trianglesInBox(out, size, count, box, transform);
    }
    void allTriangles(triangle3df* out, s32 size, s32& count, const core::matrix4* transform) const override
    {
        Inner->allTriangles(out, size, count, transform);
    }
    ISceneNode* sceneNode() const override { return Inner->sceneNode(); }
    void setNodeToSkip(ISceneNode*) override {}
    void setDisabled(bool) override {}
    ITriangleSelector* clone(ISceneNode*) const override { return nullptr; }

private:
    const ITriangleSelector* Inner;
};

// The cells in the order the queries walk them: a cell, then its children.
void storedInWalkOrder(const COctTreeTriangleSelector::SOctreeCell* cell, std::vector<triangle3df>& out)
{
    for (u32 i = 0; i < cell->Triangles.size(); ++i)
        out.push_back(cell->Triangles[i]);
    for (const auto* child : cell->Child) {
        if (child)
            storedInWalkOrder(child, out);
    }
}

class OctreeFastPathTest : public ::testing::Test
{
protected:
    FakeSceneManager smgr;
    CSceneCollisionManager collision{&smgr, nullptr};
    FakeSceneNode* node = new FakeSceneNode(smgr.rootNode(), &smgr, 1);
    void SetUp() override { node->releaseReference(); }

    // A hilly plane whose corners on the axes are negative zeros, and two
    // triangles with the same corners in the same place, so rays meet ties.
    SMesh* tieMesh()
    {
        SMesh* plane = createHillPlaneMesh(core::vector2df(1, 1), core::size2du(24, 24), nullptr, 2,
                                           core::vector2df(2, 2), core::vector2df(1, 1));
        std::vector<triangle3df> triangles = test::trianglesOf(plane);
        plane->releaseReference();
        for (triangle3df& t : triangles) {
            for (vector3df* p : {&t.A, &t.B, &t.C}) {
                if (p->X == 0)
                    p->X = -0.0f;
                if (p->Z == 0)
                    p->Z = -0.0f;
            }
        }
        const triangle3df twin(vector3df(-3, 4, -3), vector3df(3, 4, -3), vector3df(0, 4, 3));
        triangles.push_back(twin);
        triangles.insert(triangles.begin() + 100, twin);
        return test::meshOfTriangles(triangles);
    }

    // Both searches over the same octree agree on every ray, both ways of
    // facing; returns how many of the rays hit.
    s32 expectSameHits(ITriangleSelector* octree, const std::vector<line3d>& rays)
    {
        ForwardingSelector copied(octree);
        s32 hits = 0;
        for (size_t i = 0; i < rays.size(); ++i) {
            for (const bool ignoreBackFaces : {false, true}) {
                vector3df fastPoint(7, 7, 7), copiedPoint(7, 7, 7);
                triangle3df fastTriangle, copiedTriangle;
                const bool fast = collision.rayHitPoint(rays[i], octree, fastPoint, fastTriangle, ignoreBackFaces);
                const bool slow =
                    collision.rayHitPoint(rays[i], &copied, copiedPoint, copiedTriangle, ignoreBackFaces);
                EXPECT_EQ(fast, slow) << "ray " << i;
                EXPECT_TRUE(sameBits(fastPoint, copiedPoint)) << "ray " << i;
                EXPECT_TRUE(sameBits(fastTriangle, copiedTriangle)) << "ray " << i;
                hits += fast ? 1 : 0;
            }
        }
        return hits;
    }
};

std::vector<line3d> mixedRays()
{
    std::vector<line3d> rays;
    std::mt19937 random(82);
    std::uniform_real_distribution<f32> across(-13, 13);
    std::uniform_real_distribution<f32> height(-3, 8);
    for (s32 i = 0; i < 600; ++i)
        rays.emplace_back(across(random), height(random), across(random), across(random), height(random),
                          across(random));
    // Down through grid corners, edges and the twins; along the axes; ending
    // on the twins' plane; a point.
    for (f32 x = -12; x <= 12; x += 1.5f)
        rays.emplace_back(x, 10, x, x, -10, x);
    rays.emplace_back(0, 10, 0, 0, -10, 0);
    rays.emplace_back(-0.0f, 10, -0.0f, -0.0f, -10, -0.0f);
    rays.emplace_back(-20, 1, 0, 20, 1, 0);
    rays.emplace_back(0.5f, 9, 0.5f, 0.5f, 4, 0.5f);
    rays.emplace_back(0.5f, 4, 0.5f, 0.5f, -9, 0.5f);
    rays.emplace_back(1, 1, 1, 1, 1, 1);
    return rays;
}

TEST_F(OctreeFastPathTest, RaySearchOverRunsMatchesTheSearchOverTheCopy)
{
    SMesh* mesh = tieMesh();
    // A node turned by zero degrees has negative zeros in its matrix and
    // still keeps points; one moved or turned does not.
    struct Placement
    {
        vector3df position;
        vector3df rotation;
        bool keepsPoints;
    };
    const Placement placements[] = {
        {vector3df(0, 0, 0), vector3df(0, 0, 0), true},
        {vector3df(0.25f, -1, 0.5f), vector3df(0, 0, 0), false},
        {vector3df(0, 0, 0), vector3df(0, 30, 10), false},
    };
    for (const Placement& p : placements) {
        node->setPosition(p.position);
        node->setRotation(p.rotation);
        node->updateAbsoluteTransformation();
        ASSERT_EQ(COctTreeTriangleSelector::keepsPoints(node->absoluteTransformation()), p.keepsPoints);
        for (const s32 perCell : {1, 16, 200}) {
            ITriangleSelector* octree = COctTreeTriangleSelector::create(mesh, node, perCell, false);
            EXPECT_GT(expectSameHits(octree, mixedRays()), 400) << perCell;
            // The clone carries the runs.
            ITriangleSelector* copy = octree->clone(node);
            octree->releaseReference();
            expectSameHits(copy, mixedRays());
            copy->releaseReference();
        }
    }
    mesh->releaseReference();
}

// Lone triangles of every shape the slab test sorts (plain, thin up to the
// 1:64 limit, past it, slivers, flat, tiny, beyond 2^20), turned at random
// at coordinates whose float steps are coarse; each gets rays through
// points a few steps outside its corners and edge midpoints, steep, slanted,
// grazing its plane, along an axis and ending there.
struct NearMissCase
{
    std::vector<triangle3df> triangles;
    std::vector<line3d> rays;
};

NearMissCase nearMissCase()
{
    NearMissCase c;
    std::mt19937 random(64);
    std::uniform_real_distribution<f32> unit(-1, 1);
    // The first side's length and the third corner's altitude over it.
    const f32 shapes[][2] = {{1, 0.9f},     {2, 0.05f},   {4, 4.0f / 63.0f}, {4, 4.0f / 70.0f}, {3, 1e-4f},
                             {2, 0},        {1e-4f, 5e-5f}, {1, 0.5f},        {0.5f, 0.01f}};
    const f32 bases[] = {0.0f, 3000.0f, -2900.5f, 3e6f};
    for (const f32 base : bases) {
        for (s32 k = 0; k < 9; ++k) {
            const f32 along = shapes[k][0], across = shapes[k][1];
            vector3df u(unit(random), unit(random), unit(random));
            u.normalize();
            vector3df w = u.cross(vector3df(unit(random), unit(random), unit(random)));
            w.normalize();
            const f32 step = static_cast<f32>(k);
            const vector3df at(base + 7.0f * step, base * 0.5f + unit(random), base - 3.0f * step);
            const triangle3df t(at, at + u * along, at + u * (along * 0.3f) + w * across);
            c.triangles.push_back(t);
            const vector3df n = t.normal();
            std::vector<vector3df> targets = {t.A, t.B, t.C, (t.A + t.B) * 0.5f, (t.B + t.C) * 0.5f,
                                              (t.C + t.A) * 0.5f};
            for (const vector3df& target : targets) {
                for (const s32 steps : {0, 1, 2, 5}) {
                    for (u32 axis = 0; axis < 3; ++axis) {
                        for (const f32 side : {-1.0f, 1.0f}) {
                            vector3df p = target;
                            for (s32 i = 0; i < steps; ++i)
                                p[axis] = std::nextafter(p[axis], side * std::numeric_limits<f32>::infinity());
                            vector3df lean(unit(random), unit(random), unit(random));
                            vector3df grazing = lean - n * (lean.dot(n) / n.dot(n)) + n * 1e-3f;
                            vector3df straight;
                            straight[(axis + 1) % 3] = 1;
                            for (const vector3df& d : {n, n + lean, grazing, straight, lean}) {
                                vector3df dir = d;
                                dir.normalize();
                                c.rays.emplace_back(p + dir * 3.0f, p - dir * 3.0f);
                            }
                            c.rays.emplace_back(p + lean * 2.0f, p);
                        }
                    }
                }
            }
        }
    }
    // Straight down onto the first triangle's corner at the origin, from
    // signed zeros and denormals; across everything from beyond 2^20, where
    // the slab test stays off.
    const f32 tiny = std::numeric_limits<f32>::denorm_min();
    for (const f32 x : {0.0f, -0.0f, tiny, -tiny}) {
        for (const f32 z : {0.0f, -0.0f, tiny, -tiny}) {
            c.rays.emplace_back(x, 5, z, x, -5, z);
            c.rays.emplace_back(x, 5, z, -x, -5, -z);
            c.rays.emplace_back(x + 1, 5, z, x, c.triangles[0].A.Y, z);
        }
    }
    c.rays.emplace_back(-2e6f, c.triangles[0].A.Y, 0.0f, 2e6f, c.triangles[0].A.Y, 0.0f);
    c.rays.emplace_back(3e6f, 3e6f, 3e6f, 0.0f, 0.0f, 0.0f);
    // Slivers whose third corner is a few float steps off the line of the
    // other two: their rounded edge tests let hits far off pass.
    for (s32 k = 0; k < 40; ++k) {
        const vector3df a(unit(random) * 50, unit(random) * 50, unit(random) * 50);
        vector3df along(unit(random), unit(random), unit(random));
        const vector3df b = a + along * 2.0f;
        vector3df m = (a + b) * 0.5f;
        for (s32 i = 0; i < k % 4 + 1; ++i)
            m[static_cast<u32>(k) % 3] = std::nextafter(m[static_cast<u32>(k) % 3], 1e9f);
        c.triangles.emplace_back(a, b, m);
        for (s32 i = 0; i < 60; ++i) {
            const vector3df p = m + vector3df(unit(random), unit(random), unit(random)) * 1.5f;
            const vector3df d(unit(random), unit(random), unit(random));
            c.rays.emplace_back(p + d * 2.0f, p - d * 2.0f);
        }
    }
    return c;
}

TEST_F(OctreeFastPathTest, RaysMissingLoneTrianglesByAFewStepsMatchTheCopy)
{
    const NearMissCase c = nearMissCase();
    SMesh* mesh = test::meshOfTriangles(c.triangles);
    node->setPosition(vector3df(0, 0, 0));
    node->updateAbsoluteTransformation();
    for (const s32 perCell : {1, 8}) {
        ITriangleSelector* octree = COctTreeTriangleSelector::create(mesh, node, perCell, false);
        EXPECT_GT(expectSameHits(octree, c.rays), 1000);
        octree->releaseReference();
    }
    // Rounding lets some hits out of their triangle's box: those are what
    // the slab test's slack must keep.
    ITriangleSelector* octree = COctTreeTriangleSelector::create(mesh, node, 1, false);
    ForwardingSelector copied(octree);
    s32 strays = 0;
    for (const line3d& ray : c.rays) {
        vector3df point;
        triangle3df hit;
        if (!collision.rayHitPoint(ray, &copied, point, hit))
            continue;
        core::aabbox3df box(hit.A);
        box.includePoint(hit.B);
        box.includePoint(hit.C);
        strays += box.containsPoint(point) ? 0 : 1;
    }
    EXPECT_GT(strays, 0);
    octree->releaseReference();
    mesh->releaseReference();
}

TEST_F(OctreeFastPathTest, CornersThatAreNotPlainNumbersTakeTheCopy)
{
    // A denormal, an infinite and a NaN corner: the products make other
    // numbers of them than the corners themselves, so the copy must be used.
    const f32 values[] = {std::numeric_limits<f32>::denorm_min(), std::numeric_limits<f32>::infinity(),
                          std::numeric_limits<f32>::quiet_NaN()};
    for (const f32 odd : values) {
        const std::vector<triangle3df> triangles = {
            triangle3df(vector3df(-2, 0, -2), vector3df(2, 0, -2), vector3df(0, 0, 2)),
            triangle3df(vector3df(-2, 1, -2), vector3df(odd, 1, -2), vector3df(0, 1, 2)),
        };
        SMesh* mesh = test::meshOfTriangles(triangles);
        ITriangleSelector* octree = COctTreeTriangleSelector::create(mesh, node, 1, false);
        s32 visited = 0;
        auto keepAll = [](const core::aabbox3df&) { return false; };
        auto count = [&visited](const triangle3df&) { ++visited; };
        EXPECT_FALSE(static_cast<COctTreeTriangleSelector*>(octree)->visitTrianglesOnLine(
            line3d(0, 5, 0, 0, -5, 0), keepAll, count));
        EXPECT_EQ(visited, 0);
        expectSameHits(octree, {line3d(0, 5, 0, 0, -5, 0), line3d(-1, 5, -1, -1, -5, -1)});
        octree->releaseReference();
        mesh->releaseReference();
    }
}

TEST_F(OctreeFastPathTest, QueriesUnderAMatrixThatKeepsPointsWriteTheProducts)
{
    SMesh* mesh = tieMesh();
    const f32 odd = std::numeric_limits<f32>::denorm_min();
    SMesh* denormal = test::meshOfTriangles(
        {triangle3df(vector3df(-0.0f, 0, 0), vector3df(odd, 1, 0), vector3df(0, 0, -0.0f)),
         triangle3df(vector3df(5, 5, 5), vector3df(6, 5, 5), vector3df(5, -0.0f, 6))});
    core::matrix4 turned;
    turned.setRotationRadians(vector3df(0, 0.3f, 0));
    const core::aabbox3df everything(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f);
    const line3d ray(-20, 1, -20, 20, 1.5f, 20);
    // Turned by zero degrees (negative zeros that keep points), moved by a
    // negative zero (which does not), moved for real.
    const vector3df positions[] = {vector3df(0, 0, 0), vector3df(0, 0, 0), vector3df(0, 0, -0.0f),
                                   vector3df(0.5f, 0, 0)};
    for (s32 placement = 0; placement < 4; ++placement) {
        node->setPosition(positions[placement]);
        node->setRotation(vector3df(0, 0, 0));
        node->updateAbsoluteTransformation();
        for (SMesh* m : {mesh, denormal}) {
            auto* octree = COctTreeTriangleSelector::create(m, node, 4, false);
            std::vector<triangle3df> stored;
            storedInWalkOrder(octree->root(), stored);
            const core::matrix4* transforms[] = {nullptr, &turned};
            for (const core::matrix4* transform : transforms) {
                // What the selector hands out: the given matrix after the node's.
                core::matrix4 m4;
                if (transform)
                    m4 = *transform;
                m4.multiplyInPlace(node->absoluteTransformation());
                std::vector<triangle3df> out(stored.size());
                s32 count = 0;
                octree->trianglesInBox(out.data(), static_cast<s32>(out.size()), count, everything, transform);
                ASSERT_EQ(count, static_cast<s32>(stored.size()));
                for (size_t i = 0; i < stored.size(); ++i) {
                    triangle3df expected;
                    m4.transformPointInto(expected.A, stored[i].A);
                    m4.transformPointInto(expected.B, stored[i].B);
                    m4.transformPointInto(expected.C, stored[i].C);
                    EXPECT_TRUE(sameBits(out[i], expected)) << placement << " " << i;
                }
                // The line's triangles are the box's, in the same order.
                std::vector<triangle3df> onLine(stored.size());
                s32 lineCount = 0;
                octree->trianglesOnLine(onLine.data(), static_cast<s32>(onLine.size()), lineCount, ray, transform);
                EXPECT_GT(lineCount, 0);
                size_t at = 0;
                for (s32 i = 0; i < lineCount; ++i) {
                    while (at < out.size() && !sameBits(out[at], onLine[static_cast<size_t>(i)]))
                        ++at;
                    EXPECT_LT(at, out.size()) << placement << " " << i;
                }
            }
            octree->releaseReference();
        }
    }
    denormal->releaseReference();
    mesh->releaseReference();
}

} // namespace
} // namespace ulx::scene
