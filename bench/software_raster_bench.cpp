// Span fill rates of the Tessel shaders on a 640 × 480 target: full-screen
// quads as two triangles, Gouraud-shaded and perspective-textured. Runs are
// named BM_<what>_ulx so that tools/bench_ratios.py pairs them with peers
// rasterising the same triangles under the same names.

#include "video/CImage.h"
#include "video/software/CSoftwareTexture2.h"
#include "video/software/IDepthBuffer.h"
#include "video/software/ITesselShader.h"

#include <benchmark/benchmark.h>

using namespace ulx;
using namespace ulx::video;

namespace {

constexpr u32 W = 640, H = 480;

STesselVertex vertex(f32 x, f32 y, f32 w, f32 r, f32 g, f32 b, f32 u, f32 v)
{
    STesselVertex s{};
    s.x = x;
    s.y = y;
    s.w = w;
    s.a = w;
    s.r = r * w;
    s.g = g * w;
    s.b = b * w;
    s.u0 = u * w;
    s.v0 = v * w;
    s.u1 = u * 0.25f * w;
    s.v1 = v * 0.25f * w;
    return s;
}

struct Target
{
    CImage* image = new CImage(ECF_A8R8G8B8, core::size2du(W, H));
    IDepthBuffer* depth = createDepthBuffer(core::size2du(W, H));
    ~Target()
    {
        image->releaseReference();
        depth->releaseReference();
    }
};

// Two triangles covering the target; depth cleared each frame so every
// pixel passes.
void fillScreen(benchmark::State& state, ITesselShader* shader, Target& t)
{
    shader->setRenderTarget(t.image, core::recti(0, 0, W, H));
    const STesselVertex a = vertex(0.375f, 0.375f, 0.5f, 1.0f, 0.2f, 0.2f, 0.0f, 0.0f);
    const STesselVertex b = vertex(W - 0.375f, 0.375f, 0.25f, 0.2f, 1.0f, 0.2f, 256.0f, 0.0f);
    const STesselVertex c = vertex(W - 0.375f, H - 0.375f, 1.0f, 0.2f, 0.2f, 1.0f, 256.0f, 256.0f);
    const STesselVertex d = vertex(0.375f, H - 0.375f, 0.75f, 1.0f, 1.0f, 1.0f, 0.0f, 256.0f);
    for (auto _ : state) {
        t.depth->clear();
        shader->drawTriangle(&a, &b, &c);
        shader->drawTriangle(&a, &c, &d);
        benchmark::DoNotOptimize(t.image->lock());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_SpanFillGouraud_ulx(benchmark::State& state)
{
    Target t;
    ITesselShader* shader = createTriangleRendererGouraud2(t.depth);
    fillScreen(state, shader, t);
    shader->releaseReference();
}
BENCHMARK(BM_SpanFillGouraud_ulx)->Unit(benchmark::kMillisecond);

void BM_SpanFillTextureGouraud_ulx(benchmark::State& state)
{
    Target t;
    auto* image = new CImage(ECF_A8R8G8B8, core::size2du(256, 256));
    u32* p = static_cast<u32*>(image->lock());
    for (u32 i = 0; i < 256 * 256; ++i)
        p[i] = ((i / 256 / 16 + i % 256 / 16) % 2) ? 0xffe0e0e0u : 0xff4080c0u;
    auto* texture = new CSoftwareTexture2(image, "checker", false, false);
    image->releaseReference();
    ITesselShader* shader = createTriangleRendererTextureGouraud2(t.depth);
    shader->setTextureParam(0, texture, 0);
    fillScreen(state, shader, t);
    shader->releaseReference();
    texture->releaseReference();
}
BENCHMARK(BM_SpanFillTextureGouraud_ulx)->Unit(benchmark::kMillisecond);

// A 256 × 256 checker for stage 0, translucent in half its cells, and a
// smooth 64 × 64 lightmap for stage 1.
CSoftwareTexture2* checkerTexture()
{
    auto* image = new CImage(ECF_A8R8G8B8, core::size2du(256, 256));
    u32* p = static_cast<u32*>(image->lock());
    for (u32 i = 0; i < 256 * 256; ++i)
        p[i] = ((i / 256 / 16 + i % 256 / 16) % 2) ? 0xffe0e0e0u : 0x804080c0u;
    auto* texture = new CSoftwareTexture2(image, "checker", false, false);
    image->releaseReference();
    return texture;
}

CSoftwareTexture2* lightmapTexture()
{
    auto* image = new CImage(ECF_A8R8G8B8, core::size2du(64, 64));
    u32* p = static_cast<u32*>(image->lock());
    for (u32 i = 0; i < 64 * 64; ++i) {
        const u32 v = 64 + (i % 64) * 2 + (i / 64);
        p[i] = 0xff000000u | v << 16 | v << 8 | v;
    }
    auto* texture = new CSoftwareTexture2(image, "lightmap", false, false);
    image->releaseReference();
    return texture;
}

void fillTextured(benchmark::State& state, ITesselShader* (*make)(IDepthBuffer*), bool twoStages)
{
    Target t;
    CSoftwareTexture2* base = checkerTexture();
    CSoftwareTexture2* light = twoStages ? lightmapTexture() : nullptr;
    ITesselShader* shader = make(t.depth);
    shader->setTextureParam(0, base, 0);
    if (light)
        shader->setTextureParam(1, light, 0);
    shader->setParam(0, 0.5f);
    fillScreen(state, shader, t);
    shader->releaseReference();
    base->releaseReference();
    if (light)
        light->releaseReference();
}

void BM_SpanFillTextureAdd_ulx(benchmark::State& state)
{
    fillTextured(state, createTriangleRendererTextureGouraudAdd2, false);
}
BENCHMARK(BM_SpanFillTextureAdd_ulx)->Unit(benchmark::kMillisecond);

void BM_SpanFillTextureAlpha_ulx(benchmark::State& state)
{
    fillTextured(state, createTriangleRendererTextureGouraudAlpha2, false);
}
BENCHMARK(BM_SpanFillTextureAlpha_ulx)->Unit(benchmark::kMillisecond);

void BM_SpanFillLightMapAdd_ulx(benchmark::State& state)
{
    fillTextured(state, createTriangleRendererTextureLightMap2_Add, true);
}
BENCHMARK(BM_SpanFillLightMapAdd_ulx)->Unit(benchmark::kMillisecond);

void BM_SpanFillLightMapM1_ulx(benchmark::State& state)
{
    fillTextured(state, createTriangleRendererTextureLightMap2_M1, true);
}
BENCHMARK(BM_SpanFillLightMapM1_ulx)->Unit(benchmark::kMillisecond);

void BM_SpanFillLightMapM4_ulx(benchmark::State& state)
{
    fillTextured(state, createTriangleRendererTextureLightMap2_M4, true);
}
BENCHMARK(BM_SpanFillLightMapM4_ulx)->Unit(benchmark::kMillisecond);

void BM_SpanFillGLightMapM4_ulx(benchmark::State& state)
{
    fillTextured(state, createTriangleRendererGTextureLightMap2_M4, true);
}
BENCHMARK(BM_SpanFillGLightMapM4_ulx)->Unit(benchmark::kMillisecond);

} // namespace

// ---- the simple software driver ----------------------------------------------
// Fill rates of its renderers on a 640 × 480 A1R5G5B5 surface, and its
// triangle rate: a grid of 10-pixel cells (two triangles each) through the
// whole pipeline (culling, projection, rasterising).

#include "video/software/CSoftwareDriver.h"
#include "video/software/ITriangleRenderer.h"
#include "video/software/IZBuffer.h"

#include <vector>

namespace {

S2DVertex screen(s32 x, s32 y, s16 z, u16 colour, s32 u, s32 v)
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

void fillSimple(benchmark::State& state, ITriangleRenderer* (*make)(IZBuffer*))
{
    CImage* surface = new CImage(ECF_A1R5G5B5, core::size2du(W, H));
    surface->fill(SColor(0xff404040));
    IZBuffer* z = makeZBuffer(core::size2di(W, H));
    CImage* texture = new CImage(ECF_A1R5G5B5, core::size2du(256, 256));
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x)
            texture->putPixel(x, y, SColor(255, x, y, (x ^ y) & 255));
    ITriangleRenderer* r = make(z);
    r->useSurface(surface, core::recti(0, 0, W, H));
    r->useTexture(texture);
    r->enableCulling(false);
    const S2DVertex v[4] = {screen(0, 0, 1000, 0xfc00, 0, 0), screen(W, 0, 2000, 0x83e0, 256 << 8, 0),
                            screen(W, H, 3000, 0x801f, 256 << 8, 256 << 8), screen(0, H, 4000, 0xffff, 0, 256 << 8)};
    const u16 idx[6] = {0, 1, 2, 0, 2, 3};
    for (auto _ : state) {
        z->clearDepth();
        r->rasterizeTriangles(v, 4, idx, 2);
        benchmark::DoNotOptimize(surface->lock());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    r->releaseReference();
    texture->releaseReference();
    z->releaseReference();
    surface->releaseReference();
}

void BM_SimpleFillGouraud_ulx(benchmark::State& state)
{
    fillSimple(state, createTriangleRendererGouraud);
}
BENCHMARK(BM_SimpleFillGouraud_ulx)->Unit(benchmark::kMillisecond);

void BM_SimpleFillTextureGouraud_ulx(benchmark::State& state)
{
    fillSimple(state, createTriangleRendererTextureGouraud);
}
BENCHMARK(BM_SimpleFillTextureGouraud_ulx)->Unit(benchmark::kMillisecond);

void BM_SimpleFillTextureAdd_ulx(benchmark::State& state)
{
    fillSimple(state, createTriangleRendererTextureGouraudAdd);
}
BENCHMARK(BM_SimpleFillTextureAdd_ulx)->Unit(benchmark::kMillisecond);

void BM_SimpleDriverTriangles_ulx(benchmark::State& state)
{
    IVideoDriver* driver = makeSoftwareDriver(core::size2du(W, H), false, nullptr, nullptr);
    // 64 × 48 cells of 10 × 10 pixels in clip space (identity matrices).
    std::vector<S3DVertex> v;
    std::vector<u16> idx;
    const u32 cw = 64, ch = 48;
    for (u32 j = 0; j <= ch; ++j)
        for (u32 i = 0; i <= cw; ++i)
            v.push_back(S3DVertex(-1.0f + 2.0f * i / cw, -1.0f + 2.0f * j / ch, 0.5f, 0, 0, -1,
                                  SColor(255, i * 4, j * 5, 128), i / 8.0f, j / 8.0f));
    for (u32 j = 0; j < ch; ++j) {
        for (u32 i = 0; i < cw; ++i) {
            const u16 a = static_cast<u16>(j * (cw + 1) + i);
            const u16 b = static_cast<u16>(a + 1);
            const u16 c = static_cast<u16>(a + cw + 1);
            const u16 d = static_cast<u16>(c + 1);
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    }
    SMaterial m;
    m.BackfaceCulling = false;
    driver->setCurrentMaterial(m);
    const u32 triangles = static_cast<u32>(idx.size() / 3);
    for (auto _ : state) {
        driver->beginFrame(false, true, SColor(0), nullptr, nullptr);
        driver->drawTriangles(v.data(), static_cast<u32>(v.size()), idx.data(), triangles);
    }
    state.SetItemsProcessed(state.iterations() * triangles);
    driver->releaseReference();
}
BENCHMARK(BM_SimpleDriverTriangles_ulx)->Unit(benchmark::kMillisecond);

// ---- the Tessel driver's vertex pipeline -------------------------------------------
// Triangles of about 10 pixels through drawTriangles (identity matrices, so
// clip space is object space), textured, unlit or lit by two point lights;
// every third-ish triangle straddles a viewport edge and goes through the
// clipper.

} // namespace

#include "video/software/CTesselVideoDriver.h"

namespace {

void pipelineTriangles(benchmark::State& state, bool lit, bool clipped)
{
    IVideoDriver* driver = makeTesselVideoDriver(core::size2du(W, H), false, nullptr, nullptr);
    std::vector<S3DVertex> v;
    std::vector<u16> idx;
    // 20000 separate right triangles with 4.5-pixel legs; the clipped run
    // centres 30 % of them on the left or right edge.
    const f32 dx = 4.5f * 2.0f / W, dy = 4.5f * 2.0f / H;
    u32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    for (u32 k = 0; k < 20000; ++k) {
        f32 x = -0.98f + 1.94f * next();
        const f32 y = -0.98f + 1.94f * next();
        if (clipped && k % 10 < 3)
            x = (k & 1 ? 1.0f : -1.0f) - dx * 0.5f;
        const u16 base = static_cast<u16>(v.size());
        const SColor c(255, 200, 180, 160);
        v.push_back(S3DVertex(x, y, 0.5f, 0, 0, -1, c, 0, 0));
        v.push_back(S3DVertex(x, y + dy, 0.5f, 0, 0, -1, c, 0, 1));
        v.push_back(S3DVertex(x + dx, y, 0.5f, 0, 0, -1, c, 1, 0));
        idx.insert(idx.end(), {base, static_cast<u16>(base + 1), static_cast<u16>(base + 2)});
    }
    CImage* image = new CImage(ECF_A8R8G8B8, core::size2du(64, 64));
    image->fill(SColor(0xffc0a080));
    ITexture* texture = driver->addTextureFromImage("bench", image);
    image->releaseReference();
    SMaterial m;
    m.BackfaceCulling = false;
    m.Lighting = lit;
    m.Layers[0].Texture = texture;
    texture->addReference();
    driver->setCurrentMaterial(m);
    driver->setMatrix(ETS_WORLD, core::matrix4());
    if (lit) {
        SLight light;
        light.Position = core::vector3df(-1, 1, -2);
        driver->addLight(light);
        light.Position = core::vector3df(1, -1, -1);
        light.Attenuation = core::vector3df(1, 0.2f, 0.05f);
        driver->addLight(light);
    }
    const u32 triangles = static_cast<u32>(idx.size() / 3);
    for (auto _ : state) {
        driver->beginFrame(false, true, SColor(0), nullptr, nullptr);
        driver->drawTriangles(v.data(), static_cast<u32>(v.size()), idx.data(), triangles);
    }
    state.SetItemsProcessed(state.iterations() * triangles);
    driver->releaseReference();
}

void BM_PipelineUnlit_ulx(benchmark::State& state)
{
    pipelineTriangles(state, false, false);
}
BENCHMARK(BM_PipelineUnlit_ulx)->Unit(benchmark::kMillisecond);

void BM_PipelineLit_ulx(benchmark::State& state)
{
    pipelineTriangles(state, true, false);
}
BENCHMARK(BM_PipelineLit_ulx)->Unit(benchmark::kMillisecond);

void BM_PipelineUnlitClipped_ulx(benchmark::State& state)
{
    pipelineTriangles(state, false, true);
}
BENCHMARK(BM_PipelineUnlitClipped_ulx)->Unit(benchmark::kMillisecond);

void BM_PipelineLitClipped_ulx(benchmark::State& state)
{
    pipelineTriangles(state, true, true);
}
BENCHMARK(BM_PipelineLitClipped_ulx)->Unit(benchmark::kMillisecond);

} // namespace
