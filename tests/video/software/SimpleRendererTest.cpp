// The simple software driver's triangle renderers and z-buffer on small
// A1R5G5B5 surfaces filled with a sentinel.

#include "video/CImage.h"
#include "video/software/CTRTextureGouraud.h"
#include "video/software/IZBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace ulx::video {
namespace {

constexpr u16 sentinel = 0x1234;

S2DVertex at(s32 x, s32 y, s16 z = 100, u16 colour = 0xffff, s32 u = 0, s32 v = 0)
{
    S2DVertex p;
    p.X = x;
    p.Y = y;
    p.Z = z;
    p.Color = colour;
    p.U = u;
    p.V = v;
    return p;
}

// A surface of w x h with its z-buffer (cleared) and a 4 x 4 white texture,
// and one renderer bound to the whole surface or a viewport.
struct Target
{
    Target(u32 w, u32 h, u32 rendererIndex, core::recti area = core::recti(0, 0, -1, -1))
        : width(w), height(h)
    {
        surface = new CImage(ECF_A1R5G5B5, core::size2du(w, h));
        fill(sentinel);
        zbuffer = makeZBuffer(core::size2di(static_cast<s32>(w), static_cast<s32>(h)));
        zbuffer->clearDepth();
        texture = new CImage(ECF_A1R5G5B5, core::size2du(4, 4));
        texture->fill(SColor(0xffffffff));
        renderer = triangleRendererMakers[rendererIndex](zbuffer);
        if (area.LowerRightCorner.X < 0)
            area = core::recti(0, 0, static_cast<s32>(w), static_cast<s32>(h));
        renderer->useSurface(surface, area);
        renderer->useTexture(texture);
    }
    ~Target()
    {
        renderer->releaseReference();
        texture->releaseReference();
        zbuffer->releaseReference();
        surface->releaseReference();
    }
    void fill(u16 value)
    {
        u16* p = static_cast<u16*>(surface->lock());
        for (u32 i = 0; i < width * height; ++i)
            p[i] = value;
    }
    u16 pixel(u32 x, u32 y) const { return static_cast<const u16*>(surface->lock())[y * width + x]; }
    void draw(const std::vector<S2DVertex>& vertices, bool culling = false)
    {
        renderer->enableCulling(culling);
        std::vector<u16> indices;
        for (u16 i = 0; i < vertices.size(); ++i)
            indices.push_back(i);
        renderer->rasterizeTriangles(vertices.data(), static_cast<u32>(vertices.size()), indices.data(),
                                     static_cast<u32>(vertices.size() / 3));
    }
    u32 written() const
    {
        u32 n = 0;
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
                n += pixel(x, y) != sentinel;
        return n;
    }

