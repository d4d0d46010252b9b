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
    image->releaseReference();
    ITesselShader* s = createTriangleRendererTextureGouraud2(t.depth);
    t.bind(s);
    s->setTextureParam(0, texture, 0);
    // A floor: the far edge (w = 0.25) narrow at the top, the near (w = 1)
    // wide at the bottom; the texture repeats twice across, texel units.
    const STesselVertex farLeft = screenVertex(22.5f, 4.5f, 0.25f, 1, 1, 1, 1, 0.0f, 0.0f);
    const STesselVertex farRight = screenVertex(41.5f, 4.5f, 0.25f, 1, 1, 1, 1, 32.0f, 0.0f);
    const STesselVertex nearLeft = screenVertex(1.5f, 60.5f, 1.0f, 1, 0.8f, 0.8f, 1, 0.0f, 32.0f);
    const STesselVertex nearRight = screenVertex(62.5f, 60.5f, 1.0f, 0.8f, 0.8f, 1, 1, 32.0f, 32.0f);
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
        const f32 x = 4.5f + i * 10.0f + j * 1.0f, y = 3.5f + j * 10.0f + (i * i) * 0.3f;
        return screenVertex(x, y, 2.0f, i / 5.0f, j / 5.0f, 1.0f - i / 10.0f);
    };
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            const STesselVertex a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
            s->drawTriangle(&a, &b, &d);
            s->drawTriangle(&a, &d, &c);
        }
    s->releaseReference();
    EXPECT_TRUE(pixeltest::matchesGolden("software/wireframe_mesh.png", t.image));
}

} // namespace
} // namespace ulx::video
