// The Tessel vertex pipeline: clipping, culling, the vertex cache, lighting,
// texture coordinates, mip levels, lines and four-colour rectangles, and
// the positions and indices it must never pass on.

#include "TesselDriverKit.h"

#include "video/EMaterialTypes.h"
#include "video/software/IDepthBuffer.h"

#include <cmath>
#include <limits>
#include <vector>

namespace ulx::tesseltest {
namespace {

using TesselPipeline = DriverFixture;

constexpr f32 nan = std::numeric_limits<f32>::quiet_NaN();
constexpr f32 inf = std::numeric_limits<f32>::infinity();

// Only the position and w are looked at; colours and texture coordinates may still hold anything.
bool finiteRecord(const STesselVertex& s)
{
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.w);
}

// The triangle count comes from the index list, so one or two left-over indices at its end are
// ignored. Indices are passed on unchecked, which lets tests hand over values past the vertex
// count.
void drawList(CTesselVideoDriver* d, const std::vector<S3DVertex>& v, const std::vector<u16>& idx)
{
    d->drawTriangles(v.data(), static_cast<u32>(v.size()), idx.data(), static_cast<u32>(idx.size() / 3));
}

TEST_F(TesselPipeline, TriangleBehindTheNearPlaneBecomesAQuadDrawnAsTwoTrianglesSharingTheFirstVertex)
{
    RecordingShader* s = record(2, plainMaterial());
    // Only the third vertex, at z = -3, fails the near plane. Cutting off one corner leaves four
    // vertices, which are drawn as a fan.
    drawList(driver, {vertexAt(-0.5f, -0.5f, 0), vertexAt(0.5f, -0.5f, 0), vertexAt(0, 0.5f, -3)}, {0, 1, 2});
    ASSERT_EQ(s->triangles.size(), 2u);
    // The pointers are compared, not the values: the fan 0, 1, 2 and 0, 2, 3 must reuse the same
    // records for its first vertex and for the shared diagonal.
    EXPECT_EQ(s->triangles[0].p[0], s->triangles[1].p[0]);
    EXPECT_EQ(s->triangles[0].p[2], s->triangles[1].p[1]);
    for (const auto& t : s->triangles)
        for (const STesselVertex& v : t.v) {
            EXPECT_TRUE(finiteRecord(v));
            // With the 64 pixel viewport, x = -1 maps to 31.5 - 31.625 = -0.125, so nothing left
            // of that may come out of the clipper.
            EXPECT_GE(v.x, -0.125f);
            EXPECT_LE(v.x, 63.875f);
            EXPECT_FLOAT_EQ(v.w, 1.0f);
        }
    // The fast path passes the cache's own screen records.
    s->triangles.clear();
    drawList(driver, {vertexAt(-0.5f, -0.5f, 0), vertexAt(0.5f, -0.5f, 0), vertexAt(0, 0.5f, 0)}, {0, 1, 2});
    ASSERT_EQ(s->triangles.size(), 1u);
    // Screen x is 31.5 + 31.625 * x and screen y is 31.5 - 31.625 * y, since y is flipped. The
    // vertex (-0.5, -0.5) lands at (15.6875, 47.3125).
    EXPECT_FLOAT_EQ(s->triangles[0].v[0].x, 31.5f - 0.5f * 31.625f);
    EXPECT_FLOAT_EQ(s->triangles[0].v[0].y, 31.5f + 0.5f * 31.625f);
}

TEST_F(TesselPipeline, TriangleWhollyOutsideOnePlaneDrawsNothingAndSetsNoTexture)
{
    CSoftwareTexture2* t = solidTexture(8, 8, 0xffffffff);
    SMaterial m = plainMaterial();
    setLayer(m, 0, t);
    RecordingShader* s = record(6, m);
    // All three x values exceed w = 1, so one plane rejects the whole triangle. The empty stage
    // list shows that textures are bound only when something is left to draw.
    drawList(driver, {vertexAt(1.5f, -0.5f, 0), vertexAt(2.5f, -0.5f, 0), vertexAt(2, 0.5f, 0)}, {0, 1, 2});
    EXPECT_TRUE(s->triangles.empty());
    EXPECT_TRUE(s->stages.empty());
    // Each vertex outside a different plane is not the same thing: clipped.
    drawList(driver, {vertexAt(-3, -0.5f, 0), vertexAt(3, -0.5f, 0), vertexAt(0, 3, 0)}, {0, 1, 2});
    EXPECT_FALSE(s->triangles.empty());
    ASSERT_FALSE(s->stages.empty());
    EXPECT_EQ(s->stages[0].texture, t);
    t->releaseReference();
}

// Culling depends on the sign of n, twice the signed screen area. The three points on y = 0 give n
// = 0, which tests the boundary between the two signs.
TEST_F(TesselPipeline, CullingByTheSignOfTheScreenArea)
{
    SMaterial m = plainMaterial();
    RecordingShader* s = record(2, m);
    const std::vector<S3DVertex> degenerate = {vertexAt(-0.5f, 0, 0), vertexAt(0, 0, 0), vertexAt(0.5f, 0, 0)};
    const std::vector<S3DVertex> wound = {vertexAt(-0.5f, -0.5f, 0), vertexAt(0.5f, -0.5f, 0), vertexAt(0, 0.5f, 0)};
    drawList(driver, degenerate, {0, 1, 2});
    EXPECT_EQ(s->triangles.size(), 1u) << "n = 0 with both culling flags off is drawn";

    struct Case
    {
        bool back, front;
        u16 order[3];
        size_t drawn;
    };
    // Each count covers both lists drawn below. In the cases with 1, the wound triangle accounts
    // for it, so the zero-area one must vanish as soon as either flag is set.
    const Case cases[] = {
        {true, false, {0, 1, 2}, 0}, {true, false, {0, 2, 1}, 1}, {false, true, {0, 1, 2}, 1},
        {false, true, {0, 2, 1}, 0}, {true, true, {0, 1, 2}, 0},  {true, true, {0, 2, 1}, 0},
    };
    for (const Case& c : cases) {
        m.BackfaceCulling = c.back;
        m.FrontfaceCulling = c.front;
        // record() is called again because the material's flags have just changed; the new
        // recorder also starts with an empty list.
        s = record(2, m);
        drawList(driver, wound, {c.order[0], c.order[1], c.order[2]});
        drawList(driver, degenerate, {0, 1, 2});
        EXPECT_EQ(s->triangles.size(), c.drawn) << c.back << c.front << c.order[1];
    }
}

// 20 separate triangles over 60 vertices in a row.
std::vector<S3DVertex> sixtyVertices()
{
    std::vector<S3DVertex> v;
    for (u32 k = 0; k < 20; ++k) {
        // The last triangle starts at x = 0.81 and ends at 0.86, so all of them lie inside the
        // view volume. None is clipped, and one triangle in means one triangle out.
        const f32 x = -0.9f + 0.09f * static_cast<f32>(k);
        v.push_back(vertexAt(x, -0.5f, 0));
        v.push_back(vertexAt(x + 0.05f, -0.5f, 0));
        v.push_back(vertexAt(x, 0.5f, 0));
    }
    return v;
}

TEST_F(TesselPipeline, CacheRefillsDrawEveryTriangleAndSharedVerticesAreTransformedOnce)
{
    RecordingShader* s = record(2, plainMaterial());
    const std::vector<S3DVertex> v = sixtyVertices();
    std::vector<u16> idx;
    for (u16 i = 0; i < 60; ++i)
        idx.push_back(i);
    // The counter runs on over draw calls, so tests that draw more than once compare differences.
    const u64 before = driver->verticesTransformed();
    drawList(driver, v, idx);
    EXPECT_EQ(s->triangles.size(), 20u);
    // Sixty distinct indices may cost exactly sixty transforms: a refill must neither redo a
    // vertex nor lose one that a pending triangle still needs.
    EXPECT_EQ(driver->verticesTransformed() - before, 60u);
    // The x values prove both order and content. Triangle 0 starts at 31.5 - 0.9 * 31.625 =
    // 3.0375, and a stale cache slot would show up as another triangle's x.
    for (size_t k = 0; k < s->triangles.size(); ++k)
        EXPECT_FLOAT_EQ(s->triangles[k].v[0].x, 31.5f + (-0.9f + 0.09f * static_cast<f32>(k)) * 31.625f) << k;

    // A strip written as a list: consecutive triangles share two vertices.
    s->triangles.clear();
    std::vector<S3DVertex> strip;
    // The integer division k / 2 puts two vertices in each column, the even one at the bottom and
    // the odd one at the top.
    for (u32 k = 0; k < 12; ++k)
        strip.push_back(vertexAt(-0.9f + 0.15f * static_cast<f32>(k / 2), (k & 1) ? 0.5f : -0.5f, 0));
    std::vector<u16> list;
    // k runs from 0 to 9 and gives 10 triangles with 30 indices over 12 vertices. Their winding
    // alternates, which does no harm here because the plain material culls nothing.
    for (u16 k = 0; k + 2 < 12; ++k) {
        list.push_back(k);
        list.push_back(static_cast<u16>(k + 1));
        list.push_back(static_cast<u16>(k + 2));
    }
    const u64 start = driver->verticesTransformed();
    drawList(driver, strip, list);
    EXPECT_EQ(s->triangles.size(), 10u);
    EXPECT_EQ(driver->verticesTransformed() - start, 12u);
}

TEST_F(TesselPipeline, FanOverFortyDistinctVerticesDrawsEveryTriangle)
{
    RecordingShader* s = record(2, plainMaterial());
    std::vector<S3DVertex> v = {vertexAt(0, 0, 0)};
    for (u32 k = 0; k < 39; ++k) {
        // The step is a fortieth of a turn but there are only 39 rim points, so the fan stays
        // open. One centre and 39 rim vertices make 38 triangles.
        const f32 angle = static_cast<f32>(k) * 6.2831853f / 40.0f;
        v.push_back(vertexAt(0.8f * std::cos(angle), 0.8f * std::sin(angle), 0));
    }
    std::vector<u16> idx;
    for (u16 i = 0; i < 40; ++i)
        idx.push_back(i);
    driver->drawTriangleFan(v.data(), 40, idx.data(), 38);
    ASSERT_EQ(s->triangles.size(), 38u);
    // Each triangle must still begin at the centre, which maps to (31.5, 31.5). That fails if the
    // centre's record is overwritten while later rim vertices are brought in.
    for (const auto& t : s->triangles) {
        EXPECT_FLOAT_EQ(t.v[0].x, 31.5f);
        EXPECT_FLOAT_EQ(t.v[0].y, 31.5f);
    }
    // Each vertex once, the centre included.
    EXPECT_EQ(driver->verticesTransformed(), 40u);
}

TEST_F(TesselPipeline, OtherPrimitiveKindsDrawNothing)
{
    RecordingShader* s = record(2, plainMaterial());
    const std::vector<S3DVertex> v = sixtyVertices();
    std::vector<u16> idx(60);
    for (u16 i = 0; i < 60; ++i)
        idx[i] = i;
    // These kinds must be dropped without a draw. The list leaves out triangle lists and fans,
    // which other tests here draw.
    for (EPrimitiveType kind : {EPT_POINTS, EPT_LINE_STRIP, EPT_LINES, EPT_TRIANGLE_STRIP, EPT_QUADS, EPT_POLYGON})
        driver->drawPrimitives(v.data(), 60, idx.data(), 20, EVT_STANDARD, kind, EIT_16BIT);
    EXPECT_TRUE(s->triangles.empty());
}

TEST_F(TesselPipeline, MessagesFor32BitIndicesAndTooManyPrimitives)
{
    RecordingShader* s = record(2, plainMaterial());
    const std::vector<S3DVertex> v = sixtyVertices();
    std::vector<u32> idx(60);
    for (u32 i = 0; i < 60; ++i)
        idx[i] = i;
    // An index type of 32 bits is refused with an error instead of being read as 16 bit data.
    driver->drawPrimitives(v.data(), 60, idx.data(), 20, EVT_STANDARD, EPT_TRIANGLES, EIT_32BIT);
    EXPECT_TRUE(logger.has("Software driver can not render 32bit buffers", ELL_ERROR));
    EXPECT_TRUE(s->triangles.empty());

    driver->beginFrame(false, false, 0, nullptr, nullptr);
    // 0x800001 is 8388609, one above the limit of 2^23. The index array holds far fewer entries
    // than that, so the count has to be refused before any index is read.
    driver->drawPrimitives(v.data(), 60, idx.data(), 0x800001, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
    EXPECT_TRUE(logger.has("Could not draw triangles, too many primitives(8388609), maxium is 8388608.", ELL_ERROR));
    EXPECT_TRUE(s->triangles.empty());
    driver->endFrame();
    // The refused batch is not counted.
    EXPECT_EQ(driver->primitivesDrawn(0), 0u);
}

TEST_F(TesselPipeline, SetMatrixOrderProjectionViewWorld)
{
    core::matrix4 p, v, w, p2;
    // p scales x by 2 and v moves x by 3, so p * v and v * p differ and a swapped multiplication
    // is noticed. Setting [11] to 1 and [15] to 0 makes w equal to z.
    p[0] = 2.0f;
    p[11] = 1.0f;
    p[15] = 0.0f;
    v[12] = 3.0f;
    w[5] = 4.0f;
    w[13] = -1.0f;
    p2[10] = 0.5f;
    // The products are built step by step: setting the view combines it with the projection, and
    // setting the world combines that result with the world. Other orders leave stale products, as
    // the later part of this test shows.
    driver->setMatrix(ETS_PROJECTION, p);
    driver->setMatrix(ETS_VIEW, v);
    driver->setMatrix(ETS_WORLD, w);
    EXPECT_TRUE(driver->pipelineMatrix(CTesselVideoDriver::ETS_CURRENT).equals(p * v * w));
    EXPECT_TRUE(driver->pipelineMatrix(CTesselVideoDriver::ETS_PROJ_VIEW).equals(p * v));
    // Lighting is on by default: eye space and its normal matrix follow the world.
    EXPECT_TRUE(driver->pipelineMatrix(CTesselVideoDriver::ETS_VIEW_WORLD).equals(v * w));
    // The normal matrix is the transposed inverse of the eye-space matrix. The world matrix scales
    // y by 4, so using the matrix itself would give a different result.
    core::matrix4 normal;
    (v * w).computeInverse(normal);
    EXPECT_TRUE(driver->pipelineMatrix(CTesselVideoDriver::ETS_NORMAL).equals(normal.transposed()));

    // A new projection takes effect only once the view is set again...
    driver->setMatrix(ETS_PROJECTION, p2);
    driver->setMatrix(ETS_WORLD, w);
    EXPECT_TRUE(driver->pipelineMatrix(CTesselVideoDriver::ETS_CURRENT).equals(p * v * w));
    // ...and a new view once the world is set again.
    driver->setMatrix(ETS_VIEW, v);
    EXPECT_TRUE(driver->pipelineMatrix(CTesselVideoDriver::ETS_CURRENT).equals(p * v * w));
    driver->setMatrix(ETS_WORLD, w);
    EXPECT_TRUE(driver->pipelineMatrix(CTesselVideoDriver::ETS_CURRENT).equals(p2 * v * w));
    // matrix() hands back what was last set, whether or not the products have taken it up yet.
    EXPECT_TRUE(driver->matrix(ETS_PROJECTION).equals(p2));

    // Without Lighting the eye-space matrices stay.
    SMaterial unlit = plainMaterial();
    driver->setCurrentMaterial(unlit);
    core::matrix4 w2;
    // The world matrix is new but the material is unlit, so the eye-space product must still be
    // the one made from the old w.
    w2[0] = 5.0f;
    driver->setMatrix(ETS_WORLD, w2);
    EXPECT_TRUE(driver->pipelineMatrix(CTesselVideoDriver::ETS_VIEW_WORLD).equals(v * w));
    // A singular eye space gives its own transpose as normal matrix.
    driver->setCurrentMaterial(SMaterial());
    core::matrix4 flat;
    // A zero y scale makes the determinant zero, so no inverse exists and the fallback has to be
    // taken.
    flat[5] = 0.0f;
    driver->setMatrix(ETS_VIEW, core::matrix4());
    driver->setMatrix(ETS_WORLD, flat);
    EXPECT_TRUE(driver->pipelineMatrix(CTesselVideoDriver::ETS_NORMAL).equals(flat.transposed()));
}

// The lit colour against the Part's formulas, computed in double here.
TEST_F(TesselPipeline, PointLightWithAttenuationAgainstAHandComputation)
{
    SMaterial m;
    m.Ambient = 0xffffffff;
    m.Diffuse = 0xff808080;
    m.Specular = 0xffffffff;
    m.Emissive = 0xff102030;
    m.Shininess = 20.0f;
    driver->setCurrentMaterial(m);
    // The world is set after the lit material because the eye-space matrices used for lighting are
    // only refreshed while Lighting is on.
    driver->setMatrix(ETS_WORLD, core::matrix4());
    SLight light;
    // The light is 5 units from the vertex (1, 2, 3), straight along -z. With the normal (0, 0,
    // -1) this makes N.L exactly 1, so it does not appear in the expected diffuse term.
    light.Position = core::vector3df(1, 2, -2);
    light.Attenuation = core::vector3df(1.0f, 0.1f, 0.01f);
    light.AmbientColor = SColorf(0.1f, 0.1f, 0.1f, 0.0f);
    light.DiffuseColor = SColorf(0.5f, 0.25f, 0.125f, 1.0f);
    light.SpecularColor = SColorf(0.2f, 0.3f, 0.4f, 1.0f);
    driver->addLight(light);
    driver->setAmbient(SColorf(0.01f, 0.02f, 0.03f, 0.0f));

    f32 out[4];
    driver->lightSourceVertex(S3DVertex(1, 2, 3, 0, 0, -1, 0xffffffff, 0, 0), out);
    // With distance 5 the attenuation is 1 / (1 + 0.5 + 0.25), about 0.571.
    const double att = 1.0 / (1.0 + 0.1 * 5 + 0.01 * 25);
    const double el = std::sqrt(14.0);
    // This is the half vector before scaling: the direction to the light, (0, 0, -1), plus the
    // unit vector from the vertex to the eye at the origin, -(1, 2, 3) / sqrt(14).
    double h[3] = {-1 / el, -2 / el, -1 - 3 / el};
    const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    // N.H is -h[2] / hl because the normal is (0, 0, -1). It comes to about 0.949, and its 20th
    // power to about 0.35.
    const double spec = std::pow(-h[2] / hl, 20.0);
    const double diffuse = 128.0 / 255.0;
    // These arrays run alpha, red, green, blue like the output, while SColorf takes alpha last.
    // Keep that order when changing a light value above.
    const double lightAmbient[4] = {0.0, 0.1, 0.1, 0.1};
    const double lightDiffuse[4] = {1.0, 0.5, 0.25, 0.125};
    const double lightSpecular[4] = {1.0, 0.2, 0.3, 0.4};
    const double global[4] = {0.0, 0.01, 0.02, 0.03};
    const double emissive[4] = {1.0, 0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0};
    for (u32 i = 0; i < 4; ++i) {
        // For red the sum is 0.01 + 0.063 + 0.057 + 0.143 + 0.040, about 0.31. Alpha adds up to
        // more than 1 and so tests the clamp below.
        double expected = global[i] + emissive[i] + lightAmbient[i] * att + diffuse * lightDiffuse[i] * att +
                          lightSpecular[i] * spec * att;
        expected = std::min(1.0, std::max(0.0, expected));
        EXPECT_NEAR(out[i], expected, 1e-5) << i;
    }
    // This guards the test itself: with a vanishing specular factor, a pipeline that skipped the
    // term would still pass.
    EXPECT_GT(spec, 0.01);
}

TEST_F(TesselPipeline, DirectionalLightAndTheSpecularTerm)
{
    SLight light;
    light.LightType = ELT_DIRECTIONAL;
    // For a directional light the position is used as the direction towards the light. It is
    // already of unit length, so the stored copy must equal it.
    light.Position = core::vector3df(0, 0, -1);
    light.AmbientColor = SColorf(0, 0, 0, 0);
    light.DiffuseColor = SColorf(0.5f, 0.5f, 0.5f, 0.0f);
    light.SpecularColor = SColorf(0.25f, 0.25f, 0.25f, 0.0f);
    driver->addLight(light);
    const STesselShaderLight* stored = driver->pipelineLight(0);
    ASSERT_NE(stored, nullptr);
    EXPECT_FLOAT_EQ(stored->position[0], 0.0f);
    EXPECT_FLOAT_EQ(stored->position[1], 0.0f);
    EXPECT_FLOAT_EQ(stored->position[2], -1.0f);

    // N = (0, 0.6, -0.8): N.L = 0.8, and with H = (0, 0, -1) also N.H = 0.8.
    const S3DVertex v(0, 0, 5, 0, 0.6f, -0.8f, 0xffffffff, 0, 0);
    SMaterial m;
    m.Emissive = 0;
    m.Specular = 0xffffffff;
    m.Shininess = 0.0f;
    driver->setCurrentMaterial(m);
    driver->setMatrix(ETS_WORLD, core::matrix4());
    f32 dull[4];
    driver->lightSourceVertex(v, dull);
    // At shininess 0 the specular term is left out although both specular colours are set, which
    // leaves 0.5 * 0.8 = 0.4.
    EXPECT_NEAR(dull[1], 0.5 * 0.8, 1e-6);

    m.Shininess = 20.0f;
    driver->setCurrentMaterial(m);
    f32 shiny[4];
    driver->lightSourceVertex(v, shiny);
    // 0.8 to the 20th is about 0.0115, so the highlight adds only about 0.0029. The tolerance has
    // to stay well below that.
    EXPECT_NEAR(shiny[1], 0.5 * 0.8 + 0.25 * std::pow(0.8, 20.0), 1e-6);

    // A non-zero shininess forces normalisation: a normal of length 2 lights
    // as the unit one; at shininess 0 without NormalizeNormals it does not.
    const S3DVertex longNormal(0, 0, 5, 0, 1.2f, -1.6f, 0xffffffff, 0, 0);
    f32 normalised[4];
    driver->lightSourceVertex(longNormal, normalised);
    EXPECT_FLOAT_EQ(normalised[1], shiny[1]);
    m.Shininess = 0.0f;
    driver->setCurrentMaterial(m);
    driver->lightSourceVertex(longNormal, normalised);
    // The normal of length 2 goes in unscaled, so N.L is 1.6 and the result doubles to 0.8.
    EXPECT_NEAR(normalised[1], 0.5 * 1.6, 1e-6);

    // Lighting off: the vertex colour; lit without lights: the emissive colour.
    SMaterial unlit = plainMaterial();
    // The light added above is still present here, so the plain vertex colour shows that the
    // material's flag decides and not the light count.
    driver->setCurrentMaterial(unlit);
    f32 plain[4];
    driver->lightSourceVertex(S3DVertex(0, 0, 0, 0, 0, 1, SColor(0x80ff4000), 0, 0), plain);
    EXPECT_FLOAT_EQ(plain[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(plain[1], 1.0f);
    EXPECT_FLOAT_EQ(plain[2], 64.0f / 255.0f);
    driver->clearLights();
    SMaterial glow;
    glow.Emissive = 0xff336699;
    driver->setCurrentMaterial(glow);
    driver->lightSourceVertex(v, plain);
    // Lighting is on but no light is left, so red is just the emissive 0x33, which is 0.2.
    EXPECT_FLOAT_EQ(plain[1], 0x33 / 255.0f);
    EXPECT_EQ(driver->pipelineLight(0), nullptr);
}

TEST_F(TesselPipeline, NineLightsKeepEight)
{
    // The radius serves as a tag for the order of adding. Slot 7 must keep radius 7, so the ninth
    // light is dropped and does not replace an earlier one.
    for (u32 i = 0; i < 9; ++i) {
        SLight light;
        light.Radius = static_cast<f32>(i);
        driver->addLight(light);
    }
    EXPECT_EQ(driver->lightCount(), 8u);
    ASSERT_NE(driver->pipelineLight(7), nullptr);
    EXPECT_EQ(driver->pipelineLight(7)->light.Radius, 7.0f);
    EXPECT_EQ(driver->pipelineLight(8), nullptr);
}

TEST_F(TesselPipeline, LayerOneTextureMatrixIsIgnoredWhileTextureZeroIsTheIdentity)
{
    CSoftwareTexture2* t = solidTexture(16, 16, 0xffffffff);
    SMaterial m = plainMaterial();
    m.Type = EMT_LIGHTMAP;
    setLayer(m, 0, t);
    setLayer(m, 1, t);
    core::matrix4 scale;
    // Layer 1 gets a scale by 2 while layer 0 keeps the identity. The second draw then shows the
    // scale at work with the same vertices.
    scale[0] = 2.0f;
    scale[5] = 2.0f;
    m.Layers[1].setTextureMatrix(scale);
    RecordingShader* s = record(12, m);
    const S3DVertex2TCoords v[3] = {
        S3DVertex2TCoords(core::vector3df(-0.5f, -0.5f, 0), core::vector3df(0, 0, -1), 0xffffffff,
                          core::vector2df(0.25f, 0.5f), core::vector2df(0.125f, 0.25f)),
        S3DVertex2TCoords(core::vector3df(0.5f, -0.5f, 0), core::vector3df(0, 0, -1), 0xffffffff,
                          core::vector2df(0.5f, 0.5f), core::vector2df(0.25f, 0.25f)),
        S3DVertex2TCoords(core::vector3df(0, 0.5f, 0), core::vector3df(0, 0, -1), 0xffffffff,
                          core::vector2df(0.5f, 0.25f), core::vector2df(0.25f, 0.125f))};
    const u16 idx[3] = {0, 1, 2};
    driver->drawTriangles(v, 3, idx, 1);
    ASSERT_EQ(s->triangles.size(), 1u);
    // The coordinate stays at 0.125 and is multiplied only by the 16 texel width, giving 2. An
    // applied matrix would give 4.
    EXPECT_FLOAT_EQ(s->triangles[0].v[0].u1, 0.125f * 16);
    EXPECT_FLOAT_EQ(s->triangles[0].v[0].v1, 0.25f * 16);

    // A layer-0 matrix switches the transforms on: layer 1's applies, and
    // a clamping wrap mode keeps coordinates in [0, 1].
    core::matrix4 shift;
    // Element 8 moves u by 0.5, because texture matrices keep their translation in the third row.
    shift[8] = 0.5f;
    m.Layers[0].setTextureMatrix(shift);
    m.Layers[0].TextureWrap = ETW_CLAMP;
    s = record(12, m);
    driver->drawTriangles(v, 3, idx, 1);
    ASSERT_EQ(s->triangles.size(), 1u);
    // Layer 1 now gives 0.125 * 2 * 16 = 4, and layer 0 gives (0.25 + 0.5) * 16 = 12.
    EXPECT_FLOAT_EQ(s->triangles[0].v[0].u1, 0.25f * 16);
    EXPECT_FLOAT_EQ(s->triangles[0].v[0].u0, 0.75f * 16);
    // 0.5 + 0.5 reaches exactly 1.0, which must remain 16 texels under clamping and not wrap round
    // to 0.
    EXPECT_FLOAT_EQ(s->triangles[0].v[1].u0, 1.0f * 16);
    t->releaseReference();
}

TEST_F(TesselPipeline, TangentVerticesTakeTheirSecondCoordinatesFromTheTangent)
{
    CSoftwareTexture2* t = solidTexture(16, 16, 0xffffffff);
    SMaterial m = plainMaterial();
    m.Type = EMT_LIGHTMAP;
    setLayer(m, 0, t);
    setLayer(m, 1, t);
    RecordingShader* s = record(12, m);
    // The tangent's x and y become the second coordinate pair. Its z is set to 9, far from the
    // other values, so that a mixed-up component would stand out.
    const S3DVertexTangents v[3] = {
        S3DVertexTangents(core::vector3df(-0.5f, -0.5f, 0), {}, 0xffffffff, {0, 0}, {0.25f, 0.5f, 9}),
        S3DVertexTangents(core::vector3df(0.5f, -0.5f, 0), {}, 0xffffffff, {1, 0}, {0.75f, 0.5f, 9}),
        S3DVertexTangents(core::vector3df(0, 0.5f, 0), {}, 0xffffffff, {0, 1}, {0.5f, 0.125f, 9})};
    const u16 idx[3] = {0, 1, 2};
    driver->drawTriangles(v, 3, idx, 1);
    ASSERT_EQ(s->triangles.size(), 1u);
    EXPECT_FLOAT_EQ(s->triangles[0].v[0].u1, 0.25f * 16);
    EXPECT_FLOAT_EQ(s->triangles[0].v[0].v1, 0.5f * 16);
    EXPECT_FLOAT_EQ(s->triangles[0].v[2].v1, 0.125f * 16);
    t->releaseReference();
}

// The level comes from the ratio of texel area to screen area, read from the binary exponent of
// the float. The test repeats that calculation with frexp and then pins the result to a number.
TEST_F(TesselPipeline, MipLevelFromTheExponentOfTheTexelArea)
{
    CSoftwareTexture2* t = solidTexture(64, 64, 0xffffffff, true);
    SMaterial m = plainMaterial();
    setLayer(m, 0, t);
    RecordingShader* s = record(6, m);
    // Screen area n is about 2 × (15.8 × 7.9); the texel area 64 × 64 × 1.
    const std::vector<S3DVertex> v = {vertexAt(-0.5f, -0.25f, 0, 0xffffffff, 0, 0),
                                      vertexAt(0.0f, -0.25f, 0, 0xffffffff, 1, 0),
                                      vertexAt(-0.5f, 0.25f, 0, 0xffffffff, 0, 1)};
    // The order 0, 2, 1 makes the y axis neighbour the second vertex and the x axis neighbour the
    // third, which is why v[2] carries u = 1 below.
    drawList(driver, v, {0, 2, 1});
    ASSERT_EQ(s->triangles.size(), 1u);
    ASSERT_EQ(s->stages.size(), 1u);
    const STesselVertex& a = s->triangles[0].v[0];
    const STesselVertex& b = s->triangles[0].v[1];
    const STesselVertex& c = s->triangles[0].v[2];
    const f32 n = (c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x);
    // Clip coordinates in index order 0, 2, 1: (0, 0), (0, 1), (1, 0).
    const f32 uv = ((0.0f - 0.0f) * (0.0f - 0.0f) - (1.0f - 0.0f) * (1.0f - 0.0f));
    // n is about 250 and uv is -1, so the ratio is about -16.4. The sign comes from the winding
    // and does not affect the exponent.
    const f32 texelArea = uv * 64.0f * 64.0f / n;
    int exponent = 0;
    std::frexp(texelArea, &exponent);
    // frexp returns a fraction in [0.5, 1), so 16.4 gives exponent 5, one more than the power of
    // two below it. Subtracting 1 gives 4.
    EXPECT_EQ(s->stages[0].lod, exponent - 1);
    EXPECT_EQ(s->stages[0].lod, 4);
    // lod 4 selects level 3 (8 × 8), and the screen coordinates use it.
    EXPECT_EQ(t->currentMipLevel(), 3u);
    // u = 1 must be scaled by the width of the chosen 8 texel level, not by the 64 of the full
    // texture.
    EXPECT_FLOAT_EQ(s->triangles[0].v[2].u0, 8.0f);
    t->releaseReference();
}

TEST_F(TesselPipeline, LightmapOnStandardVerticesDrawsAsEntrySix)
{
    CSoftwareTexture2* t = solidTexture(16, 16, 0xff808080);
    SMaterial m = plainMaterial();
    for (s32 type : {EMT_LIGHTMAP, EMT_LIGHTMAP_ADD, EMT_LIGHTMAP_M2, EMT_LIGHTMAP_M4, EMT_LIGHTMAP_LIGHT_M4,
                     EMT_DETAIL_MAP}) {
        m.Type = static_cast<EMaterialType>(type);
        setLayer(m, 0, t);
        setLayer(m, 1, t);
        // The real shaders first: nothing reads stage 1 (ASan watches).
        driver->setCurrentMaterial(m);
        // The material itself still selects a lightmap entry. The change to entry 6 happens for
        // the draw and must not show in the current index.
        EXPECT_GE(driver->currentShaderIndex(), 12);
        EXPECT_LE(driver->currentShaderIndex(), 17);
        driver->beginFrame(true, true, 0, nullptr, nullptr);
        drawList(driver, {vertexAt(-1, -1, 0, 0xffffffff, 0, 0), vertexAt(1, -1, 0, 0xffffffff, 1, 0),
                          vertexAt(-1, 1, 0, 0xffffffff, 0, 1)}, {0, 2, 1});
        // Stage 0 times white vertices.
        EXPECT_EQ(backPixel(4, 60) & 0xffffff, 0x7f7f7fu) << type;
    }
    RecordingShader* six = new RecordingShader();
    driver->replaceShader(6, six);
    // The driver holds its own reference, so the recorder stays valid for the checks below after
    // the test gives up its own.
    six->releaseReference();
    // The loop above leaves m at the detail map type, so a copy is switched back to the lightmap
    // type that belongs to entry 12.
    RecordingShader* lightmap = record(static_cast<u32>(12), [&] {
        SMaterial l = m;
        l.Type = EMT_LIGHTMAP;
        return l;
    }());
    drawList(driver, {vertexAt(-1, -1, 0), vertexAt(1, -1, 0), vertexAt(-1, 1, 0)}, {0, 2, 1});
    // Both recorders are in place at once, so the draw must reach entry 6 and must also be absent
    // from entry 12.
    EXPECT_EQ(six->triangles.size(), 1u);
    EXPECT_TRUE(lightmap->triangles.empty());
    // Two-coordinate vertices keep the lightmap entry.
    const S3DVertex2TCoords v2[3] = {S3DVertex2TCoords(vertexAt(-1, -1, 0)), S3DVertex2TCoords(vertexAt(1, -1, 0)),
                                     S3DVertex2TCoords(vertexAt(-1, 1, 0))};
    const u16 idx[3] = {0, 2, 1};
    driver->drawTriangles(v2, 3, idx, 1);
    EXPECT_EQ(lightmap->triangles.size(), 1u);
    t->releaseReference();
}

TEST_F(TesselPipeline, NonFinitePositionsNeverReachTheShader)
{
    RecordingShader* s = record(2, plainMaterial());
    const f32 bad[] = {nan, inf, -inf};
    for (f32 x : bad) {
        // One bad vertex in the corner, one in the middle of a fan.
        drawList(driver, {vertexAt(x, -0.5f, 0), vertexAt(0.5f, -0.5f, 0), vertexAt(0, 0.5f, 0)}, {0, 1, 2});
        drawList(driver, {vertexAt(-0.5f, -0.5f, 0), vertexAt(0.5f, x, 0), vertexAt(0, 0.5f, x)}, {0, 1, 2});
        // A good triangle in the same batch still draws.
        drawList(driver,
                 {vertexAt(-0.5f, -0.5f, 0), vertexAt(0.5f, -0.5f, 0), vertexAt(0, 0.5f, 0), vertexAt(x, x, x)},
                 {0, 1, 2, 0, 3, 2});
    }
    // Each bad value contributes one triangle: the good one 0, 1, 2 of the mixed batch. Its
    // partner 0, 3, 2 uses the bad vertex and is dropped alone.
    ASSERT_EQ(s->triangles.size(), 3u);
    for (const auto& t : s->triangles)
        for (const STesselVertex& v : t.v)
            EXPECT_TRUE(finiteRecord(v));

    // A matrix with NaN in it poisons every vertex.
    core::matrix4 poisoned;
    // Element 0 multiplies x, and NaN times any number is NaN, so even the vertex with x = 0 is
    // lost.
    poisoned[0] = nan;
    driver->setMatrix(ETS_WORLD, poisoned);
    drawList(driver, {vertexAt(-0.5f, -0.5f, 0), vertexAt(0.5f, -0.5f, 0), vertexAt(0, 0.5f, 0)}, {0, 1, 2});
    // The count stays at 3 because the recorder is not cleared before this draw.
    EXPECT_EQ(s->triangles.size(), 3u);
}

TEST_F(TesselPipeline, VertexAtTheClipOriginIsNotProjected)
{
    RecordingShader* s = record(2, plainMaterial());
    // w = z: the vertex at the origin has w = 0 and passes every plane.
    core::matrix4 wIsZ;
    wIsZ[11] = 1.0f;
    wIsZ[15] = 0.0f;
    driver->setMatrix(ETS_WORLD, wIsZ);
    // For the origin the test -w <= x <= w reads 0 <= 0 <= 0 and succeeds, so clipping alone does
    // not remove it. The division by w has to be refused separately.
    drawList(driver, {vertexAt(0, 0, 0), vertexAt(0.5f, -0.5f, 1), vertexAt(-0.5f, -0.5f, 1)}, {0, 1, 2});
    // Clipped (one vertex outside) with the origin in the polygon.
    drawList(driver, {vertexAt(0, 0, 0), vertexAt(3, -0.5f, 1), vertexAt(-0.5f, -0.5f, 1)}, {0, 1, 2});
    EXPECT_TRUE(s->triangles.empty());
    // This is the control: the same matrix with w = 1 at each vertex draws normally, so the empty
    // result above is due to the origin.
    drawList(driver, {vertexAt(0, 0.1f, 1), vertexAt(0.5f, -0.5f, 1), vertexAt(-0.5f, -0.5f, 1)}, {0, 1, 2});
    EXPECT_EQ(s->triangles.size(), 1u);
}

TEST_F(TesselPipeline, HostileTrianglesWithTheRealShadersStayInsideTheTarget)
{
    CSoftwareTexture2* t = solidTexture(8, 8, 0xffffffff, true);
    core::matrix4 wIsZ;
    wIsZ[11] = 1.0f;
    wIsZ[15] = 0.0f;
    // Each index needs its own material: untextured, textured, wireframe, depth off, and alpha
    // channel. The assertion on the index below stops the test if the selection rules change and
    // another shader would be exercised.
    for (u32 index : {2u, 6u, 7u, 8u, 20u}) {
        SMaterial m = plainMaterial();
        if (index != 2)
            setLayer(m, 0, t);
        if (index == 7)
            m.Wireframe = true;
        if (index == 8) {
            m.ZBuffer = 0;
            m.ZWriteEnable = false;
        }
        if (index == 20)
            m.Type = EMT_TRANS_ALPHACH;
        driver->setCurrentMaterial(m);
        ASSERT_EQ(driver->currentShaderIndex(), static_cast<s32>(index));
        // No pixels are compared here; the draws only have to return. Both matrices are used so
        // that non-finite positions and a zero w each reach the pipeline in front of a real
        // rasteriser.
        for (f32 x : {nan, inf, -inf}) {
            driver->setMatrix(ETS_WORLD, core::matrix4());
            drawList(driver, {vertexAt(x, -0.5f, 0), vertexAt(0.5f, x, 0), vertexAt(0, 0.5f, x)}, {0, 1, 2});
            drawList(driver, {vertexAt(x, 5, 0), vertexAt(0.5f, -0.5f, 0), vertexAt(0, 0.5f, 0)}, {0, 1, 2});
            driver->setMatrix(ETS_WORLD, wIsZ);
            drawList(driver, {vertexAt(0, 0, 0), vertexAt(3, -0.5f, 1), vertexAt(-0.5f, -0.5f, 1)}, {0, 1, 2});
        }
    }
    t->releaseReference();
}

TEST_F(TesselPipeline, IndexPastTheVertexCountSkipsOnlyItsTriangles)
{
    RecordingShader* s = record(2, plainMaterial());
    // Exactly 60 vertices on the heap: a read of vertex 60 is an overrun.
    const std::vector<S3DVertex> v = sixtyVertices();
    std::vector<u16> idx;
    for (u16 i = 0; i < 60; ++i)
        idx.push_back(i);
    // Index 31 belongs to triangle 10 and index 45 to triangle 15, so two of the 20 triangles go.
    // 60 is the first value past the end and 0xffff the largest an index can hold.
    idx[31] = 60;
    idx[45] = 0xffff;
    drawList(driver, v, idx);
    EXPECT_EQ(s->triangles.size(), 18u);
    // Two vertices are no longer referenced, which leaves 58. The valid corners of the two skipped
    // triangles are still transformed.
    EXPECT_EQ(driver->verticesTransformed(), 58u);
    // A fan whose centre is out of range draws nothing.
    std::vector<u16> fan = {60, 1, 2, 3};
    s->triangles.clear();
    // The centre is part of each fan triangle, so one bad index there removes them all, though 1,
    // 2 and 3 are valid.
    driver->drawTriangleFan(v.data(), 60, fan.data(), 2);
    EXPECT_TRUE(s->triangles.empty());
}

TEST_F(TesselPipeline, Lines3DAreClippedAndCarryTheirColour)
{
    // Lines in space are drawn by the wire shader at entry 7, whatever material is current, so the
    // recorder goes there.
    RecordingShader* wire = new RecordingShader();
    driver->replaceShader(7, wire);
    wire->releaseReference();
    driver->drawLine3D(core::vector3df(-0.5f, 0, 0), core::vector3df(0.5f, 0, 0), SColor(0x80ff0000));
    ASSERT_EQ(wire->lines.size(), 1u);
    EXPECT_FLOAT_EQ(wire->lines[0].first.x, 31.5f - 0.5f * 31.625f);
    EXPECT_FLOAT_EQ(wire->lines[0].second.x, 31.5f + 0.5f * 31.625f);
    EXPECT_FLOAT_EQ(wire->lines[0].first.r, 1.0f);
    // The line's alpha byte 0x80 has to arrive as 128 / 255 and not be replaced by full opacity.
    EXPECT_FLOAT_EQ(wire->lines[0].first.a, 128.0f / 255.0f);

    // Crossing the right plane: cut at x = w.
    wire->lines.clear();
    driver->drawLine3D(core::vector3df(0, 0, 0), core::vector3df(2, 0, 0), SColor(0xffffffff));
    ASSERT_FALSE(wire->lines.empty());
    f32 largest = 0;
    // The clipped line may be recorded in more than one piece, so the cut is looked for among all
    // end points. It lies at x = 1, which maps to 63.125.
    for (const auto& l : wire->lines)
        largest = std::max({largest, l.first.x, l.second.x});
    EXPECT_FLOAT_EQ(largest, 31.5f + 31.625f);

    // Wholly outside, or with a NaN or infinite end: nothing.
    wire->lines.clear();
    driver->drawLine3D(core::vector3df(2, 0, 0), core::vector3df(3, 0, 0), SColor(0xffffffff));
    driver->drawLine3D(core::vector3df(nan, 0, 0), core::vector3df(0.5f, 0, 0), SColor(0xffffffff));
    driver->drawLine3D(core::vector3df(0, inf, 0), core::vector3df(0.5f, 0, 0), SColor(0xffffffff));
    EXPECT_TRUE(wire->lines.empty());
    // The real wire shader with hostile ends.
    driver->replaceShader(7, createTriangleRendererTextureWire2(driver->depthBufferNow()));
    // The factory's reference is dropped once the driver has taken its own, so the driver becomes
    // the sole owner of the new shader.
    driver->shaderAt(7)->releaseReference();
    driver->drawLine3D(core::vector3df(nan, 0, 0), core::vector3df(0.5f, 0, 0), SColor(0xffffffff));
    driver->drawLine3D(core::vector3df(-inf, 0, 0), core::vector3df(0.5f, inf, 0), SColor(0xffffffff));
}

TEST_F(TesselPipeline, FourColourRectangleGoesThroughEntryNineteenIntoTheRenderTarget)
{
    RecordingShader* s = new RecordingShader();
    driver->replaceShader(19, s);
    s->releaseReference();
    // The colours are given as left-top red, right-top green, left-bottom blue and right-bottom
    // white. One distinct channel per corner makes a swapped pair visible.
    driver->drawRect(core::recti(0, 0, 64, 32), 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff, nullptr);
    ASSERT_EQ(s->triangles.size(), 2u);
    // Left-top, right-top, right-bottom; then left-top, right-bottom, left-bottom.
    EXPECT_FLOAT_EQ(s->triangles[0].v[0].x, -0.125f);
    EXPECT_FLOAT_EQ(s->triangles[0].v[0].y, -0.125f);
    EXPECT_FLOAT_EQ(s->triangles[0].v[0].r, 1.0f);
    EXPECT_FLOAT_EQ(s->triangles[0].v[1].g, 1.0f);
    // The right edge 64 becomes x = 1 and lands at 63.125. The bottom edge 32 is the middle of the
    // viewport and lands at 31.5.
    EXPECT_FLOAT_EQ(s->triangles[0].v[2].x, 63.125f);
    EXPECT_FLOAT_EQ(s->triangles[0].v[2].y, 31.5f);
    EXPECT_FLOAT_EQ(s->triangles[1].v[2].b, 1.0f);
    EXPECT_EQ(s->triangles[1].p[0], s->triangles[0].p[0]);

    // Partly outside: clipped, still inside the viewport.
    s->triangles.clear();
    // This rectangle crosses the left and the bottom edge at once, so the checks look at the
    // smallest x and the largest y.
    driver->drawRect(core::recti(-40, 10, 20, 90), 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, nullptr);
    ASSERT_FALSE(s->triangles.empty());
    for (const auto& t : s->triangles)
        for (const STesselVertex& v : t.v) {
            EXPECT_GE(v.x, -0.125f);
            EXPECT_LE(v.y, 63.875f);
        }

    // Inverted without a clip, or a viewport one pixel wide or high: nothing.
    s->triangles.clear();
    // Here left is 20 and right is 10, so the width is negative and the rectangle must be dropped,
    // not turned round.
    driver->drawRect(core::recti(20, 20, 10, 30), 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, nullptr);
    driver->setViewport(core::recti(5, 5, 6, 6));
    driver->drawRect(core::recti(0, 0, 64, 64), 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, nullptr);
    driver->setViewport(core::recti(0, 0, 64, 1));
    driver->drawRect(core::recti(0, 0, 64, 64), 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, nullptr);
    EXPECT_TRUE(s->triangles.empty());
    // A far-out rectangle is clipped, not overflowed.
    driver->setViewport(core::recti(0, 0, 64, 64));
    // INT_MIN is written as -0x7fffffff - 1 to keep the expression in int. The width is then 2^32
    // - 1, which does not fit s32, so corner arithmetic has to avoid 32 bit subtraction.
    driver->drawRect(core::recti(-0x7fffffff - 1, -0x7fffffff - 1, 0x7fffffff, 0x7fffffff), 0xffffffff, 0xffffffff,
                     0xffffffff, 0xffffffff, nullptr);
    // The rectangle covers the whole viewport, so drawing nothing would be as wrong as an
    // overflowed position.
    ASSERT_FALSE(s->triangles.empty());
    for (const auto& t : s->triangles)
        for (const STesselVertex& v : t.v) {
            EXPECT_TRUE(finiteRecord(v));
            EXPECT_GE(v.x, -0.125f);
            EXPECT_LE(v.x, 63.125f);
        }
}

TEST_F(TesselPipeline, FourColourRectangleOnATinyViewportWithTheRealShader)
{
    driver->setViewport(core::recti(0, 0, 1, 1));
    driver->drawRect(core::recti(0, 0, 64, 64), 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, nullptr);
    // A one pixel viewport at the last column checks the same case at the right edge of the 64
    // pixel target.
    driver->setViewport(core::recti(63, 0, 64, 64));
    driver->drawRect(core::recti(0, 0, 64, 64), 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, nullptr);
    driver->setViewport(core::recti(0, 0, 64, 64));
    // After the tiny viewports a normal rectangle has to draw again, which shows that no state was
    // left behind.
    driver->drawRect(core::recti(8, 8, 16, 16), 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, nullptr);
    EXPECT_EQ(backPixel(10, 10) & 0xffffff, 0xffffffu);
    // (20, 20) lies outside the rectangle from 8 to 16 and must still be untouched, also by the
    // two earlier calls.
    EXPECT_EQ(backPixel(20, 20), 0u);
}

} // namespace
} // namespace ulx::tesseltest