    u32 width;
    u32 height;
    CImage* surface;
    IZBuffer* zbuffer;
    CImage* texture;
    ITriangleRenderer* renderer;
};

TEST(SimpleRenderer, SkipsTrianglesBehindAndFlatOnes)
{
    for (u32 r = 0; r < 10; ++r) {
        SCOPED_TRACE(r);
        Target t(32, 32, r);
        // The farthest stored depth, so negative depths would pass the test.
        const auto lowest = [&t] {
            for (u32 i = 0; i < 32 * 32; ++i)
                t.zbuffer->lock()[i] = -32768;
        };
        lowest();
        t.draw({at(2, 2, -1), at(20, 4, -5), at(4, 20, -300)});
        EXPECT_EQ(t.written(), 0u) << "all Z negative";
        t.draw({at(2, 2, -1), at(20, 4, 0), at(4, 20, -300)});
        EXPECT_GT(t.written(), 0u) << "one Z not negative";
        t.fill(sentinel);
        lowest();
        t.draw({at(5, 2), at(5, 20), at(5, 9)});
        t.draw({at(2, 7), at(20, 7), at(9, 7)});
        EXPECT_EQ(t.written(), 0u) << "equal X or equal Y";
    }
}

TEST(SimpleRenderer, CullingKeepsClockwiseScreenTriangles)
{
    Target t(16, 16, 2);
    t.draw({at(0, 0), at(0, 10), at(10, 0)}, true);
    EXPECT_EQ(t.written(), 0u);
    t.draw({at(0, 0), at(10, 0), at(0, 10)}, true);
    EXPECT_GT(t.written(), 0u);
}

TEST(SimpleRenderer, RightEdgeRoundsToTheNearestColumn)
{
    // Row 1 of each: the right edge crosses it at x = 10.5 and x = 10.4.
    for (u32 r : {0u, 2u, 4u, 6u, 8u}) {
        SCOPED_TRACE(r);
        Target half(64, 8, r);
        half.draw({at(0, 0), at(21, 2), at(0, 2)});
        EXPECT_NE(half.pixel(10, 1), sentinel);
        EXPECT_EQ(half.pixel(11, 1), sentinel);
        Target less(64, 8, r);
        less.draw({at(0, 0), at(52, 5), at(0, 5)});
        EXPECT_NE(less.pixel(9, 1), sentinel);
        EXPECT_EQ(less.pixel(10, 1), sentinel);
    }
}

TEST(SimpleRenderer, NoRendererWritesOutsideTheViewport)
{
    // A 641 x 481 surface drawn through the viewport (0, 0, 640, 480):
    // column 640 and row 480 must keep the sentinel.
    for (u32 r = 0; r < 10; ++r) {
        SCOPED_TRACE(r);
        Target t(641, 481, r, core::recti(0, 0, 640, 480));
        t.draw({at(-100, -50), at(900, 240), at(320, 700), at(639, 0), at(700, 479), at(640, 480),
                at(0, 479), at(639, 479), at(639, 300)});
        for (u32 y = 0; y < 481; ++y)
            ASSERT_EQ(t.pixel(640, y), sentinel) << y;
        for (u32 x = 0; x < 641; ++x)
            ASSERT_EQ(t.pixel(x, 480), sentinel) << x;
        EXPECT_GT(t.written(), 1000u);
    }
}

TEST(SimpleRenderer, TextureRepeatsByMasking)
{
    // U = 300 texels on a 256-wide texture reads column 44.
    Target t(16, 16, 4);
    CImage* texture = new CImage(ECF_A1R5G5B5, core::size2du(256, 2));
    texture->fill(SColor(0xff000000));
    texture->putPixel(44, 0, SColor(0xffff0000));
    texture->putPixel(44, 1, SColor(0xffff0000));
    t.renderer->useTexture(texture);
    texture->releaseReference();
    const s32 u = 300 * 256;
    t.draw({at(0, 0, 100, 0, u, 0), at(12, 0, 100, 0, u, 0), at(0, 12, 100, 0, u, 0)});
    EXPECT_EQ(t.pixel(2, 2), 0xfc00);
}

// A screen-parallel quad that maps 8 pixels to a texel reads texel x / 8 at
// every pixel of every row, whatever the span width: the per-pixel steps are
// the exact quotient, not a product with a rounded reciprocal, which lost one
// unit for some widths and moved cell edges by up to a texel.
TEST(SimpleRenderer, ScreenParallelQuadMapsEveryTexelExactly)
{
    Target t(128, 128, 6);
    CImage* texture = new CImage(ECF_A1R5G5B5, core::size2du(16, 16));
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x)
            texture->putPixel(x, y, SColor(255, x * 16, y * 16, 0));
    t.renderer->useTexture(texture);
    texture->releaseReference();
    const s32 one = 16 << 8;
    t.draw({at(0, 0, 100, 0xffff, 0, 0), at(128, 0, 100, 0xffff, one, 0), at(128, 128, 100, 0xffff, one, one),
            at(0, 0, 100, 0xffff, 0, 0), at(128, 128, 100, 0xffff, one, one), at(0, 128, 100, 0xffff, 0, one)});
    u32 wrong = 0;
    for (u32 y = 0; y < 128; ++y)
        for (u32 x = 0; x < 128; ++x) {
            const u16 p = t.pixel(x, y);
            // (t × 31) >> 5 of the texel's 5-bit red and green.
            const u32 r = (((x / 8) * 2) * 31) >> 5, g = (((y / 8) * 2) * 31) >> 5;
            wrong += p != static_cast<u16>(0x8000 | r << 10 | g << 5);
        }
    EXPECT_EQ(wrong, 0u);
}

