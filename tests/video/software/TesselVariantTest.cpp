// The textured variants: texel-exact pixel arithmetic per member, depth
// behaviour, the alpha reference, and sampling in both stages.

#include "support/TesselTarget.h"
#include "video/software/CSoftwareTexture2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace ulx::video {
namespace {

using pixeltest::screenVertex;
using pixeltest::TesselTarget;
using pixeltest::textures::make;
using pixeltest::textures::solid;

// Runs the textured triangle shaders on a small target and compares the pixels, and often the
// stored depth, with fixed expected values. A test builds a Bench from a Maker, binds textures
// with use(), sets the target's colour and depth, draws, and then mostly reads pixel (3, 0), which
// lies inside the triangle that covering() makes. Larger depth values are nearer, and a fresh
// target starts at depth 0 with Sentinel pixels, so tests that don't set these rely on that start.
// Textures must be bound before the draw, and a new Bench per case keeps colour, depth and shader
// state from leaking between cases.
SColor grey(u32 v, u32 a = 255) { return SColor(a, v, v, v); }
// The top byte stays 0, unlike the alpha of 255 in grey(), because the members other than noZ
// store 0 there and whole words are compared.
u32 greyWord(u32 v) { return v << 16 | v << 8 | v; }

// A flat-top triangle over (0..5, 0) and more, at constant coordinates.
struct Tri
{
    STesselVertex a, b, c;
};
Tri covering(f32 w, f32 u0 = 0, f32 v0 = 0, f32 u1 = 0, f32 v1 = 0, f32 r = 1, f32 alpha = 1)
{
    // The legs are 12 pixels long on a 16 × 16 target, so (3, 0) is inside while (15, 15) stays
    // outside and can show stray writes.
    Tri t{screenVertex(0, 0, w, r, r, r, alpha, u0, v0), screenVertex(12, 0, w, r, r, r, alpha, u0, v0),
          screenVertex(0, 12, w, r, r, r, alpha, u0, v0)};
    // Vertex records carry their attributes multiplied by w. The second coordinate pair is set
    // here in that same form, so a caller of covering() passes plain texel coordinates whatever w
    // is.
    for (STesselVertex* s : {&t.a, &t.b, &t.c}) {
        s->u1 = u1 * w;
        s->v1 = v1 * w;
    }
    return t;
}

using Maker = std::function<ITesselShader*(IDepthBuffer*)>;

// One member on a 16 × 16 target with up to two stage textures.
struct Bench
{
    // Must stay declared before shader: members are initialised in declaration order, and the
    // shader is made from t.depth.
    TesselTarget t{16, 16};
    ITesselShader* shader;
    CSoftwareTexture2* tex[2] = {nullptr, nullptr};

