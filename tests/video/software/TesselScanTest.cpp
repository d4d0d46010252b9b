// The shared scan conversion (told on the Gouraud members): which pixels a
// triangle covers, what is locked, and the sort and orientation rules.

#include "support/TesselTarget.h"
#include "video/software/CDepthBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ulx::video {
namespace {

using pixeltest::screenVertex;
using pixeltest::TesselTarget;
using Pixels = std::set<std::pair<u32, u32>>;

// Counts the locks, to see that a skipped triangle locks nothing.
class CountingImage : public CImage
{
public:
    CountingImage(u32 w, u32 h) : CImage(ECF_A8R8G8B8, core::size2du(w, h)) {}
    void* lock() override
    {
        ++locks;
        return CImage::lock();
    }
    // Only counts and does not call the base class, unlike lock(), which forwards to hand out the
    // real pixels.
    void unlock() override { ++unlocks; }
    int locks = 0, unlocks = 0;
};

class CountingDepth : public CDepthBuffer
{
public:
    explicit CountingDepth(u32 w, u32 h) : CDepthBuffer(core::size2du(w, h)) {}
    void* lock() override
    {
        ++locks;
        return CDepthBuffer::lock();
    }
    int locks = 0;
};

// Draws one triangle with a new shader on a new target, so the returned set holds this triangle's
// pixels alone. The vertices are copies, and their addresses stay valid for the whole call.
Pixels draw(ITesselShader* (*create)(IDepthBuffer*), STesselVertex a, STesselVertex b, STesselVertex c, u32 size = 32)
{
    TesselTarget t(size, size);
    ITesselShader* shader = create(t.depth);
    t.bind(shader);
    shader->drawTriangle(&a, &b, &c);
    shader->releaseReference();
    return t.written();
}

// The set is ordered by x first, so within the returned row begin() is the leftmost pixel and
// rbegin() the rightmost. The tests below rely on this.
Pixels rowOf(const Pixels& p, u32 y)
{
    Pixels r;
    for (const auto& q : p)
        if (q.second == y)
            r.insert(q);
    return r;
}

TEST(TesselScan, SpanCoversCeilOfStartToCeilOfEndMinusOne)
{
    struct Case
    {
        f32 from, to;
        // Both ends are inclusive; first 1 with last 0 stands for an empty span. From 10.5 to 10.9
        // the ceilings are both 11, so the run would be 11 to 10 and nothing is drawn.
        u32 first, last;
    } cases[] = {{10.2f, 13.0f, 11, 12}, {10.0f, 13.0f, 10, 12}, {10.5f, 10.9f, 1, 0}, {0.0f, 1.0f, 0, 0}};
    for (const Case& c : cases) {
        // A flat-top triangle whose row 0 runs from `from` to `to`.
        const Pixels p = draw(createTriangleRendererGouraud2, screenVertex(c.from, 0), screenVertex(c.to, 0),
                              screenVertex(c.from, 1));
        Pixels expected;
        for (u32 x = c.first; x <= c.last && c.first <= c.last; ++x)
            expected.insert({x, 0});
        // The whole set is compared, so a pixel in row 1, where the triangle ends, would fail too.
        EXPECT_EQ(p, expected) << c.from << " to " << c.to;
    }
}

TEST(TesselScan, FlatTopAndFlatBottomDrawTheirOneHalf)
{
    // Flat top: rows 2..5; flat bottom: rows 2..4 (row 1 is its apex, an
    // empty span). Both orders of the equal pair.
    const Pixels top = draw(createTriangleRendererGouraud2, screenVertex(0, 2), screenVertex(8, 2), screenVertex(4, 6));
    const Pixels topSwapped =
        draw(createTriangleRendererGouraud2, screenVertex(8, 2), screenVertex(0, 2), screenVertex(4, 6));
    const Pixels bottom =
        draw(createTriangleRendererGouraud2, screenVertex(4, 1), screenVertex(0, 5), screenVertex(8, 5));
    EXPECT_EQ(top, topSwapped);
    auto rows = [](const Pixels& p) {
        std::set<u32> r;
        for (const auto& q : p)
            r.insert(q.second);
        return r;
    };
    // The row of the lower end is left out, here row 6, just as row 5 is for the flat bottom. In
    // row 5 the edges stand at 3 and 5, which still gives the pixels 3 and 4.
    EXPECT_EQ(rows(top), (std::set<u32>{2, 3, 4, 5}));
    EXPECT_EQ(rows(bottom), (std::set<u32>{2, 3, 4}));
    // Row 2 of the flat top: 0..7; row 4 of the flat bottom: ceil(1) .. ceil(7) - 1.
    EXPECT_EQ(rowOf(top, 2).size(), 8u);
    EXPECT_EQ(*rowOf(bottom, 4).begin(), (std::pair<u32, u32>{1, 4}));
    EXPECT_EQ(rowOf(bottom, 4).size(), 6u);
}

TEST(TesselScan, TriangleOfOneRowLevelDrawsAndLocksNothing)
{
    ITesselShader* (*members[])(IDepthBuffer*) = {createTriangleRendererGouraud2, createTriangleRendererGouraudAlpha2,
                                                   createTriangleRendererGouraudAlphaNoZ2,
                                                   createTriangleRendererTextureGouraud2};
    for (auto create : members) {
        auto* image = new CountingImage(16, 16);
        auto* depth = new CountingDepth(16, 16);
        ITesselShader* shader = create(depth);
        shader->setRenderTarget(image, core::recti(0, 0, 16, 16));
        const STesselVertex a = screenVertex(1, 3), b = screenVertex(9, 3), c = screenVertex(5, 3);
        // A NaN height makes every comparison in the sort false, and the triangle must still be
        // dropped before anything is locked.
        const STesselVertex n = screenVertex(1, NAN);
        shader->drawTriangle(&a, &b, &c);
        shader->drawTriangle(&a, &n, &c);
        // The counts run over both draws, so zero covers the flat triangle and the NaN one.
        EXPECT_EQ(image->locks, 0);
        EXPECT_EQ(depth->locks, 0);
        // Shader, image and depth buffer each have a reference held by this test, so each is
        // released on its own.
        shader->releaseReference();
        image->releaseReference();
        depth->releaseReference();
    }
}

TEST(TesselScan, LocksOncePerTriangleAndUnlocks)
{
    auto* image = new CountingImage(16, 16);
    auto* depth = new CountingDepth(16, 16);
    ITesselShader* shader = createTriangleRendererGouraud2(depth);
    shader->setRenderTarget(image, core::recti(0, 0, 16, 16));
    // The heights 1, 3 and 9 give an upper and a lower part, and one lock must serve both.
    const STesselVertex a = screenVertex(1, 1), b = screenVertex(9, 3), c = screenVertex(5, 9);
    shader->drawTriangle(&a, &b, &c);
    EXPECT_EQ(image->locks, 1);
    EXPECT_EQ(image->unlocks, 1);
    EXPECT_EQ(depth->locks, 1);
    shader->releaseReference();
    image->releaseReference();
    depth->releaseReference();
}

TEST(TesselScan, VertexOrderAndWindingDoNotChangeCoverage)
{
    const STesselVertex v[3] = {screenVertex(2.3f, 1.7f), screenVertex(20.6f, 9.2f), screenVertex(7.1f, 25.5f)};
    const Pixels reference = draw(createTriangleRendererGouraud2, v[0], v[1], v[2]);
    // Guards against an empty reference, with which all the comparisons below would pass. The
    // triangle's area is about 200 pixels.
    EXPECT_GT(reference.size(), 100u);
    // Must start in ascending order: next_permutation() returns false after the last arrangement,
    // so only then are all six visited, three for each winding.
    int order[3] = {0, 1, 2};
    do {
        EXPECT_EQ(draw(createTriangleRendererGouraud2, v[order[0]], v[order[1]], v[order[2]]), reference);
    } while (std::next_permutation(order, order + 3));
}

TEST(TesselScan, SharedEdgesLeaveNoGapAndNoOverlap)
{
    // A quad split along its diagonal p-q, at several slopes of that edge.
    const f32 tops[] = {0.5f, 3.0f, 7.25f, 12.0f, 20.9f, 30.0f};
    for (f32 top : tops) {
        // As top grows, q moves left: from 0.5 the edge runs right to 30.75, from 20.9 it is
        // almost upright, and from 30 it leans left to 16.
        const STesselVertex p = screenVertex(top, 0.5f), q = screenVertex(31.0f - top * 0.5f, 31.0f);
        const STesselVertex left = screenVertex(0.5f, 18.3f), right = screenVertex(31.5f, 9.7f);
        const Pixels one = draw(createTriangleRendererGouraud2, p, q, left);
        // The shared edge is given in the opposite direction, so its coverage must not depend on
        // which end comes first.
        const Pixels two = draw(createTriangleRendererGouraud2, q, p, right);
        Pixels both;
        for (const auto& x : one)
            EXPECT_EQ(two.count(x), 0u) << "overlap at " << x.first << "," << x.second << " slope top " << top;
        both.insert(one.begin(), one.end());
        both.insert(two.begin(), two.end());
        // Each row of the union is one run without a hole.
        for (u32 y = 0; y < 32; ++y) {
            const Pixels r = rowOf(both, y);
            if (r.empty())
                continue;
            // For a run from column 4 to 9 the width is 9 - 4 + 1 = 6, and fewer than six pixels
            // in the set mean a hole.
            EXPECT_EQ(r.rbegin()->first - r.begin()->first + 1, r.size()) << "gap in row " << y << " top " << top;
        }
    }
}

} // namespace
} // namespace ulx::video