TEST(SimpleRenderer, ModulationAndSaturatedAdd)
{
    const auto red = [](u16 p) { return (p >> 10) & 31; };
    {
        // Renderer 9: a surface red of 20 plus a texel red of 15.
        Target t(16, 16, 9);
        t.fill(0x8000 | 20 << 10);
        t.texture->fill(SColor(0xff000000 | (15u << 19)));
        t.draw({at(0, 0), at(12, 0), at(0, 12)});
        EXPECT_EQ(red(t.pixel(2, 2)), 31u);
        EXPECT_EQ(t.pixel(2, 2) & 0x8000, 0x8000);
        // The depth was tested but not written.
        EXPECT_EQ(t.zbuffer->lock()[2 * 16 + 2], 0);
    }
    {
        // Renderer 6: texel red 31 times vertex red 31 gives 30.
        Target t(16, 16, 6);
        t.texture->fill(SColor(0xffff0000));
        const u16 vertexRed = 0x8000 | 31 << 10;
        t.draw({at(0, 0, 100, vertexRed), at(12, 0, 100, vertexRed), at(0, 12, 100, vertexRed)});
        EXPECT_EQ(t.pixel(2, 2), 0x8000 | 30 << 10);
    }
    {
        // Renderer 2: white vertices give white with the alpha bit; renderer
        // 0 writes the top vertex's word unchanged.
        Target g(16, 16, 2);
        g.draw({at(0, 0, 100, 0x7fff), at(12, 0, 100, 0x7fff), at(0, 12, 100, 0x7fff)});
        EXPECT_EQ(g.pixel(2, 2), 0xffff);
        Target f(16, 16, 0);
        f.draw({at(0, 0, 100, 0x0123), at(12, 0, 100, 0x7fff), at(0, 12, 100, 0x7fff)});
        EXPECT_EQ(f.pixel(2, 2), 0x0123);
    }
}

TEST(SimpleRenderer, DepthTestKeepsTheNearerTriangle)
{
    for (u32 r : {0u, 2u, 4u, 6u}) {
        SCOPED_TRACE(r);
        Target t(16, 16, r);
        t.texture->fill(SColor(0xff00ff00));
        t.draw({at(0, 0, 200, 0x801f), at(12, 0, 200, 0x801f), at(0, 12, 200, 0x801f)});
        const u16 first = t.pixel(2, 2);
        t.draw({at(0, 0, 100, 0xfc00), at(12, 0, 100, 0xfc00), at(0, 12, 100, 0xfc00)});
        EXPECT_EQ(t.pixel(2, 2), first) << "farther: hidden";
        t.texture->fill(SColor(0xffffffff));
        t.draw({at(0, 0, 300, 0xfc00), at(12, 0, 300, 0xfc00), at(0, 12, 300, 0xfc00)});
        EXPECT_NE(t.pixel(2, 2), first) << "nearer: drawn";
        EXPECT_EQ(t.zbuffer->lock()[2 * 16 + 2], 300);
    }
    // Renderer 8 has no depth test.
    Target n(16, 16, 8);
    n.zbuffer->lock()[2 * 16 + 2] = 32000;
    n.draw({at(0, 0, 1), at(12, 0, 1), at(0, 12, 1)});
    EXPECT_NE(n.pixel(2, 2), sentinel);
}

TEST(SimpleRenderer, WireRenderersDrawOnlyEdgePixels)
{
    for (u32 r : {1u, 3u, 5u, 7u}) {
        SCOPED_TRACE(r);
        Target t(32, 32, r);
        t.draw({at(0, 0), at(20, 0), at(0, 20)});
        EXPECT_NE(t.pixel(0, 5), sentinel);
        EXPECT_EQ(t.pixel(5, 5), sentinel);
        EXPECT_NE(t.pixel(15, 5), sentinel);
    }
}