    explicit Bench(const Maker& make) : shader(make(t.depth)) { t.bind(shader); }
    ~Bench()
    {
        // The body runs before the members are destroyed, so the shader is released while the
        // target and its depth buffer still exist. Stages that were never bound are null and are
        // skipped.
        shader->releaseReference();
        for (CSoftwareTexture2* x : tex)
            if (x)
                x->releaseReference();
    }
    // Takes over the caller's reference to the image, which lets tests pass a freshly made one
    // inline. The texture's own reference is held until the destructor. Call it once per stage,
    // with s 0 or 1, since tex[s] is simply overwritten.
    void use(u32 s, CImage* image)
    {
        tex[s] = new CSoftwareTexture2(image, "t", false, false);
        image->releaseReference();
        shader->setTextureParam(s, tex[s], 0);
    }
    void draw(const Tri& tri) { shader->drawTriangle(&tri.a, &tri.b, &tri.c); }
};

// This creator takes no depth buffer, so a lambda drops the argument to fit the Maker signature.
// The makers are named objects because tests pass their addresses around and tell members apart
// with comparisons such as m == &noZ, which two std::function values don't offer.
const Maker noZ = [](IDepthBuffer*) { return createTriangleRendererTextureGouraudNoZ2(); };
const Maker add = createTriangleRendererTextureGouraudAdd2;
const Maker addNoZ = createTriangleRendererTextureGouraudAddNoZ2;
const Maker vertexAlpha = createTriangleRendererTextureVertexAlpha2;
const Maker alpha = createTriangleRendererTextureGouraudAlpha2;
const Maker alphaNoZ = createTriangleRendererTextureGouraudAlphaNoZ;
const Maker blend = createTriangleRendererTextureBlend;
const Maker detail = createTriangleRendererTextureDetailMap2;
const Maker lightAdd = createTriangleRendererTextureLightMap2_Add;

// Texel-exact: texel, then the target (one-stage members) or the second
// texel (two-stage members), the vertex red, and the result.
struct ExactCase
{
    // Becomes the first part of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* member;
    const Maker* make;
    bool twoStage;
    u32 texel, other;
    f32 red;
    u32 result;
};

class TexelExact : public ::testing::TestWithParam<ExactCase>
{
};

TEST_P(TexelExact, GivesTheTabledChannel)
{
    const ExactCase& c = GetParam();
    Bench b(*c.make);
    b.use(0, solid(4, 4, grey(c.texel)));
    if (c.twoStage) {
        // The second texture differs in size from the first, yet both are one solid colour, so the
        // coordinates used below can't change the expected result.
        b.use(1, solid(8, 2, grey(c.other)));
        // Two-stage members replace the target. This fill has three different channels, so mixing
        // any of it in would spoil the plain grey that is expected.
        b.t.fill(0x00123456);
    } else {
        b.t.fill(greyWord(c.other));
    }
    b.draw(covering(1.0f, 1, 2, 3, 1, c.red));
    EXPECT_EQ(b.t.pixel(3, 0), greyWord(c.result));
    // A pixel outside the triangle must still hold the fill.
    EXPECT_EQ(b.t.pixel(15, 15), c.twoStage ? 0x00123456u : greyWord(c.other));
}

// The Blend rows fit texel × target / 64, cut to a whole number and capped at 255: 255 × 63 / 64
// gives 251, and 16 × 16 / 64 gives 4. VertexAlpha adds texel × red to the target, so 100 + 100 ×
// 0.5 is 150. DetailMap gives texel + second texel − 128, held to 0..255: 100 + 127 − 128 is 99,
// and 200 + 200 − 128 is capped at 255.
INSTANTIATE_TEST_SUITE_P(
    Members, TexelExact,
    ::testing::Values(
        ExactCase{"Blend", &blend, false, 255, 255, 1, 255}, ExactCase{"Blend", &blend, false, 255, 64, 1, 255},
        ExactCase{"Blend", &blend, false, 255, 63, 1, 251}, ExactCase{"Blend", &blend, false, 255, 16, 1, 63},
        ExactCase{"Blend", &blend, false, 100, 50, 1, 78}, ExactCase{"Blend", &blend, false, 64, 64, 1, 64},
        ExactCase{"Blend", &blend, false, 16, 16, 1, 4}, ExactCase{"Blend", &blend, false, 200, 0, 1, 0},
        ExactCase{"Add", &add, false, 100, 100, 1, 200}, ExactCase{"Add", &add, false, 200, 100, 1, 255},
        ExactCase{"AddNoZ", &addNoZ, false, 100, 100, 1, 200}, ExactCase{"AddNoZ", &addNoZ, false, 200, 100, 1, 255},
        ExactCase{"VertexAlpha", &vertexAlpha, false, 100, 100, 1.0f, 200},
        ExactCase{"VertexAlpha", &vertexAlpha, false, 100, 100, 0.5f, 150},
        ExactCase{"VertexAlpha", &vertexAlpha, false, 230, 50, 0.0f, 50},
        ExactCase{"DetailMap", &detail, true, 100, 128, 1, 100}, ExactCase{"DetailMap", &detail, true, 100, 127, 1, 99},
        ExactCase{"DetailMap", &detail, true, 100, 255, 1, 227}, ExactCase{"DetailMap", &detail, true, 100, 0, 1, 0},
        ExactCase{"DetailMap", &detail, true, 200, 200, 1, 255},
        ExactCase{"LightMap_Add", &lightAdd, true, 100, 100, 1, 200},
        ExactCase{"LightMap_Add", &lightAdd, true, 200, 100, 1, 255}),
    [](const auto& info) {
        // Names must be unique within the suite. Red is scaled by ten to keep the decimal point
        // out, and it alone separates VertexAlpha_100_100_10 from VertexAlpha_100_100_5.
        return std::string(info.param.member) + "_" + std::to_string(info.param.texel) + "_" +
               std::to_string(info.param.other) + "_" + std::to_string(static_cast<int>(info.param.red * 10));
    });

TEST(TesselVariant, OnlyNoZ2KeepsTheTexelAlpha)
{
    for (const Maker* m : {&noZ, &add, &addNoZ, &vertexAlpha, &alpha, &alphaNoZ, &blend, &detail, &lightAdd}) {
        Bench b(*m);
        b.use(0, solid(4, 4, SColor(200, 10, 20, 30)));
        // Bound for the one-stage members too, so one loop serves all nine.
        b.use(1, solid(4, 4, SColor(200, 128, 128, 128)));
        // The top byte starts at 0, so a 200 found there later can only come from the texel.
        b.t.fill(0x00404040);
        b.draw(covering(1.0f));
        const u32 top = b.t.pixel(3, 0) >> 24;
        EXPECT_EQ(top, m == &noZ ? 200u : 0u) << b.shader->getDebugName();
        if (m == &noZ) {
            EXPECT_EQ(b.t.pixel(3, 0), SColor(200, 10, 20, 30).color);
        }
    }
}

TEST(TesselVariant, DepthFreeMembersDrawOverNearerAndKeepDepth)
{
    for (const Maker* m : {&noZ, &addNoZ}) {
        Bench b(*m);
        b.use(0, solid(4, 4, grey(50)));
        b.t.fill(0);
        // Nearer than the 0.25 drawn next, so a member that tested depth would draw nothing.
        b.t.setDepth(0.75f);
        b.draw(covering(0.25f));
        // The mask drops the top byte, where noZ leaves the texel's alpha.
        EXPECT_EQ(b.t.pixel(3, 0) & 0xffffff, greyWord(50));
        EXPECT_EQ(b.t.depthAt(3, 0), 0.75f);
        // Comparisons with NaN are false, so a greater-or-equal depth test would hide the triangle
        // here.
        b.t.setDepth(NAN); // drawn all the same
        // Without this second clear, addNoZ would add to the 50 already there and give 100.
        b.t.fill(0);
        b.draw(covering(0.25f));
        EXPECT_EQ(b.t.pixel(3, 0) & 0xffffff, greyWord(50));
    }
}

TEST(TesselVariant, DepthTestingMembersWithoutWriteAreHiddenAndKeepDepth)
{
    for (const Maker* m : {&alphaNoZ, &vertexAlpha}) {
        Bench b(*m);
        b.use(0, solid(4, 4, grey(50)));
        b.t.fill(0);
        b.t.setDepth(0.75f);
        b.draw(covering(0.25f));
        EXPECT_EQ(b.t.pixel(3, 0), 0u) << b.shader->getDebugName();
        // Now the stored depth is farther than 0.25, so the same triangle passes. The value
        // differs from the drawn one, which would expose a depth write.
        b.t.setDepth(0.1f);
        b.draw(covering(0.25f));
        // 50 at alpha 255 over black blends to 49.
        EXPECT_EQ(b.t.pixel(3, 0), greyWord(m == &alphaNoZ ? 49 : 50)) << b.shader->getDebugName();
        EXPECT_EQ(b.t.depthAt(3, 0), 0.1f);
    }
}

TEST(TesselVariant, WritingMembersWriteDepthOnPass)
{
    for (const Maker* m : {&add, &alpha, &blend, &detail, &lightAdd}) {
        Bench b(*m);
        b.use(0, solid(4, 4, grey(50)));
        b.use(1, solid(4, 4, grey(128)));
        b.t.setDepth(0.75f);
        b.draw(covering(0.25f));
        // No fill was made, so an unchanged Sentinel means the farther triangle was hidden.
        EXPECT_EQ(b.t.pixel(3, 0), TesselTarget::Sentinel) << b.shader->getDebugName();
        EXPECT_EQ(b.t.depthAt(3, 0), 0.75f);
        b.draw(covering(0.75f)); // equal depth passes
        EXPECT_NE(b.t.pixel(3, 0), TesselTarget::Sentinel) << b.shader->getDebugName();
        // The equal-depth draw can't reveal a write, as old and new values match. Starting from
        // 0.1 and drawing at 0.5 makes it visible.
        b.t.setDepth(0.1f);
        b.draw(covering(0.5f));
        EXPECT_EQ(b.t.depthAt(3, 0), 0.5f) << b.shader->getDebugName();
    }
}

TEST(TesselVariant, BlendDepthModes)
{
    // Everything is drawn at 0.5. Mode 2 passes only on equal depth, mode 1 passes when the stored
    // depth is equal or farther and writes, and mode 0 draws over anything, even NaN, without
    // writing. Modes 7 and 0xff give the same results as mode 1.
    struct Case
    {
        u8 mode;
        f32 stored;
        bool drawn;
        f32 after;
    } cases[] = {
        {2, 0.5f, true, 0.5f},  {2, 0.25f, false, 0.25f}, {1, 0.5f, true, 0.5f},  {1, 0.25f, true, 0.5f},
        {1, 0.75f, false, 0.75f}, {0, 0.75f, true, 0.75f}, {0, NAN, true, NAN},  {7, 0.75f, false, 0.75f},
        {7, 0.25f, true, 0.5f}, {0xff, 0.25f, true, 0.5f},
    };
    for (const Case& c : cases) {
        Bench b(blend);
        b.use(0, solid(4, 4, grey(255)));
        b.shader->setZCompare(c.mode);
        b.t.fill(greyWord(16));
        b.t.setDepth(c.stored);
        b.draw(covering(0.5f));
        // 255 over 16 blends to 255 × 16 / 64, cut to 63. The mode is cast to int because a u8
        // would print as a character.
        EXPECT_EQ(b.t.pixel(3, 0), c.drawn ? greyWord(63) : greyWord(16)) << int(c.mode) << " " << c.stored;
        // NaN never equals itself, so EXPECT_EQ would fail even when the depth was kept.
        if (std::isnan(c.after))
            EXPECT_TRUE(std::isnan(b.t.depthAt(3, 0)));
        else
            EXPECT_EQ(b.t.depthAt(3, 0), c.after) << int(c.mode) << " " << c.stored;
    }
}

TEST(TesselVariant, VertexAlphaIgnoresTheVertexAlpha)
{
    std::vector<u32> seen;
    for (f32 a : {0.0f, 0.3f, 1.0f}) {
        Bench b(vertexAlpha);
        b.use(0, solid(4, 4, grey(100)));
        b.t.fill(greyWord(40));
        b.draw(covering(1.0f, 0, 0, 0, 0, 0.5f, a));
        seen.push_back(b.t.pixel(3, 0));
    }
    // 40 + 100 × 0.5 is 90 for all three vertex alphas.
    EXPECT_EQ(seen, std::vector<u32>(3, greyWord(90)));
}

// Param1 and the pixel of a texel of alpha A over white: drawn or not.
TEST(TesselVariant, AlphaReferenceFromParam1)
{
    // The drawn cases fit texel alpha ≥ param × 256: 0.5 gives 128, which passes 128 and stops
    // 127, while 1.0 gives 256, beyond even 255. Negative, huge and infinite values reject alpha
    // 255, whereas NaN lets even alpha 0 through.
    struct Case
    {
        f32 param;
        u32 texelAlpha;
        bool drawn;
    } cases[] = {
        {0.0f, 0, true},       {0.5f, 128, true},      {0.5f, 127, false},    {1.0f, 255, false},
        {-0.25f, 255, false},  {-1.0f, 255, false},    {32768.0f, 255, false}, {-32768.0f, 255, false},
        {16384.0f, 255, false}, {1e30f, 255, false},   {-1e30f, 255, false},  {NAN, 0, true},
        {INFINITY, 255, false}, {-INFINITY, 255, false}, {0.99f, 255, true},
    };
    for (const Maker* m : {&alpha, &alphaNoZ})
        for (const Case& c : cases) {
            Bench b(*m);
            b.use(0, solid(4, 4, SColor(c.texelAlpha, 0, 0, 0)));
            b.shader->setParam(3, c.param);
            b.t.fill(0x00ffffff);
            b.draw(covering(0.5f));
            // Black over white: alpha 0 keeps 255, 128 gives 127, 255 gives 0.
            const u32 blended = c.texelAlpha == 0 ? 255 : (c.texelAlpha == 128 ? 127 : 0);
            // At alpha 0 a drawn pixel and a skipped one are both white, so only the depth check
            // below can tell them apart, and only for the member that writes depth.
            const u32 expected = c.drawn ? greyWord(blended) : 0x00ffffffu;
            EXPECT_EQ(b.t.pixel(3, 0), expected) << c.param << " alpha " << c.texelAlpha;
            EXPECT_EQ(b.t.depthAt(3, 0), (c.drawn && m == &alpha) ? 0.5f : 0.0f) << c.param;
        }
}

TEST(TesselVariant, AlphaZeroKeepsColourYetEntry20WritesDepth)
{
    Bench b(alpha);
    b.use(0, solid(4, 4, SColor(0, 255, 0, 0)));
    // The fill has a non-zero top byte. Its change to 0 shows that the pixel was stored again
    // although its colour stayed the same.
    b.t.fill(0xff336699);
    b.draw(covering(0.5f));
    EXPECT_EQ(b.t.pixel(3, 0), 0x00336699u);
    EXPECT_EQ(b.t.depthAt(3, 0), 0.5f);
}

TEST(TesselVariant, AlphaBlendAtTexelExactPositions)
{
    // The results fit (texel × alpha + target × (256 − alpha)) / 256, cut down. White at alpha 255
    // over black is therefore 254, not 255, and alpha 0 leaves the target's colour exact.
    struct Case
    {
        SColor texel;
        u32 target, result;
    } cases[] = {{SColor(255, 255, 255, 255), 0, greyWord(254)},
                 {SColor(128, 0, 0, 0), 0x00ffffff, greyWord(127)},
                 {SColor(0, 255, 255, 255), 0x00102030, 0x00102030}};
    for (const Maker* m : {&alpha, &alphaNoZ})
        for (const Case& c : cases) {
            Bench b(*m);
            b.use(0, solid(4, 4, c.texel));
            b.t.fill(c.target);
            b.draw(covering(1.0f));
            EXPECT_EQ(b.t.pixel(3, 0), c.result);
        }
}

// Texels just below 0 are the last column and row; a second texture of
// another size is read with its own masks and pitch.
TEST(TesselVariant, WrapBelowZeroInBothStagesWithTheirOwnSizes)
{
    const auto first = [](u32 w, u32 h) {
        return make(w, h, [=](u32 x, u32 y) { return grey(x == w - 1 && y == h - 1 ? 100 : 0); });
    };
    Bench b(lightAdd);
    b.use(0, first(4, 4));
    // The 7 at (3, 3) is a trap: reading this stage with the first texture's 4 × 4 masks would
    // turn −1 into 3 and give 107 instead of 100 + 60.
    b.use(1, make(16, 8, [](u32 x, u32 y) { return grey(x == 15 && y == 7 ? 60 : (x == 3 && y == 3 ? 7 : 0)); }));
    b.t.fill(0);
    // One texel below 0 in both stages: their last column and row, exactly.
    b.draw(covering(1.0f, -1.0f, -1.0f, -1.0f, -1.0f));
    EXPECT_EQ(b.t.pixel(3, 0), greyWord(160));
    b.t.setDepth(0.0f);
    // Coordinate 3 is the first texture's last texel but an inner one of the second, so the sum is
    // 100 + 7.
    b.draw(covering(1.0f, 3.0f, 3.0f, 3.0f, 3.0f));
    EXPECT_EQ(b.t.pixel(3, 0), greyWord(107));
}

TEST(TesselVariant, TrianglesOnOneRowDrawNothingAndLockNothing)
{
    for (const Maker* m : {&noZ, &add, &addNoZ, &vertexAlpha, &alpha, &alphaNoZ, &blend, &detail, &lightAdd}) {
        Bench b(*m);
        b.use(0, solid(4, 4, grey(50)));
        b.use(1, solid(4, 4, grey(50)));
        // All three corners share row 3, so the triangle has no height. Both stages are bound, so
        // a missing texture can't be the reason nothing is drawn.
        STesselVertex p = screenVertex(1, 3), q = screenVertex(9, 3), r = screenVertex(5, 3);
        b.shader->drawTriangle(&p, &q, &r);
        EXPECT_TRUE(b.t.written().empty()) << b.shader->getDebugName();
    }
}

TEST(TesselVariant, TwoStageMembersWithoutStageOneDrawNothing)
{
    for (const Maker* m : {&detail, &lightAdd}) {
        Bench b(*m);
        b.use(0, solid(4, 4, grey(50)));
        b.draw(covering(1.0f));
        EXPECT_TRUE(b.t.written().empty());
    }
}

TEST(TesselVariant, HostileCoordinatesAndColoursStayInTheTriangle)
{
    for (const Maker* m : {&noZ, &add, &addNoZ, &vertexAlpha, &alpha, &alphaNoZ, &blend, &detail, &lightAdd})
        for (f32 h : {1e30f, -1e30f, NAN, INFINITY}) {
            Bench b(*m);
            b.use(0, solid(4, 4, grey(50)));
            b.use(1, solid(8, 2, grey(50)));
            // Only texture coordinates, colour and alpha are extreme; positions and w stay
            // ordinary. The long edge runs along x + y = 12, which gives the bound checked for
            // each written pixel.
            b.draw(covering(1.0f, h, h, h, h, h, h));
            for (const auto& p : b.t.written())
                EXPECT_LE(p.first + p.second, 12u) << b.shader->getDebugName();
        }
}

} // namespace
} // namespace ulx::video
