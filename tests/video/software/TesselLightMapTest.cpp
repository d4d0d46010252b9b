// Lightmap members: the c0 × c1 products per factor, the Gouraud factor, the
// point-sampled routine of the factor-4 member, the leading-pixel skip and
// wrap below 0 in both stages.

#include "support/TesselTarget.h"
#include "video/software/CSoftwareTexture2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace ulx::video {
namespace {

using pixeltest::screenVertex;
using pixeltest::TesselTarget;
using pixeltest::textures::make;
using pixeltest::textures::solid;

SColor grey(u32 v, u32 a = 255) { return SColor(a, v, v, v); }
u32 greyWord(u32 v) { return v << 16 | v << 8 | v; }

struct Tri
{
    STesselVertex a, b, c;
};
// Over (0..5, 0) and more, at constant coordinates in both stages.
Tri covering(f32 w, f32 u0 = 0, f32 v0 = 0, f32 u1 = 0, f32 v1 = 0, f32 colour = 1)
{
    Tri t{screenVertex(0, 0, w, colour, colour, colour, 1, u0, v0),
          screenVertex(12, 0, w, colour, colour, colour, 1, u0, v0),
          screenVertex(0, 12, w, colour, colour, colour, 1, u0, v0)};
    for (STesselVertex* s : {&t.a, &t.b, &t.c}) {
        s->u1 = u1 * w;
        s->v1 = v1 * w;
    }
    return t;
}

using Maker = ITesselShader* (*)(IDepthBuffer*);
const Maker m1 = createTriangleRendererTextureLightMap2_M1;
const Maker m2 = createTriangleRendererTextureLightMap2_M2;
const Maker m4 = createTriangleRendererTextureLightMap2_M4;
const Maker gm4 = createTriangleRendererGTextureLightMap2_M4;

struct Bench
{
    TesselTarget t{16, 16};
    ITesselShader* shader;
    CSoftwareTexture2* tex[2] = {nullptr, nullptr};

