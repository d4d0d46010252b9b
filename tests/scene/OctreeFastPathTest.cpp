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
