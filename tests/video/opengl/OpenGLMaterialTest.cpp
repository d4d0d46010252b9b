// Each built-in material type on a two-layer quad over a known background,
// drawn by Mesa llvmpipe, against the colour its stages and blending give.
// Channels are compared within 3 of 255: llvmpipe rounds each stage to
// eight bits.

#include "GLDrawingFixture.h"
#include "video/ETextureCreationFlag.h"
#include "video/IMaterialRenderer.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

#include <algorithm>
#include <functional>

namespace ulx::video {
namespace {

using gltest::GLDrawingTest;

// Channels are fractions, with 1 for full intensity, so a texture stage's product is a plain
// multiplication. Intermediate sums may leave the range 0 to 1; scaled, addSigned and toColour
// clamp them.
struct SRGBA
{
    f32 r, g, b, a;
};

// SColor takes alpha first, so layer0, written SColor(160, 200, 100, 50), becomes r 0.784, g
// 0.392, b 0.196 and a 0.627.
SRGBA of(SColor c)
{
    return {c.red() / 255.0f, c.green() / 255.0f, c.blue() / 255.0f, c.alpha() / 255.0f};
}

// Alpha is multiplied along with the colour, so the product carries both alphas. Cases that blend
// by the texture alpha alone therefore hand t0.a to over separately.
SRGBA mul(SRGBA x, SRGBA y)
{
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}

// Clamps after the factor, as a fixed-function stage does. For layer 0 times layer 1 at factor 4,
// red is 0.784 * 0.392 * 4 = 1.23 and becomes 1, while blue stays at 0.196 * 0.588 * 4 = 0.46.
// Alpha is not scaled.
SRGBA scaled(SRGBA x, f32 s)
{
    const auto c = [](f32 v) { return std::clamp(v, 0.0f, 1.0f); };
    return {c(x.r * s), c(x.g * s), c(x.b * s), x.a};
}

// A signed add, where 0.5 in y leaves x as it was. Layers 0 and 1 give red 0.784 + 0.392 - 0.5 =
// 0.676 and blue 0.196 + 0.588 - 0.5 = 0.284. Two dark inputs would go below 0 without the clamp.
// Alpha comes from x.
SRGBA addSigned(SRGBA x, SRGBA y)
{
    const auto c = [](f32 v) { return std::clamp(v, 0.0f, 1.0f); };
    return {c(x.r + y.r - 0.5f), c(x.g + y.g - 0.5f), c(x.b + y.b - 0.5f), x.a};
}

// Source over destination with the factor a.
SRGBA over(SRGBA s, SRGBA d, f32 a)
{
    return {s.r * a + d.r * (1 - a), s.g * a + d.g * (1 - a), s.b * a + d.b * (1 - a), 1};
}

// The cast cuts off the fraction, so 0.5 is added first to round to the nearest step. The clamp
// keeps the value within 0 to 255 before that. Alpha is set to 255 whatever the expectation left
// in a.
SColor toColour(SRGBA c)
{
    const auto q = [](f32 v) { return static_cast<u32>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return SColor(255, q(c.r), q(c.g), q(c.b));
}

// The alpha of 160 is 0.627, which lies between the references 0.5 and 0.7 of the
// EMT_TRANS_ALPHACH cases. Changing it can turn a case that draws into one that does not.
const SColor layer0(160, 200, 100, 50);
// Differs from layer 0 in each channel, so a stage that samples the wrong layer gives another
// colour.
const SColor layer1(255, 100, 200, 150);
const SColor background(255, 40, 80, 120);

struct SCase
{
    EMaterialType type;
    // Copied to SMaterial::Param1: the alpha reference in the EMT_TRANS_ALPHACH rows, the packed
    // blend factors in the EMT_ONETEXTURE_BLEND rows.
    f32 param1;
    // Only the alpha of the vertex colour varies by case; its red, green and blue are fixed at
    // 200, 255 and 128 where the colour is built.
    u32 vertexAlpha;
    // Expected colour from layer 0, layer 1, vertex colour and background.
    std::function<SRGBA(SRGBA t0, SRGBA t1, SRGBA v, SRGBA d)> expected;
};

// Layer 0 times the vertex colour: 200 * 200 / 255 = 157, 100 * 255 / 255 = 100 and 50 * 128 / 255
// = 25. Several types share this result because the other inputs do not count for them.
SRGBA solid(SRGBA t0, SRGBA, SRGBA v, SRGBA)
{
    return mul(t0, v);
}

// The background is weighted by one minus the source colour, channel by channel, so the sum cannot
// pass 1. Red is 0.615 + 0.157 * (1 - 0.615) = 0.676, or 172.
SRGBA transAdd(SRGBA t0, SRGBA, SRGBA v, SRGBA d)
{
    const SRGBA s = mul(t0, v);
    return {s.r + d.r * (1 - s.r), s.g + d.g * (1 - s.g), s.b + d.b * (1 - s.b), 1};
}

// Unlike over, the source is added at full strength and only the background is weighted by the
// vertex alpha. With alpha 128, red is 157 + 40 * (1 - 0.502) = 177.
SRGBA vertexAlpha(SRGBA t0, SRGBA, SRGBA v, SRGBA d)
{
    const SRGBA s = mul(t0, v);
    return {s.r + d.r * (1 - v.a), s.g + d.g * (1 - v.a), s.b + d.b * (1 - v.a), 1};
}

SRGBA unlitProgram(SRGBA, SRGBA, SRGBA, SRGBA)
{
    return {0, 0, 0, 1};
}

// The black source adds nothing, so what remains is the background dimmed by one minus the vertex
// alpha. With alpha 128, (40, 80, 120) becomes about (20, 40, 60).
SRGBA unlitOverVertexAlpha(SRGBA, SRGBA, SRGBA v, SRGBA d)
{
    return {d.r * (1 - v.a), d.g * (1 - v.a), d.b * (1 - v.a), 1};
}

// The source factor sits in the second byte, the destination factor in the lowest byte and a 1
// above them. The sums, 65792 here and 67079 below, are small enough for an f32 to hold exactly.
const f32 blendOneZero = 1 * 256 + 0 + 1 * 65536;
const f32 blendAlpha = 6 * 256 + 7 + 1 * 65536;

// Two tests walk this table. In the one that keeps a single driver, the order of the rows decides
// which type follows which, so moving a row changes the transitions that are checked.
const SCase cases[] = {
    {EMT_SOLID, 0, 128, solid},
    {EMT_SOLID_2LAYER, 0, 128, [](SRGBA t0, SRGBA t1, SRGBA v, SRGBA) { return over(mul(t0, v), t1, v.a); }},
    {EMT_LIGHTMAP, 0, 128, [](SRGBA t0, SRGBA t1, SRGBA, SRGBA) { return mul(t0, t1); }},
    {EMT_LIGHTMAP_ADD, 0, 128, [](SRGBA t0, SRGBA t1, SRGBA, SRGBA) { return addSigned(t0, t1); }},
    {EMT_LIGHTMAP_M2, 0, 128, [](SRGBA t0, SRGBA t1, SRGBA, SRGBA) { return scaled(mul(t0, t1), 2); }},
    {EMT_LIGHTMAP_M4, 0, 128, [](SRGBA t0, SRGBA t1, SRGBA, SRGBA) { return scaled(mul(t0, t1), 4); }},
    {EMT_LIGHTMAP_LIGHT, 0, 128, [](SRGBA t0, SRGBA t1, SRGBA v, SRGBA) { return mul(mul(t0, v), t1); }},
    {EMT_LIGHTMAP_LIGHT_M2, 0, 128,
     [](SRGBA t0, SRGBA t1, SRGBA v, SRGBA) { return scaled(mul(mul(t0, v), t1), 2); }},
    {EMT_LIGHTMAP_LIGHT_M4, 0, 128,
     [](SRGBA t0, SRGBA t1, SRGBA v, SRGBA) { return scaled(mul(mul(t0, v), t1), 4); }},
    {EMT_DETAIL_MAP, 0, 128, [](SRGBA t0, SRGBA t1, SRGBA v, SRGBA) { return addSigned(mul(t0, v), t1); }},
    // Generated coordinates still land on the one-colour layer.
    {EMT_SPHERE_MAP, 0, 128, solid},
    {EMT_REFLECTION_2LAYER, 0, 128, [](SRGBA t0, SRGBA t1, SRGBA v, SRGBA) { return mul(mul(t0, v), t1); }},
    {EMT_TRANS_ADD, 0, 128, transAdd},
    {EMT_TRANS_ALPHACH, 0, 128, [](SRGBA t0, SRGBA, SRGBA v, SRGBA d) { return over(mul(t0, v), d, t0.a); }},
    // Alpha above the reference passes the test.
    {EMT_TRANS_ALPHACH, 0.5f, 128, [](SRGBA t0, SRGBA, SRGBA v, SRGBA d) { return over(mul(t0, v), d, t0.a); }},
    // 160/255 is below the reference: nothing is drawn.
    {EMT_TRANS_ALPHACH, 0.7f, 128, [](SRGBA, SRGBA, SRGBA, SRGBA d) { return d; }},
    // Texture alpha times vertex alpha: 0.31 fails the fixed 0.5, 0.63 passes.
    {EMT_TRANS_ALPHACH_REF, 0, 128, [](SRGBA, SRGBA, SRGBA, SRGBA d) { return d; }},
    {EMT_TRANS_ALPHACH_REF, 0, 255, solid},
    {EMT_TRANS_VERTEX_ALPHA, 0, 128, vertexAlpha},
    {EMT_TRANS_REFLECTION_2LAYER, 0, 128,
     [](SRGBA t0, SRGBA t1, SRGBA v, SRGBA d) { return over(mul(mul(t0, v), t1), d, t0.a); }},
    // Normal and parallax maps without lights and with a black ambient give
    // black, which their base renderers then blend.
    {EMT_NORMALMAP_SOLID, 0, 128, unlitProgram},
    {EMT_NORMALMAP_TRANS_ADD, 0, 128, [](SRGBA, SRGBA, SRGBA, SRGBA d) { return d; }},
    {EMT_NORMALMAP_TRANS_VERTEXALPHA, 0, 128, unlitOverVertexAlpha},
    {EMT_PARALLAXMAP_SOLID, 0, 128, unlitProgram},
    {EMT_PARALLAXMAP_TRANS_ADD, 0, 128, [](SRGBA, SRGBA, SRGBA, SRGBA d) { return d; }},
    {EMT_PARALLAXMAP_TRANS_VERTEXALPHA, 0, 128, unlitOverVertexAlpha},
    {EMT_ONETEXTURE_BLEND, blendOneZero, 128, solid},
    {EMT_ONETEXTURE_BLEND, blendAlpha, 128,
     [](SRGBA t0, SRGBA, SRGBA v, SRGBA d) { return over(mul(t0, v), d, t0.a); }},
    {EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL, 0, 128,
     [](SRGBA t0, SRGBA, SRGBA v, SRGBA d) { return over(mul(t0, v), d, t0.a * v.a); }},
    // Layer 1 over layer 0 by the vertex alpha, times the vertex colour.
    {EMT_VERTEX_ALPHA_TWO_TEXTURE_BLEND, 0, 128,
     [](SRGBA t0, SRGBA t1, SRGBA v, SRGBA) { return mul(over(t1, t0, v.a), v); }},
};

class GLMaterialTest : public GLDrawingTest
{
protected:
    // With one colour in all 16 pixels, neither filtering nor the texture coordinates can change
    // what a stage samples, so the expectation needs no position. The image reference is dropped
    // once the texture has been made from it.
    ITexture* uniform(const char* name, SColor c)
    {
        IImage* image = imageOf(ECF_A8R8G8B8, 4, 4, std::vector<SColor>(16, c));
        ITexture* t = driver->addTextureFromImage(name, image);
        image->releaseReference();
        return t;
    }

    // The colour in the middle of a screen-filling quad of the case.
    SColor drawn(const SCase& c)
    {
        ITexture* t0 = uniform("layer0", layer0);
        ITexture* t1 = uniform("layer1", layer1);
        // The tests build the same colour, (vertexAlpha, 200, 255, 128), for their expectation.
        // Change these values there as well, or the cases with vertex colour fail.
        const SColor v(c.vertexAlpha, 200, 255, 128);
        const S3DVertex2TCoords quad[4] = {
            S3DVertex2TCoords(core::vector3df(-1, -1, 0), core::vector3df(0, 0, -1), v, core::vector2df(0, 1),
                              core::vector2df(0, 1)),
            S3DVertex2TCoords(core::vector3df(-1, 1, 0), core::vector3df(0, 0, -1), v, core::vector2df(0, 0),
                              core::vector2df(0, 0)),
            S3DVertex2TCoords(core::vector3df(1, 1, 0), core::vector3df(0, 0, -1), v, core::vector2df(1, 0),
                              core::vector2df(1, 0)),
            S3DVertex2TCoords(core::vector3df(1, -1, 0), core::vector3df(0, 0, -1), v, core::vector2df(1, 1),
                              core::vector2df(1, 1))};
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        SMaterial m;
        m.Type = c.type;
        m.Param1 = c.param1;
        // With lighting off, the vertex colour enters the stages unchanged, as the expectations
        // assume. With culling off, the winding of the two triangles does not matter.
        m.Lighting = false;
        m.BackfaceCulling = false;
        m.setLayerTexture(0, t0);
        m.setLayerTexture(1, t1);

        // Identity matrices make the corners at -1 and 1 the edges of the screen, so the middle
        // pixel is covered. The frame is captured before endFrame closes it.
        beginFrame(background);
        for (ETransformationState s : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD})
            driver->setMatrix(s, core::matrix4());
        driver->setCurrentMaterial(m);
        driver->drawPrimitives(quad, 4, indices, 2, EVT_2TCOORDS, EPT_TRIANGLES, EIT_16BIT);
        IImage* shot = capture();
        // A failed capture yields colour 0 instead of a null access; the release below is guarded
        // for the same reason.
        const SColor middle = shot ? shot->getPixel(W / 2, H / 2) : SColor(0);
        if (shot)
            shot->releaseReference();
        driver->endFrame();
        return middle;
    }
};

TEST_F(GLMaterialTest, EachBuiltInTypeGivesItsColours)
{
    ASSERT_TRUE(driver->supportsFeature(2)) << "the two-layer cases need multitexture";
    for (const SCase& c : cases) {
        // A fresh driver per case: no states of an earlier case carry over.
        TearDown();
        SetUp();
        // drawn uses the driver without a check, so a set-up that failed has to stop the test
        // here.
        ASSERT_NE(driver, nullptr);
        const SColor expected = toColour(c.expected(of(layer0), of(layer1), of(SColor(c.vertexAlpha, 200, 255, 128)),
                                                    of(background)));
        const SColor got = drawn(c);
        EXPECT_TRUE(near(got, expected, 3)) << "type " << c.type << " param " << c.param1 << ": got " << std::hex
                                            << got.color << " expected " << expected.color;
    }
}

// A case that fails here but passes in the test with fresh drivers points to state left behind by
// the row before it.
TEST_F(GLMaterialTest, SwitchingTypesRevertsTheStatesOfTheLast)
{
    // The same cases one after another in one driver: each renderer must
    // undo what the previous one changed.
    for (const SCase& c : cases) {
        const SColor expected = toColour(c.expected(of(layer0), of(layer1), of(SColor(c.vertexAlpha, 200, 255, 128)),
                                                    of(background)));
        const SColor got = drawn(c);
        EXPECT_TRUE(near(got, expected, 3)) << "type " << c.type << " param " << c.param1 << ": got " << std::hex
                                            << got.color << " expected " << expected.color;
    }
}

TEST_F(GLMaterialTest, BuiltInTypesKeepTheirIdsAndNames)
{
    ASSERT_GE(driver->materialRendererCount(), 26u);
    // One lightmap renderer serves ids 2 to 8; the program types have
    // renderers of their own.
    for (u32 id = 3; id <= 8; ++id)
        EXPECT_EQ(driver->materialRendererAt(id), driver->materialRendererAt(2));
    // Pairs of a type id and the id of its base. Only the objects are compared: a type that was
    // merely registered as its base would draw without its program.
    const std::pair<u32, u32> bases[] = {{17, 0}, {18, 12}, {19, 15}, {20, 0}, {21, 12}, {22, 15}, {25, 0}};
    for (const auto& [id, base] : bases)
        EXPECT_NE(driver->materialRendererAt(id), driver->materialRendererAt(base)) << id;
    EXPECT_NE(driver->materialRendererAt(23), driver->materialRendererAt(0));
    EXPECT_NE(driver->materialRendererAt(24), driver->materialRendererAt(13));
    EXPECT_STREQ(driver->materialRendererName(23), "onetexture_blend");
    EXPECT_STREQ(driver->materialRendererName(24), "trans_vertex_alpha_and_channel");
    // Indexed by type id. The types paired with a base above have the same value as that base: 18
    // and 21 follow 12, 19 and 22 follow 15, and 17, 20 and 25 follow 0.
    const bool transparent[26] = {false, false, false, false, false, false, false, false, false,
                                  false, false, false, true,  true,  false, true,  true,  false,
                                  true,  true,  false, true,  true,  false, true,  false};
    for (u32 id = 0; id < 26; ++id)
        EXPECT_EQ(driver->materialRendererAt(id)->isTransparent(), transparent[id]) << id;
}


// Hiding the extension makes the driver report feature 2 as missing, so the renderers have to
// manage with one texture layer.
class GLMaterialWithoutMultitextureTest : public GLMaterialTest
{
protected:
    const char* hiddenExtensions() const override { return "GL_ARB_multitexture"; }
};

TEST_F(GLMaterialWithoutMultitextureTest, LightmapsShowTheirFirstLayerAlone)
{
    // Without this check the test could run with multitexture present and would then compare
    // against the wrong expectations.
    ASSERT_FALSE(driver->supportsFeature(2));
    // The second layer drops out together with its factor: EMT_LIGHTMAP_M4 shows layer 0 itself,
    // not four times it. The types that use the vertex colour still multiply by it.
    const SCase alone[] = {
        {EMT_LIGHTMAP, 0, 128, [](SRGBA t0, SRGBA, SRGBA, SRGBA) { return t0; }},
        {EMT_LIGHTMAP_M4, 0, 128, [](SRGBA t0, SRGBA, SRGBA, SRGBA) { return t0; }},
        {EMT_LIGHTMAP_LIGHT_M2, 0, 128, solid},
        {EMT_SOLID_2LAYER, 0, 128, solid},
    };
    for (const SCase& c : alone) {
        const SColor expected = toColour(c.expected(of(layer0), of(layer1), of(SColor(c.vertexAlpha, 200, 255, 128)),
                                                    of(background)));
        const SColor got = drawn(c);
        EXPECT_TRUE(near(got, expected, 3)) << "type " << c.type << ": got " << std::hex << got.color << " expected "
                                            << expected.color;
    }
}


// Draws a reflection quad and then a solid quad in the same frame. Were coordinate generation
// still on for the second, its texture would no longer split in the middle of the screen.
TEST_F(GLMaterialTest, ReflectionsLeaveNoGeneratedCoordinatesBehind)
{
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, false);
    std::vector<SColor> pixels;
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 2; ++x)
            pixels.push_back(x == 0 ? SColor(255, 255, 0, 0) : SColor(255, 0, 0, 255));
    IImage* image = imageOf(ECF_A8R8G8B8, 2, 2, pixels);
    ITexture* halves = driver->addTextureFromImage("halves", image);
    image->releaseReference();
    ASSERT_NE(halves, nullptr);
    // White vertices leave the texture colour unchanged in the solid draw, so the pixels can be
    // compared with pure red and pure blue.
    const S3DVertex quad[4] = {S3DVertex(-1, -1, 0, 0, 0, -1, SColor(255, 255, 255, 255), 0, 1),
                               S3DVertex(-1, 1, 0, 0, 0, -1, SColor(255, 255, 255, 255), 0, 0),
                               S3DVertex(1, 1, 0, 0, 0, -1, SColor(255, 255, 255, 255), 1, 0),
                               S3DVertex(1, -1, 0, 0, 0, -1, SColor(255, 255, 255, 255), 1, 1)};
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    for (EMaterialType reflection : {EMT_SPHERE_MAP, EMT_REFLECTION_2LAYER, EMT_TRANS_REFLECTION_2LAYER}) {
        SCOPED_TRACE(reflection);
        beginFrame();
        for (ETransformationState s : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD})
            driver->setMatrix(s, core::matrix4());
        SMaterial m;
        m.Lighting = false;
        m.BackfaceCulling = false;
        // Filters belong to the texture: both layers must agree on them.
        m.Layers[0].BilinearFilter = false;
        // Without filtering, the two texture columns meet at a sharp edge instead of fading into
        // each other across the quad.
        m.Layers[1].BilinearFilter = false;
        m.setLayerTexture(0, halves);
        m.setLayerTexture(1, halves);
        m.Type = reflection;
        driver->setCurrentMaterial(m);
        driver->drawPrimitives(quad, 4, indices, 2, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
        // Only the type changes between the two draws, so a difference in coordinates can come
        // only from the switch of renderer.
        m.Type = EMT_SOLID;
        driver->setCurrentMaterial(m);
        driver->drawPrimitives(quad, 4, indices, 2, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
        IImage* shot = capture();
        ASSERT_NE(shot, nullptr);
        // The solid quad follows its own coordinates: red left, blue right.
        EXPECT_EQ(countOff(shot, core::recti(0, 0, 30, 64), SColor(255, 255, 0, 0)), 0u);
        // The columns 30 to 33 around the seam belong to neither rectangle, so rounding at the
        // edge does not count as an error.
        EXPECT_EQ(countOff(shot, core::recti(34, 0, 64, 64), SColor(255, 0, 0, 255)), 0u);
        shot->releaseReference();
        driver->endFrame();
    }
}

} // namespace
} // namespace ulx::video