    explicit Bench(Maker make) : shader(make(t.depth)) { t.bind(shader); }
    ~Bench()
    {
        shader->releaseReference();
        for (CSoftwareTexture2* x : tex)
            if (x)
                x->releaseReference();
    }
    // With mip levels, so a lod picks a smaller level of the same pattern.
    void use(u32 s, CImage* image, s32 lod = 0, bool mips = true)
    {
        tex[s] = new CSoftwareTexture2(image, "t", mips, false);
        image->releaseReference();
        shader->setTextureParam(s, tex[s], lod);
    }
    void draw(const Tri& tri) { shader->drawTriangle(&tri.a, &tri.b, &tri.c); }
};

TEST(TesselLightMap, TexelExactProductsPerFactor)
{
    struct Case
    {
        u32 c0, c1, f1, f2, f4;
    } cases[] = {{255, 255, 254, 255, 255}, {255, 128, 127, 255, 255}, {200, 100, 78, 156, 255},
                 {100, 100, 39, 78, 156},   {64, 64, 16, 32, 64},       {16, 16, 1, 2, 4},
                 {180, 0, 0, 0, 0}};
    struct Member
    {
        Maker make;
        s32 lod;
        u32 Case::*result;
    } members[] = {{m1, 0, &Case::f1}, {m2, 0, &Case::f2}, {m4, 0, &Case::f4}, {m4, 3, &Case::f4},
                   {gm4, 0, &Case::f4}};
    for (const Member& m : members)
        for (const Case& c : cases) {
            Bench b(m.make);
            b.use(0, solid(8, 8, grey(c.c0, 0)), m.lod);
            b.use(1, solid(4, 16, grey(c.c1, 7)));
            b.draw(covering(1.0f, 1, 1, 2, 3));
            EXPECT_EQ(b.t.pixel(3, 0), greyWord(c.*m.result))
                << b.shader->getDebugName() << " lod " << m.lod << " " << c.c0 << "x" << c.c1;
        }
}

TEST(TesselLightMap, GouraudMemberMultipliesTheColourFactor)
{
    struct Case
    {
        f32 colour;
        u32 c0, c1, result;
    } cases[] = {{1.0f, 100, 100, 156}, {0.5f, 100, 100, 78}, {0.5f, 200, 200, 255}, {0.0f, 255, 255, 0}};
    for (const Case& c : cases) {
        Bench b(gm4);
        b.use(0, solid(4, 4, grey(c.c0)));
        b.use(1, solid(4, 4, grey(c.c1)));
        b.draw(covering(1.0f, 1, 1, 1, 1, c.colour));
        EXPECT_EQ(b.t.pixel(3, 0), greyWord(c.result)) << c.colour;
    }
}

// Half a texel into a checker: lod 3 reads the upper-left texel only, lod 2
// filters; whole texels give the same result in both. Without mip levels
// both read level 0, so only the routine differs.
TEST(TesselLightMap, FactorFourPointSamplesAboveLodTwo)
{
    const auto checker = [] { return make(8, 8, [](u32 x, u32 y) { return grey((x + y) % 2 ? 40 : 200); }); };
    u32 half[2], whole[2];
    for (s32 k = 0; k < 2; ++k) {
        Bench b(m4);
        b.use(0, checker(), k == 0 ? 3 : 2, false);
        b.use(1, solid(4, 4, grey(32)));
        b.draw(covering(1.0f, 0.5f, 0, 0, 0));
        half[k] = b.t.pixel(3, 0);
        b.t.setDepth(0);
        b.draw(covering(1.0f, 1, 0, 0, 0));
        whole[k] = b.t.pixel(3, 0);
    }
    // Point-sampled: 4 × 200 × 32 / 256 = 100; filtered: (200 + 40) / 2 × 32 / 64 = 60.
    EXPECT_EQ(half[0], greyWord(100));
    EXPECT_EQ(half[1], greyWord(60));
    EXPECT_EQ(whole[0], whole[1]);
}

// Row 0 stores 0.5 in columns 0-2, 0.1 in column 3, 0.5 beyond; drawn at
// 0.5. The strict-skip members leave the equal leading pixels alone.
TEST(TesselLightMap, LeadingPixelSkipPerMember)
{
    struct Member
    {
        Maker make;
        s32 lod;
        bool leadingDrawn;
    } members[] = {{m1, 0, false}, {m2, 0, false}, {m4, 3, false}, {m4, 0, true}, {gm4, 0, true}};
    for (const Member& m : members) {
        Bench b(m.make);
        b.use(0, solid(8, 8, grey(100)), m.lod);
        b.use(1, solid(4, 4, grey(100)));
        b.t.setDepth(0.5f);
        f32* d = static_cast<f32*>(b.t.depth->lock());
        d[3] = 0.1f;
        b.t.fill(0);
        b.draw(covering(0.5f));
        for (u32 x = 0; x < 3; ++x)
            EXPECT_EQ(b.t.pixel(x, 0) != 0, m.leadingDrawn) << b.shader->getDebugName() << " " << x;
        for (u32 x = 3; x < 12; ++x) {
            EXPECT_NE(b.t.pixel(x, 0), 0u) << b.shader->getDebugName() << " " << x;
            EXPECT_EQ(b.t.depthAt(x, 0), 0.5f);
        }
        // Nearer stored depth hides; every drawn pixel writes its depth.
        b.t.setDepth(0.1f);
        b.t.fill(TesselTarget::Sentinel);
        b.draw(covering(0.25f));
        EXPECT_FALSE(b.t.written().empty());
        for (const auto& p : b.t.written())
            EXPECT_EQ(b.t.depthAt(p.first, p.second), 0.25f);
        b.t.setDepth(0.9f);
        b.t.fill(TesselTarget::Sentinel);
        b.draw(covering(0.25f));
        EXPECT_TRUE(b.t.written().empty());
        EXPECT_EQ(b.t.depthAt(2, 2), 0.9f);
    }
}

// tx = -1 is the last column with weight 1 and column 0 with 511; rows the
// same; stage 1 has another size and its own masks.
TEST(TesselLightMap, WrapBelowZeroWithFraction511)
{
    const auto stage0 = [](u32 x, u32) { return grey(x == 3 ? 200 : 100); };
    const auto stage1 = [](u32, u32 y) { return grey(y == 7 ? 0 : 255); };
    for (Maker mk : {m1, m2, m4, gm4}) {
        Bench b(mk);
        b.use(0, make(4, 4, stage0));
        b.use(1, make(2, 8, stage1));
        b.draw(covering(1.0f, -1.0f / 512, 0, 0, -1.0f / 512));
        const u32 s0 = 200 * 1 + 100 * 511; // weights of the last and the first column
        const u32 s1 = 0 * 1 + 255 * 511;
        const u32 shift = mk == m1 ? 13 : (mk == m2 ? 12 : 11);
        const u32 q = mk == gm4 ? ((((s0 * 512) >> 9 >> 2) * (s1 >> 2)) >> 11) : (((s0 >> 2) * (s1 >> 2)) >> shift);
        EXPECT_EQ(b.t.pixel(3, 0), greyWord(q >= 130560 ? 255 : q >> 9)) << b.shader->getDebugName();
    }
}

TEST(TesselLightMap, AlphaZeroOneRowAndMissingLightmapDrawNothing)
{
    for (Maker mk : {m1, m2, m4, gm4}) {
        Bench b(mk);
        b.use(0, solid(4, 4, SColor(200, 50, 60, 70)));
        STesselVertex p = screenVertex(1, 3), q = screenVertex(9, 3), r = screenVertex(5, 3);
        b.shader->drawTriangle(&p, &q, &r);
        b.draw(covering(1.0f)); // no stage 1: the one-pair case
        EXPECT_TRUE(b.t.written().empty()) << b.shader->getDebugName();
        b.use(1, solid(4, 4, SColor(200, 255, 255, 255)));
        b.shader->drawTriangle(&p, &q, &r);
        EXPECT_TRUE(b.t.written().empty());
        b.draw(covering(1.0f));
        for (const auto& px : b.t.written())
            EXPECT_EQ(b.t.pixel(px.first, px.second) >> 24, 0u);
        EXPECT_FALSE(b.t.written().empty());
    }
}

TEST(TesselLightMap, HostileCoordinatesStayInTheTriangle)
{
    for (Maker mk : {m1, m2, m4, gm4})
        for (s32 lod : {0, 3})
            for (f32 h : {1e30f, -1e30f, NAN, INFINITY}) {
                Bench b(mk);
                b.use(0, solid(8, 8, grey(50)), lod);
                b.use(1, solid(2, 4, grey(50)));
                b.draw(covering(1.0f, h, h, h, h, h));
                for (const auto& p : b.t.written())
                    EXPECT_LE(p.first + p.second, 12u) << b.shader->getDebugName();
            }
}

} // namespace
} // namespace ulx::video
