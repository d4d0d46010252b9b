// The wireframe member: major-axis lines without their last point, depth
// tested, in the colour of the first end.

#include "support/TesselTarget.h"

#include <gtest/gtest.h>

namespace ulx::video {
namespace {

using pixeltest::screenVertex;
using pixeltest::TesselTarget;
using Pixels = std::set<std::pair<u32, u32>>;

struct Wire : ::testing::Test
{
    TesselTarget t{32, 32};
    ITesselShader* shader = createTriangleRendererTextureWire2(t.depth);
    Wire() { t.bind(shader); }
    ~Wire() override { shader->releaseReference(); }

    Pixels line(f32 x0, f32 y0, f32 x1, f32 y1)
    {
        t.fill(TesselTarget::Sentinel);
        t.setDepth(0.0f);
        const STesselVertex a = screenVertex(x0, y0), b = screenVertex(x1, y1);
        shader->drawLine(&a, &b);
        return t.written();
    }
};

Pixels run(std::initializer_list<std::pair<u32, u32>> p) { return Pixels(p); }

TEST_F(Wire, LinesStopBeforeTheirLastPoint)
{
    struct Case
    {
        f32 x0, y0, x1, y1;
        Pixels expected;
    } cases[] = {
        {10, 3, 15, 3, run({{10, 3}, {11, 3}, {12, 3}, {13, 3}, {14, 3}})},
        {15, 3, 10, 3, run({{15, 3}, {14, 3}, {13, 3}, {12, 3}, {11, 3}})},
        {10.9f, 3.2f, 15.1f, 3.9f, run({{10, 3}, {11, 3}, {12, 3}, {13, 3}, {14, 3}})},
        {3.2f, 3.7f, 3.9f, 3.1f, run({})},
        // 45 degrees: one step on each axis per pixel.
        {0, 0, 5, 5, run({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}})},
        {5, 0, 0, 5, run({{5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}})},
        // Steeper: one pixel per row. The lower end comes first.
        {2, 6, 0, 0, run({{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}})},
        // Shallow: one pixel per column.
        {0, 0, 6, 2, run({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(line(c.x0, c.y0, c.x1, c.y1), c.expected) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
}

TEST_F(Wire, ColourFromTheFirstEndAndDepthTest)
{
    STesselVertex a = screenVertex(2, 2, 1.0f, 1.0f, 0.5f, 0.0f), b = screenVertex(8, 2, 1.0f, 0.0f, 1.0f, 1.0f);
    t.setDepth(0.0f);
    shader->drawLine(&a, &b);
    EXPECT_EQ(t.pixel(2, 2), 0x00ff7f00u);
    EXPECT_EQ(t.pixel(7, 2), 0x00ff7f00u);
    EXPECT_EQ(t.depthAt(4, 2), 1.0f);

    // Equal stored depth draws, nearer hides.
    t.fill(0);
    t.setDepth(1.0f);
    shader->drawLine(&b, &a);
    EXPECT_EQ(t.pixel(5, 2), 0x0000ffffu);
    t.fill(0);
    t.setDepth(1.5f);
    shader->drawLine(&a, &b);
    EXPECT_EQ(t.pixel(5, 2), 0u);
    const STesselVertex n = screenVertex(2, 2, NAN), m = screenVertex(8, 2, NAN);
    t.setDepth(0.0f);
    shader->drawLine(&n, &m);
    EXPECT_EQ(t.pixel(5, 2), 0u);
}

TEST_F(Wire, DepthIsSteppedAlongTheLine)
{
    const STesselVertex a = screenVertex(0, 0, 1.0f), b = screenVertex(4, 0, 3.0f);
    t.setDepth(0.0f);
    shader->drawLine(&a, &b);
    EXPECT_EQ(t.depthAt(0, 0), 1.0f);
    EXPECT_EQ(t.depthAt(1, 0), 1.5f);
    EXPECT_EQ(t.depthAt(3, 0), 2.5f);
    EXPECT_EQ(t.depthAt(4, 0), 0.0f);
}

TEST_F(Wire, TriangleEdgesAfterSorting)
{
    // Records carry colour × w; the edges divide it out again.
    const STesselVertex a = screenVertex(4, 2, 2.0f, 1.0f, 0.0f, 0.0f);
    const STesselVertex b = screenVertex(20, 10, 2.0f, 0.0f, 1.0f, 0.0f);
    const STesselVertex c = screenVertex(6, 24, 2.0f, 0.0f, 0.0f, 0.5f);
    int order[3] = {0, 1, 2};
    const STesselVertex* v[3] = {&a, &b, &c};
    do {
        t.fill(TesselTarget::Sentinel);
        t.setDepth(0.0f);
        shader->drawTriangle(v[order[0]], v[order[1]], v[order[2]]);
        EXPECT_EQ(t.pixel(4, 2), 0x00ff0000u);  // a: edges a-b and a-c
        EXPECT_EQ(t.pixel(20, 10), 0x0000ff00u); // b: edge b-c only
        EXPECT_EQ(t.pixel(6, 24), TesselTarget::Sentinel);
        EXPECT_EQ(t.pixel(5, 13), 0x00ff0000u); // on a-c
        EXPECT_EQ(t.pixel(13, 17), 0x0000ff00u); // on b-c
    } while (std::next_permutation(order, order + 3));

    // A degenerate triangle still draws its edges.
    t.fill(TesselTarget::Sentinel);
    const STesselVertex p = screenVertex(1, 1), q = screenVertex(9, 1), r = screenVertex(5, 1);
    shader->drawTriangle(&p, &q, &r);
    EXPECT_EQ(t.written().size(), 9u); // 1..9 on row 1
}

TEST_F(Wire, BlueHalfGivesHalfChannel)
{
    const STesselVertex a = screenVertex(0, 0, 1.0f, 0.5f, 1.0f, 0.5f), b = screenVertex(3, 0);
    shader->drawLine(&a, &b);
    EXPECT_EQ(t.pixel(1, 0), 0x007fff7fu);
}

} // namespace
} // namespace ulx::video
