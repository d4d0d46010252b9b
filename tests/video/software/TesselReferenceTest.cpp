// The reference rasteriser: its state record, the two-stage product, the
// stage rules where coordinates or textures are missing, the leading skip.

#include "support/TesselTarget.h"
#include "video/software/CSoftwareTexture2.h"
#include "video/software/CTesselShader_Raster_Reference.h"

#include <gtest/gtest.h>

namespace ulx::video {
namespace {

using pixeltest::screenVertex;
using pixeltest::TesselTarget;
using pixeltest::textures::make;
using pixeltest::textures::solid;

SColor grey(u32 v) { return SColor(255, v, v, v); }
// The expected word has a zero top byte, although grey() builds texels with alpha 255.
u32 greyWord(u32 v) { return v << 16 | v << 8 | v; }

struct Bench
{
    TesselTarget t{16, 16};
    // The cast to the concrete class gives the tests access to stateRecord().
    CTesselShader_Raster_Reference* shader =
        static_cast<CTesselShader_Raster_Reference*>(createTesselShaderRasterReference(t.depth));
    CSoftwareTexture2* tex[2] = {nullptr, nullptr};

    Bench() { t.bind(shader); }
    ~Bench()
    {
        shader->releaseReference();
        for (CSoftwareTexture2* x : tex)
            if (x)
                x->releaseReference();
    }
    // The stage s must be 0 or 1, and each stage is set at most once per Bench, because the
    // destructor releases only the pointers still in tex.
    void use(u32 s, CImage* image)
    {
        tex[s] = new CSoftwareTexture2(image, "t", false, false);
        image->releaseReference();
        shader->setTextureParam(s, tex[s], 0);
    }
    // Every vertex has the same coordinates and white colour, so the result depends only on the
    // texels fetched, and on u and v only for a stage whose coordinates are walked.
    void draw(f32 w, f32 u = 0, f32 v = 0)
    {
        const STesselVertex a = screenVertex(0, 0, w, 1, 1, 1, 1, u, v), b = screenVertex(12, 0, w, 1, 1, 1, 1, u, v),
                            c = screenVertex(0, 12, w, 1, 1, 1, 1, u, v);
        shader->drawTriangle(&a, &b, &c);
    }
};

// A texture only to mark a material layer as textured.
CSoftwareTexture2* layerTexture()
{
    // The caller owns the returned reference and gives it back after clearing the material layers
    // that point to the texture.
    CImage* image = solid(2, 2, grey(1));
    auto* t = new CSoftwareTexture2(image, "m", false, false);
    image->releaseReference();
    return t;
}

u32 product(u32 c0, u32 c1)
{
    // Each factor becomes c × 128, so n is c0 × c1 × 4 and fits 32 bits even for 255 × 255. For
    // 100 and 50, n = 20000 and 20000 >> 9 = 39. The limit 130560 is 255 << 9; without it 255 ×
    // 255 would give 508, which the mask turns into 252.
    const u32 n = (((c0 * 512) >> 2) * ((c1 * 512) >> 2)) >> 12;
    return n >= 130560 ? 255 : (n >> 9) & 255;
}

TEST(TesselReference, TwoStageProduct)
{
    struct Case
    {
        u32 c0, c1, result;
    } cases[] = {{255, 255, 255}, {128, 128, 128}, {0, 255, 0}, {255, 0, 0}, {100, 50, 39}};
    for (const Case& c : cases) {
        Bench b;
        b.use(0, solid(4, 4, grey(c.c0)));
        b.use(1, solid(4, 4, grey(c.c1)));
        b.draw(1.0f);
        EXPECT_EQ(b.t.pixel(3, 0), greyWord(c.result)) << c.c0 << "x" << c.c1;
        EXPECT_EQ(b.t.depthAt(3, 0), 1.0f);
    }
}

TEST(TesselReference, StateRecordFromTheMaterial)
{
    Bench b;
    CSoftwareTexture2* t = layerTexture();
    SMaterial m;
    m.Layers[0].Texture = t;
    b.shader->setMaterial(m);
    // A reference into the shader, so the checks after each later setMaterial() see the new values
    // without fetching the record again.
    const auto& s = b.shader->stateRecord();
    EXPECT_EQ(s.stageCount, 0u);
    EXPECT_EQ(s.colourCount, 0u);
    EXPECT_EQ(s.depthEnable, 2u);
    EXPECT_EQ(s.fillMode, 3u);
    EXPECT_EQ(s.shadeMode, 2u);
    EXPECT_EQ(s.zWrite, 1u);
    EXPECT_EQ(s.cullMode, 3u);
    EXPECT_EQ(s.depthFunction, 4u);
    EXPECT_EQ(s.specularOff[0], 1u);
    EXPECT_EQ(s.lighting, 1u);
    // With layer 0 alone the count was 0; a texture in layer 1 raises it to 1, so it is the index
    // of the last textured layer here, not the number of them.
    m.Layers[1].Texture = t;
    m.ZBuffer = 2;
    m.DrawAsPoints = true;
    m.GouraudShading = false;
    m.BackfaceCulling = false;
    m.Shininess = 4;
    b.shader->setMaterial(m);
    EXPECT_EQ(s.stageCount, 1u);
    EXPECT_EQ(s.depthFunction, 3u);
    EXPECT_EQ(s.fillMode, 1u);
    EXPECT_EQ(s.shadeMode, 1u);
    EXPECT_EQ(s.cullMode, 1u);
    EXPECT_EQ(s.specularOff[1], 0u);
    // DrawAsPoints is still set from above, so the fill mode 2 shows that wireframe wins over
    // points.
    m.Wireframe = true;
    m.ZBuffer = 0;
    b.shader->setMaterial(m);
    EXPECT_EQ(s.fillMode, 2u);
    EXPECT_EQ(s.depthEnable, 0u);
    m.Layers[0].Texture = m.Layers[1].Texture = nullptr;
    t->releaseReference();
}

// Stage 0's coordinates are walked with a stage count of 1; stage 1's never
// are, so it samples at (0, 0). A stage without a texture gives black.
TEST(TesselReference, UnwalkedStageSamplesTheOriginAndMissingStageIsBlack)
{
    // The columns hold 10, 20, 30 and 40, so the grey value tells which u was sampled. The other
    // texture is white at (0, 0) only, so a fetch anywhere else turns the product black.
    const auto columns = [] { return make(4, 4, [](u32 x, u32) { return grey(10 + x * 10); }); };
    const auto origin = [] { return make(4, 4, [](u32 x, u32 y) { return grey(x == 0 && y == 0 ? 255 : 0); }); };
    CSoftwareTexture2* layer = layerTexture();
    SMaterial m;
    m.Layers[1].Texture = layer;
    {
        Bench b;
        b.use(0, columns());
        b.use(1, origin());
        b.shader->setMaterial(m);
        b.draw(1.0f, 2, 3);
        // Stage 0 reads column 2, which is 30, and product(30, 255) is 59. The same draw without a
        // material below reads column 0 and gives 19.
        EXPECT_EQ(b.t.pixel(3, 0), greyWord(product(30, 255)));
    }
    {
        Bench b; // stage count 0: stage 0 at the origin too
        b.use(0, columns());
        b.use(1, origin());
        b.draw(1.0f, 2, 3);
        EXPECT_EQ(b.t.pixel(3, 0), greyWord(product(10, 255)));
    }
    {
        Bench b;
        b.use(0, solid(4, 4, grey(255)));
        b.draw(1.0f);
        EXPECT_EQ(b.t.pixel(3, 0), 0u);
        // The black pixel is a real write: depth is stored as for any other.
        EXPECT_EQ(b.t.depthAt(3, 0), 1.0f);
    }
    m.Layers[1].Texture = nullptr;
    layer->releaseReference();
}

// Row 0: columns 0-2 hold nearer depth, column 3 farther, the rest equal.
TEST(TesselReference, LeadingSkipHonoursDepth)
{
    // Both settings must give the same picture: depth is compared even with ZBuffer 0, where the
    // record has depthEnable 0.
    for (u8 zbuffer : {1, 0}) {
        Bench b;
        SMaterial m;
        m.ZBuffer = zbuffer;
        b.shader->setMaterial(m);
        b.use(0, solid(4, 4, grey(128)));
        b.use(1, solid(4, 4, grey(128)));
        b.t.setDepth(0.5f);
        // Row 0 starts at the beginning of the buffer, so the index is the column. Larger values
        // are nearer, so 0.9 hides the draw at 0.5 and 0.1 does not.
        f32* d = static_cast<f32*>(b.t.depth->lock());
        d[0] = d[1] = d[2] = 0.9f;
        d[3] = 0.1f;
        b.draw(0.5f);
        for (u32 x = 0; x < 3; ++x) {
            EXPECT_EQ(b.t.pixel(x, 0), TesselTarget::Sentinel) << x;
            EXPECT_EQ(b.t.depthAt(x, 0), 0.9f);
        }
        for (u32 x = 3; x < 12; ++x)
            EXPECT_EQ(b.t.pixel(x, 0), greyWord(128)) << x;
        // A wholly hidden row draws nothing.
        b.t.setDepth(0.9f);
        // written() has to start from an untouched image, or the pixels of the first draw would
        // count.
        b.t.fill(TesselTarget::Sentinel);
        b.draw(0.5f);
        EXPECT_TRUE(b.t.written().empty());
    }
}

TEST(TesselReference, OneRowAndHostileCoordinates)
{
    Bench b;
    b.use(0, solid(4, 4, grey(128)));
    b.use(1, solid(2, 8, grey(128)));
    STesselVertex p = screenVertex(1, 3), q = screenVertex(9, 3), r = screenVertex(5, 3);
    b.shader->drawTriangle(&p, &q, &r);
    EXPECT_TRUE(b.t.written().empty());
    CSoftwareTexture2* layer = layerTexture();
    SMaterial m;
    // This gives a stage count of 1, so stage 0's coordinates are walked and the extreme values
    // reach its fetch; otherwise it would sample the origin.
    m.Layers[1].Texture = layer;
    b.shader->setMaterial(m);
    for (f32 h : {1e30f, -1e30f, NAN, INFINITY})
        b.draw(1.0f, h, h);
    // Only the place of the pixels is checked, not their colour: the slanted edge runs along x + y
    // = 12.
    for (const auto& px : b.t.written())
        EXPECT_LE(px.first + px.second, 12u);
    m.Layers[1].Texture = nullptr;
    layer->releaseReference();
}

} // namespace
} // namespace ulx::video