TEST(SimpleRenderer, IndexPastTheVerticesDropsOnlyItsTriangle)
{
    Target t(32, 32, 2);
    const S2DVertex v[4] = {at(0, 0), at(10, 0), at(0, 10), at(20, 20)};
    const u16 indices[6] = {0, 1, 4, 0, 1, 2};
    t.renderer->rasterizeTriangles(v, 4, indices, 2);
    EXPECT_NE(t.pixel(2, 2), sentinel);
    Target alone(32, 32, 2);
    alone.renderer->rasterizeTriangles(v, 4, indices, 1);
    EXPECT_EQ(alone.written(), 0u);
}

TEST(SimpleRenderer, HostileCoordinatesStayInsideTheViewport)
{
    // Coordinates at the ends of the 32-bit range: the culling products,
    // the differences and the span offsets would overflow 32-bit (and the
    // products 64-bit) arithmetic. Drawn through a viewport inside the
    // surface, the border must keep its sentinel.
    const s32 big = INT_MAX;
    const s32 small = INT_MIN;
    const std::vector<S2DVertex> hostile = {
        at(small, small), at(big, 5), at(3, big),
        at(small, 3), at(big, 4), at(5, 30),
        at(-5, -5, 100, 0xffff, small, big), at(40, 3, 100, 0xffff, big, small), at(3, 40, 100, 0xffff, 7, -9),
        at(small, big), at(big, small), at(big, big),
        at(small, 10, 100, 0xffff, big, big), at(20, small, 32767), at(big, 20, -32768),
    };
    for (u32 r = 0; r < 10; ++r) {
        SCOPED_TRACE(r);
        Target t(48, 48, r, core::recti(8, 8, 40, 40));
        t.draw(hostile, false);
        t.draw(hostile, true);
        for (u32 y = 0; y < 48; ++y) {
            for (u32 x = 0; x < 48; ++x) {
                if (x < 8 || x >= 40 || y < 8 || y >= 40) {
                    ASSERT_EQ(t.pixel(x, y), sentinel) << x << ", " << y;
                }
            }
        }
    }
}

TEST(SimpleRenderer, MissingPartsDrawNothing)
{
    // A textured renderer without a texture, and a depth-testing one whose
    // z-buffer does not fit the surface.
    Target textured(16, 16, 6);
    textured.renderer->useTexture(nullptr);
    textured.draw({at(0, 0), at(12, 0), at(0, 12)});
    EXPECT_EQ(textured.written(), 0u);
    Target small(16, 16, 2);
    small.zbuffer->resize(core::size2di(4, 4));
    small.draw({at(0, 0), at(12, 0), at(0, 12)});
    EXPECT_EQ(small.written(), 0u);
}

TEST(ZBuffer, ClearsResizesAndRefusesImpossibleSizes)
{
    IZBuffer* z = makeZBuffer(core::size2di(3, 2));
    ASSERT_NE(z->lock(), nullptr);
    // Zero-filled when allocated.
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(z->lock()[i], 0);
    z->lock()[5] = 77;
    z->resize(core::size2di(3, 2));
    EXPECT_EQ(z->lock()[5], 77) << "same size keeps the values";
    z->clearDepth();
    EXPECT_EQ(z->lock()[5], 0);
    z->resize(core::size2di(5, 4));
    EXPECT_EQ(z->size(), core::size2di(5, 4));
    for (u32 i = 0; i < 20; ++i)
        EXPECT_EQ(z->lock()[i], 0);
    z->resize(core::size2di(100000, 100000));
    EXPECT_EQ(z->lock(), nullptr);
    EXPECT_EQ(z->size(), core::size2di(0, 0));
    z->clearDepth();
    z->releaseReference();

    IZBuffer* empty = makeZBuffer(core::size2di(0, 0));
    EXPECT_EQ(empty->lock(), nullptr);
    empty->releaseReference();
}

} // namespace
} // namespace ulx::video
