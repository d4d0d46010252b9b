// Pixel steps of the Gouraud members and of the textured member: the
// channel formulas, the bilinear fetch with wrap by masks, depth tests.

#include "support/TesselTarget.h"
#include "video/software/CSoftwareTexture2.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ulx::video {
namespace {

using pixeltest::screenVertex;
using pixeltest::TesselTarget;
using pixeltest::textures::make;

// A flat-top triangle covering the pixels (0..5, 0) and more below.
struct Tri
{
    STesselVertex a, b, c;
};
// All three vertices share one depth, colour, alpha and texture coordinate, so nothing varies
// across the triangle and a covered pixel shows the channel formula alone. Row 0 spans columns 0
// to 11.
Tri covering(f32 w, f32 r, f32 g, f32 b, f32 alpha = 1.0f, f32 u = 0, f32 v = 0)
{
    return {screenVertex(0, 0, w, r, g, b, alpha, u, v), screenVertex(12, 0, w, r, g, b, alpha, u, v),
            screenVertex(0, 12, w, r, g, b, alpha, u, v)};
}

// The vertices go in by address; a temporary from covering() is fine because it lives until the
// call has returned.
void drawWith(ITesselShader* shader, const Tri& t)
{
    shader->drawTriangle(&t.a, &t.b, &t.c);
}

TEST(TesselGouraud, ChannelFormulaAndDepthWrite)
{
    struct Case
    {
        f32 w, r, g, b;
        // The expected channels equal value × 255 cut to an integer: 0.5 gives 127 (7f), 0.25
        // gives 63 (3f), 0.1 gives 25 (19). The top byte is zero, and w = 1 and w = 2 must give
        // the same colour.
        u32 pixel;
    } cases[] = {{1.0f, 1.0f, 0.5f, 0.25f, 0x00ff7f3f}, {2.0f, 1.0f, 0.5f, 0.25f, 0x00ff7f3f},
                 {0.5f, 0.0f, 1.0f, 0.1f, 0x0000ff19}};
    for (const Case& c : cases) {
        // Each case needs a new target: the depth 2.0 left by the second case would hide the third
        // one at 0.5.
        TesselTarget t(16, 16);
        ITesselShader* s = createTriangleRendererGouraud2(t.depth);
        t.bind(s);
        drawWith(s, covering(c.w, c.r, c.g, c.b));
        EXPECT_EQ(t.pixel(3, 0), c.pixel) << c.w;
        EXPECT_EQ(t.depthAt(3, 0), c.w);
        s->releaseReference();
    }
}

TEST(TesselGouraud, DepthTestKeepsNearerAndNaNDrawsNothing)
{
    TesselTarget t(16, 16);
    ITesselShader* s = createTriangleRendererGouraud2(t.depth);
    t.bind(s);
    // A larger w is nearer, so 0.25 must fail against this 0.5 and leave the sentinel in place.
    t.setDepth(0.5f);
    drawWith(s, covering(0.25f, 1, 1, 1));
    EXPECT_EQ(t.pixel(3, 0), TesselTarget::Sentinel);
    drawWith(s, covering(0.5f, 1, 1, 1)); // equal passes
    EXPECT_EQ(t.pixel(3, 0), 0x00ffffffu);
    s->releaseReference();

    ITesselShader* members[] = {createTriangleRendererGouraud2(t.depth), createTriangleRendererGouraudAlpha2(t.depth)};
    for (ITesselShader* m : members) {
        // A separate target, because t already holds drawn pixels and its written() could not be
        // empty. Comparisons with NaN are false, so the member may draw only when its depth
        // comparison is true.
        TesselTarget fresh(16, 16);
        fresh.bind(m);
        drawWith(m, covering(NAN, 1, 1, 1));
        EXPECT_TRUE(fresh.written().empty());
        m->releaseReference();
    }
}

TEST(TesselGouraud, AlphaBlendsByVertexAlpha)
{
    struct Case
    {
        f32 alpha;
        u32 before, after;
    } cases[] = {
        {0.0f, 0xaa112233, 0x00112233}, // colour kept, alpha cleared
        {1.0f, 0xaa112233, 0x00ff0000},
        // d9 + ((s9 - d9) × 256 >> 9): red (8704 + 60928) >> 9 = 136, green
        // (17408 - 8704) >> 9 = 17, blue (26112 - 13056) >> 9 = 25.
        {0.5f, 0xaa112233, 0x00881119},
    };
    for (const Case& c : cases) {
        TesselTarget t(16, 16);
        t.fill(c.before);
        ITesselShader* s = createTriangleRendererGouraudAlpha2(t.depth);
        t.bind(s);
        drawWith(s, covering(1.0f, 1.0f, 0.0f, 0.0f, c.alpha));
        EXPECT_EQ(t.pixel(2, 0), c.after) << c.alpha;
        // Depth is written even at alpha 0, where the colour does not change.
        EXPECT_EQ(t.depthAt(2, 0), 1.0f);
        s->releaseReference();
    }
}

TEST(TesselGouraud, AlphaWithoutDepthWritesEveryPixel)
{
    TesselTarget t(16, 16);
    t.fill(0xff000000);
    // Under a depth test 1e9 would hide w = 1, so the drawn row shows that no test is made, and
    // the unchanged value that nothing is written back.
    t.setDepth(1e9f);
    ITesselShader* s = createTriangleRendererGouraudAlphaNoZ2(t.depth);
    t.bind(s);
    Tri tri = covering(1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    drawWith(s, tri);
    for (u32 x = 0; x < 12; ++x)
        EXPECT_EQ(t.pixel(x, 0), 0x000000ffu) << x;
    EXPECT_EQ(t.depthAt(2, 0), 1e9f);
    s->releaseReference();
    // Works without any depth buffer at all.
    ITesselShader* bare = createTriangleRendererGouraudAlphaNoZ2(nullptr);
    // Wipes the blue of the first draw, so the pixel checked below can only come from the second
    // shader.
    t.fill(0);
    t.bind(bare);
    drawWith(bare, tri);
    EXPECT_EQ(t.pixel(5, 0), 0x000000ffu);
    bare->releaseReference();
}

struct Textured : ::testing::Test
{
    TesselTarget t{16, 16};
    // Built from t.depth, so t must stay declared above it: members are initialised in declaration
    // order.
    ITesselShader* shader = createTriangleRendererTextureGouraud2(t.depth);
    CSoftwareTexture2* texture = nullptr;

    // Takes over the caller's reference to the image and releases it once the texture is built.
    // Call it at most once per test, since the destructor releases only the last texture stored.
    void use(CImage* image)
    {
        texture = new CSoftwareTexture2(image, "t", false, false);
        image->releaseReference();
        t.bind(shader);
        shader->setTextureParam(0, texture, 0);
    }
    ~Textured() override
    {
        // This body runs before t is destroyed, so the shader goes while its target still exists.
        // The texture is null in tests that never set one.
        shader->releaseReference();
        if (texture)
            texture->releaseReference();
    }
};

// 4 × 4, texel (x, y) = (x × 60 + 10, y × 60 + 20, 200 - x × 40).
SColor texelAt(u32 x, u32 y) { return SColor(255, x * 60 + 10, y * 60 + 20, 200 - x * 40); }

TEST_F(Textured, TexelExactSampleReturnsTheTexel)
{
    use(make(4, 4, texelAt));
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) {
            // Constant coordinates: S = 512 × texel, colour factor 512.
            drawWith(shader, covering(1.0f, 1, 1, 1, 1, static_cast<f32>(x), static_cast<f32>(y)));
            EXPECT_EQ(t.pixel(4, 0), texelAt(x, y).color & 0x00ffffff) << x << "," << y;
            // Makes the next draw independent of how equal depths compare, as each one uses w = 1.
            t.setDepth(0.0f);
        }
}

TEST_F(Textured, CoordinatesWrapByMasks)
{
    use(make(4, 4, texelAt));
    // u = width wraps to column 0; v = 2 × height to row 0.
    drawWith(shader, covering(1.0f, 1, 1, 1, 1, 4.0f, 8.0f));
    EXPECT_EQ(t.pixel(4, 0), texelAt(0, 0).color & 0x00ffffff);
    t.setDepth(0.0f);
    // tx = -1: x0 is the last column with weight 1, x1 column 0 with 511.
    drawWith(shader, covering(1.0f, 1, 1, 1, 1, -1.0f / 512.0f, 0.0f));
    // The weights 1 and 511 add up to 512, and with the colour factor 512 the scale is 2^18, hence
    // the shift. Blue shows the small share of the last column: (80 + 200 × 511) × 512 >> 18 =
    // 199, not 200.
    const auto expect = [](u32 last, u32 zero) { return ((last * 1 + zero * 511) * 512 >> 18) & 255; };
    const u32 r = expect(texelAt(3, 0).red(), texelAt(0, 0).red());
    const u32 g = expect(texelAt(3, 0).green(), texelAt(0, 0).green());
    const u32 b = expect(texelAt(3, 0).blue(), texelAt(0, 0).blue());
    EXPECT_EQ(t.pixel(4, 0), r << 16 | g << 8 | b);
}

TEST_F(Textured, ColourModulatesAndAlphaIsCleared)
{
    use(make(2, 2, [](u32, u32) { return SColor(255, 200, 100, 50); }));
    drawWith(shader, covering(1.0f, 0.5f, 1.0f, 0.0f, 1.0f, 0.5f, 0.5f));
    // (200 × 512 × 256) >> 18 = 100.
    EXPECT_EQ(t.pixel(4, 0), 0x00006400u | (100u << 16));
    for (const auto& p : t.written())
        EXPECT_EQ(t.pixel(p.first, p.second) >> 24, 0u);
}

TEST_F(Textured, StageRecordFollowsTheChosenLevel)
{
    CImage* image = make(64, 32, texelAt);
    texture = new CSoftwareTexture2(image, "m", true, false);
    image->releaseReference();
    // The argument is one above the level. Level 2 is 16 texels wide, so the mask is 15 shifted
    // past the 9 fraction bits, and a row of 16 × 4 = 64 bytes gives a pitch log of 6.
    shader->setTextureParam(0, texture, 3); // level 2: 16 × 8
    const STesselTextureStage& st = shader->textureStage(0);
    EXPECT_EQ(texture->currentMipLevel(), 2u);
    EXPECT_EQ(st.widthMask, 15u << 9);
    EXPECT_EQ(st.heightMask, 7u << 9);
    EXPECT_EQ(st.pitchLog2, 6);
    EXPECT_EQ(st.lodLevel, 3);
    EXPECT_EQ(st.data, texture->levelImage(2)->lock());
    shader->setTextureParam(0, texture, 40); // clamped to 7
    EXPECT_EQ(texture->currentMipLevel(), 7u);
    shader->setTextureParam(0, nullptr, 1); // the rest keep their values
    EXPECT_EQ(shader->textureStage(0).texture, nullptr);
    EXPECT_EQ(shader->textureStage(0).lodLevel, 40);
    // Only the fixture's own reference is left, so setting a null texture must release the one the
    // shader took.
    EXPECT_EQ(texture->getReferenceCount(), 1);
}

TEST_F(Textured, NaNDepthDrawsNothing)
{
    use(make(4, 4, texelAt));
    drawWith(shader, covering(NAN, 1, 1, 1, 1, 1.0f, 1.0f));
    EXPECT_TRUE(t.written().empty());
    // The first draw left nothing behind, so the same target serves for the reverse case: a valid
    // w against a stored NaN.
    t.setDepth(NAN);
    drawWith(shader, covering(1.0f, 1, 1, 1, 1, 1.0f, 1.0f));
    EXPECT_TRUE(t.written().empty());
}

TEST_F(Textured, WithoutTextureOrTargetNothingIsDrawn)
{
    t.bind(shader);
    drawWith(shader, covering(1.0f, 1, 1, 1));
    EXPECT_TRUE(t.written().empty());
    // This shader never gets a render target; the draw has only to return without touching memory.
    ITesselShader* noTarget = createTriangleRendererGouraud2(t.depth);
    drawWith(noTarget, covering(1.0f, 1, 1, 1));
    noTarget->releaseReference();
}

} // namespace
} // namespace ulx::video
