// Bit-exact pictures of the shaders on 64 × 64 targets, against PNGs in
// tests/golden/software/. tools/update_software_goldens.sh writes them again
// (ULX_UPDATE_GOLDEN=1); look at each new one before committing it.

#include "support/TesselTarget.h"
#include "video/software/CSoftwareTexture2.h"

#include <gtest/gtest.h>


namespace ulx::video {
namespace {

using pixeltest::screenVertex;
using pixeltest::TesselTarget;

// Nine triangles share the white centre and pairwise the rim points, so the picture pins down both
// colour interpolation and which triangle owns a shared edge. As in the other tests here, the
// depth buffer is cleared and the shader bound to the target before anything is drawn.
TEST(TesselGolden, GouraudFan)
{
    TesselTarget t(64, 64);
    t.fill(0xff202020);
    t.depth->clear();
    ITesselShader* s = createTriangleRendererGouraud2(t.depth);
    t.bind(s);
    const STesselVertex centre = screenVertex(32.0f, 32.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    // A nonagon of radius 29 (literal, so no maths library takes part).
    const f32 rim[9][5] = {
        {61.00f, 32.00f, 1.000f, 0.500f, 0.000f}, {54.22f, 50.64f, 0.883f, 0.821f, 0.117f},
        {37.04f, 60.56f, 0.587f, 0.992f, 0.413f}, {17.50f, 57.11f, 0.250f, 0.933f, 0.750f},
        {4.75f, 41.92f, 0.030f, 0.671f, 0.970f},  {4.75f, 22.08f, 0.030f, 0.329f, 0.970f},
        {17.50f, 6.89f, 0.250f, 0.067f, 0.750f},  {37.04f, 3.44f, 0.587f, 0.008f, 0.413f},
        {54.22f, 13.36f, 0.883f, 0.179f, 0.117f},
    };
    for (int k = 0; k < 9; ++k) {
        const f32* a = rim[k];
        // The modulo closes the fan: for k = 8 the second point is rim[0] again, the very same
        // numbers, so no seam can come from rounding.
        const f32* b = rim[(k + 1) % 9];
        const STesselVertex p = screenVertex(a[0], a[1], 1.0f, a[2], a[3], a[4]);
        const STesselVertex q = screenVertex(b[0], b[1], 1.0f, b[2], b[3], b[4]);
        s->drawTriangle(&centre, &p, &q);
    }
    s->releaseReference();
    EXPECT_TRUE(pixeltest::matchesGolden("software/gouraud_fan.png", t.image));
}

TEST(TesselGolden, PerspectiveTexturedQuad)
{
    TesselTarget t(64, 64);
    t.fill(0xff000040);
    t.depth->clear();
    CImage* image = pixeltest::textures::checker(16, 16, 4, SColor(255, 240, 240, 240), SColor(255, 200, 40, 40));
    auto* texture = new CSoftwareTexture2(image, "checker", false, false);
    // The texture outlives the test's reference to the image, which can go as soon as the texture
    // is built.
    image->releaseReference();
    ITesselShader* s = createTriangleRendererTextureGouraud2(t.depth);
    t.bind(s);
    s->setTextureParam(0, texture, 0);
    // A floor: the far edge (w = 0.25) narrow at the top, the near (w = 1)
    // wide at the bottom; the texture repeats twice across, texel units.
    const STesselVertex farLeft = screenVertex(22.5f, 4.5f, 0.25f, 1, 1, 1, 1, 0.0f, 0.0f);
    // 32 texels on an image 16 wide give the two repeats.
    const STesselVertex farRight = screenVertex(41.5f, 4.5f, 0.25f, 1, 1, 1, 1, 32.0f, 0.0f);
    const STesselVertex nearLeft = screenVertex(1.5f, 60.5f, 1.0f, 1, 0.8f, 0.8f, 1, 0.0f, 32.0f);
    const STesselVertex nearRight = screenVertex(62.5f, 60.5f, 1.0f, 0.8f, 0.8f, 1, 1, 32.0f, 32.0f);
    // Both triangles use farLeft and nearRight unchanged for the diagonal, so any gap or double
    // pixel along it would show in the picture.
    s->drawTriangle(&farLeft, &farRight, &nearRight);
    s->drawTriangle(&farLeft, &nearRight, &nearLeft);
    s->releaseReference();
    texture->releaseReference();
    EXPECT_TRUE(pixeltest::matchesGolden("software/perspective_textured_quad.png", t.image));
}

TEST(TesselGolden, WireframeMesh)
{
    TesselTarget t(64, 64);
    t.fill(0xff000000);
    t.depth->clear();
    ITesselShader* s = createTriangleRendererTextureWire2(t.depth);
    t.bind(s);
    // A 5 × 5 grid of cells, bent so the edges take several slopes, two
    // triangles per cell; w 2 so the records carry colour × 2.
    const auto at = [](int i, int j) {
        // The largest point, i = j = 5, is x = 59.5 and y = 61, so the mesh stays within the 64 ×
        // 64 target. The i * i term makes the slope grow from cell to cell.
        const f32 x = 4.5f + i * 10.0f + j * 1.0f, y = 3.5f + j * 10.0f + (i * i) * 0.3f;
        return screenVertex(x, y, 2.0f, i / 5.0f, j / 5.0f, 1.0f - i / 10.0f);
    };
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            const STesselVertex a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
            // The diagonal from a to d belongs to both triangles of a cell and is therefore drawn
            // twice, as are the edges between neighbouring cells.
            s->drawTriangle(&a, &b, &d);
            s->drawTriangle(&a, &d, &c);
        }
    s->releaseReference();
    EXPECT_TRUE(pixeltest::matchesGolden("software/wireframe_mesh.png", t.image));
}

CSoftwareTexture2* textureOf(CImage* image)
{
    // Takes over the caller's reference to the image, so a freshly made image can be passed in
    // directly. The caller receives the texture with one reference and must release it. No mip
    // levels are made, so sampling stays on level 0.
    auto* texture = new CSoftwareTexture2(image, "golden", false, false);
    image->releaseReference();
    return texture;
}

// A quad from (x0, y0) to (x1, y1) at depth w, stage 0 over [0, s0] texels
// and stage 1 over [0, s1], as two triangles.
void quad(ITesselShader* s, f32 x0, f32 y0, f32 x1, f32 y1, f32 w, f32 s0, f32 s1, f32 red = 1.0f)
{
    const auto at = [&](f32 x, f32 y, f32 fu, f32 fv) {
        STesselVertex v = screenVertex(x, y, w, red, red, red, 1, fu * s0, fv * s0);
        // Stage 0 goes through screenVertex, while stage 1 is filled in by hand and has to be
        // multiplied by w here. With s1 = 8 and w = 0.5 the right edge stores 4.
        v.u1 = fu * s1 * w;
        v.v1 = fv * s1 * w;
        return v;
    };
    const STesselVertex a = at(x0, y0, 0, 0), b = at(x1, y0, 1, 0), c = at(x1, y1, 1, 1), d = at(x0, y1, 0, 1);
    s->drawTriangle(&a, &b, &c);
    s->drawTriangle(&a, &c, &d);
}

// Brick-like base texture and a lightmap bright in its middle.
CImage* bricks()
{
    return pixeltest::textures::make(16, 16, [](u32 x, u32 y) {
        // Mortar lies on rows 0 and 8 and on each eighth column. The second course is shifted by
        // 4, so its joints fall on x = 4 and 12 instead of 0 and 8.
        const bool mortar = y % 8 == 0 || (x + (y / 8) * 4) % 8 == 0;
        return mortar ? SColor(255, 180, 180, 170) : SColor(255, 150 + x * 4, 60 + y * 2, 40);
    });
}
CImage* lightmap()
{
    return pixeltest::textures::make(8, 8, [](u32 x, u32 y) {
        // The coordinates are unsigned, so the larger value must come first or the difference
        // would wrap. The distance sum reaches 8 at the corner (0, 0), giving v = 40 and a blue of
        // 10, still above zero.
        const u32 dx = x > 3 ? x - 4 : 4 - x, dy = y > 3 ? y - 4 : 4 - y;
        const u32 v = 200 - (dx + dy) * 20;
        return SColor(255, v, v, v - 30);
    });
}

TEST(TesselGolden, LightmappedQuadsByFactor)
{
    TesselTarget t(64, 64);
    t.fill(0xff101010);
    t.depth->clear();
    CSoftwareTexture2* base = textureOf(bricks());
    CSoftwareTexture2* light = textureOf(lightmap());
    ITesselShader* shaders[] = {createTriangleRendererTextureLightMap2_M1(t.depth),
                                createTriangleRendererTextureLightMap2_M2(t.depth),
                                createTriangleRendererTextureLightMap2_M4(t.depth),
                                createTriangleRendererGTextureLightMap2_M4(t.depth)};
    // Factors 1, 2 and 4 in three quads; the Gouraud factor-4 member at half
    // colour in the fourth.
    const f32 box[4][2] = {{1.5f, 1.5f}, {33.5f, 1.5f}, {1.5f, 33.5f}, {33.5f, 33.5f}};
    // Each box is 29 wide and starts 32 after its neighbour, so the quads never touch and can
    // share one depth buffer at the same w.
    for (int k = 0; k < 4; ++k) {
        t.bind(shaders[k]);
        shaders[k]->setTextureParam(0, base, 0);
        shaders[k]->setTextureParam(1, light, 0);
        // The base repeats twice over 32 texels and the 8-texel lightmap spans the quad once.
        quad(shaders[k], box[k][0], box[k][1], box[k][0] + 29, box[k][1] + 29, 1.0f, 32, 8, k == 3 ? 0.5f : 1.0f);
        shaders[k]->releaseReference();
    }
    base->releaseReference();
    light->releaseReference();
    EXPECT_TRUE(pixeltest::matchesGolden("software/lightmap_factors.png", t.image));
}

TEST(TesselGolden, DetailMappedQuad)
{
    TesselTarget t(64, 64);
    t.fill(0xff000000);
    t.depth->clear();
    CSoftwareTexture2* base = textureOf(pixeltest::textures::gradient(8, 8, 120));
    CSoftwareTexture2* grain = textureOf(pixeltest::textures::make(4, 4, [](u32 x, u32 y) {
        // The values run from 104 to 152 in steps of 12, centred on 128, so the grain has both
        // darker and brighter texels.
        const u32 v = 128 + ((x * 7 + y * 13) % 5) * 12 - 24;
        return SColor(255, v, v, v);
    }));
    ITesselShader* s = createTriangleRendererTextureDetailMap2(t.depth);
    t.bind(s);
    s->setTextureParam(0, base, 0);
    s->setTextureParam(1, grain, 0);
    // 40 texels over a 4-wide grain give ten repeats across, against a single pass of the base.
    quad(s, 2.5f, 2.5f, 61.5f, 61.5f, 1.0f, 8, 40);
    s->releaseReference();
    base->releaseReference();
    grain->releaseReference();
    EXPECT_TRUE(pixeltest::matchesGolden("software/detail_map_quad.png", t.image));
}

TEST(TesselGolden, AdditiveAndAlphaLayersOverABase)
{
    TesselTarget t(64, 64);
    t.fill(0xff000000);
    t.depth->clear();
    CSoftwareTexture2* base = textureOf(bricks());
    CSoftwareTexture2* glow = textureOf(lightmap());
    CSoftwareTexture2* glass = textureOf(pixeltest::textures::make(8, 8, [](u32 x, u32 y) {
        // Alpha climbs along the diagonal from 15 to 239, so part of the glass lies below the test
        // value set later and part above it.
        return SColor((x + y) * 16 + 15, 40, 120 + x * 15, 220);
    }));
    ITesselShader* first = createTriangleRendererTextureGouraud2(t.depth);
    t.bind(first);
    first->setTextureParam(0, base, 0);
    // The base sits at w = 0.5 and the later layers at 0.75 and 1. Larger is nearer, so each
    // passes the depth test over what is already there. The order matters too, because both layers
    // combine with the colours beneath them.
    quad(first, 0.5f, 0.5f, 63.5f, 63.5f, 0.5f, 48, 0);
    first->releaseReference();
    // Nearer layers: additive on the left, alpha-tested blend on the right,
    // overlapping in the middle.
    ITesselShader* add = createTriangleRendererTextureGouraudAdd2(t.depth);
    t.bind(add);
    add->setTextureParam(0, glow, 0);
    quad(add, 6.5f, 10.5f, 38.5f, 52.5f, 0.75f, 8, 0);
    add->releaseReference();
    ITesselShader* alpha = createTriangleRendererTextureGouraudAlpha2(t.depth);
    t.bind(alpha);
    // 0.25 of 255 is about 64, between the glass alphas 63 (x + y = 3) and 79 (x + y = 4), so the
    // cut runs along that diagonal.
    alpha->setParam(0, 0.25f);
    alpha->setTextureParam(0, glass, 0);
    quad(alpha, 26.5f, 6.5f, 58.5f, 46.5f, 1.0f, 8, 0);
    alpha->releaseReference();
    base->releaseReference();
    glow->releaseReference();
    glass->releaseReference();
    EXPECT_TRUE(pixeltest::matchesGolden("software/additive_alpha_layers.png", t.image));
}

} // namespace
} // namespace ulx::video
