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

// Times software triangle rendering at four levels: single span shaders, the simple driver's
// triangle renderers, a driver's whole draw path, and whole drivers beside OpenGL on the same
// batches. The first three set up targets, textures and vertices before the timed loop and release
// them after it. For the last, makeWork turns an EWork value and a size into batches; driverRun
// draws them in this process, while peerRun asks a child process, which builds equal batches from
// the same two numbers. Those runs are added by the initializer of `registered` before main
// starts, and main itself turns into the child when called with --gl-peer.
constexpr u32 W = 640, H = 480;

// Multiplies colour and texture coordinates by w up front, since attribute times w is what varies
// linearly across the screen under perspective. With u = 256 and w = 0.25, u0 becomes 64 and u1,
// the second stage at a quarter of the scale, becomes 16.
STesselVertex vertex(f32 x, f32 y, f32 w, f32 r, f32 g, f32 b, f32 u, f32 v)
{
    STesselVertex s{};
    s.x = x;
    s.y = y;
    s.w = w;
    // Alpha is 1 at each vertex, so its premultiplied value is w itself.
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

// Owns the colour image and depth buffer of one run. The benchmarks declare it before they create
// the shader, so its destructor runs after they have released the shader.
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
    // The four corners carry different w values (0.5, 0.25, 1 and 0.75), so the perspective factor
    // changes across both triangles. Equal values would leave the premultiplied attributes with
    // nothing to correct.
    const STesselVertex a = vertex(0.375f, 0.375f, 0.5f, 1.0f, 0.2f, 0.2f, 0.0f, 0.0f);
    const STesselVertex b = vertex(W - 0.375f, 0.375f, 0.25f, 0.2f, 1.0f, 0.2f, 256.0f, 0.0f);
    const STesselVertex c = vertex(W - 0.375f, H - 0.375f, 1.0f, 0.2f, 0.2f, 1.0f, 256.0f, 256.0f);
    const STesselVertex d = vertex(0.375f, H - 0.375f, 0.75f, 1.0f, 1.0f, 1.0f, 0.0f, 256.0f);
    for (auto _ : state) {
        t.depth->clear();
        shader->drawTriangle(&a, &b, &c);
        // Shares the diagonal a to c with the first triangle and keeps the same winding, so the
        // two together cover the quad.
        shader->drawTriangle(&a, &c, &d);
        benchmark::DoNotOptimize(t.image->lock());
    }
    // Each iteration counts as 640 × 480 = 307,200 pixels, which makes the items rate a fill rate.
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

// Differs from fillTextured in its checker, which is opaque in both cell colours, and in leaving
// shader parameter 0 alone.
void BM_SpanFillTextureGouraud_ulx(benchmark::State& state)
{
    Target t;
    auto* image = new CImage(ECF_A8R8G8B8, core::size2du(256, 256));
    u32* p = static_cast<u32*>(image->lock());
    // Cells are 16 texels wide and high: i / 256 / 16 is the cell row and i % 256 / 16 the cell
    // column, and an odd sum takes the light colour. Texel 16 gives 0 + 1 and texel 4096 gives 1 +
    // 0, so both neighbours of the first cell are light.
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
    // Drops the creator's reference once the texture has been built from the image; the caller of
    // this function then owns only the returned texture and has to release it.
    image->releaseReference();
    return texture;
}

CSoftwareTexture2* lightmapTexture()
{
    auto* image = new CImage(ECF_A8R8G8B8, core::size2du(64, 64));
    u32* p = static_cast<u32*>(image->lock());
    for (u32 i = 0; i < 64 * 64; ++i) {
        // Brightness rises by 2 per column and 1 per row. The largest value is 64 + 126 + 63 =
        // 253, so v stays within 8 bits and the shifts on the next line can't spill into a
        // neighbouring channel.
        const u32 v = 64 + (i % 64) * 2 + (i / 64);
        p[i] = 0xff000000u | v << 16 | v << 8 | v;
    }
    auto* texture = new CSoftwareTexture2(image, "lightmap", false, false);
    image->releaseReference();
    return texture;
}

// Shared body of the blended and lightmapped fills. `make` is one of the shader factories and is
// called only after the Target exists, because it needs the depth buffer. The checker always goes
// to stage 0; the lightmap is built and bound to stage 1 only with twoStages, and is otherwise
// null and left out of both the binding and the release.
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

// Builds a vertex already in screen space: x and y are pixels, the colour is packed A1R5G5B5, and
// u and v are texels shifted left by 8. The far edge of a 256-texel texture is therefore 256 << 8
// = 65536.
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

// Runs one triangle renderer of the simple driver directly, without the driver's transform stage.
// The texture is bound for each factory, the plain Gouraud one included, so the runs differ only
// in the renderer.
void fillSimple(benchmark::State& state, ITriangleRenderer* (*make)(IZBuffer*))
{
    CImage* surface = new CImage(ECF_A1R5G5B5, core::size2du(W, H));
    surface->fill(SColor(0xff404040));
    IZBuffer* z = makeZBuffer(core::size2di(W, H));
    CImage* texture = new CImage(ECF_A1R5G5B5, core::size2du(256, 256));
    // Red follows x, green follows y and blue is their exclusive or, so neighbouring texels
    // differ: at (5, 3) the blue value is 6.
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x)
            texture->putPixel(x, y, SColor(255, x, y, (x ^ y) & 255));
    ITriangleRenderer* r = make(z);
    r->useSurface(surface, core::recti(0, 0, W, H));
    r->useTexture(texture);
    r->enableCulling(false);
    // The corner colours are pure red, green, blue and white with the alpha bit set: 0xfc00 is the
    // top bit plus the five red bits. Depth differs per corner as well, so it has to be
    // interpolated along with colour and texture coordinates.
    const S2DVertex v[4] = {screen(0, 0, 1000, 0xfc00, 0, 0), screen(W, 0, 2000, 0x83e0, 256 << 8, 0),
                            screen(W, H, 3000, 0x801f, 256 << 8, 256 << 8), screen(0, H, 4000, 0xffff, 0, 256 << 8)};
    const u16 idx[6] = {0, 1, 2, 0, 2, 3};
    for (auto _ : state) {
        // Without this, later iterations would be tested against the depth the earlier ones left
        // behind, and the work per iteration could change.
        z->clearDepth();
        // The counts are four vertices and two triangles, not six indices.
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

// Draws one indexed grid per iteration: 65 × 49 = 3185 shared vertices and 64 × 48 × 2 = 6144
// triangles, all built before the timed loop.
void BM_SimpleDriverTriangles_ulx(benchmark::State& state)
{
    IVideoDriver* driver = makeSoftwareDriver(core::size2du(W, H), false, nullptr, nullptr);
    // 64 × 48 cells of 10 × 10 pixels in clip space (identity matrices).
    std::vector<S3DVertex> v;
    std::vector<u16> idx;
    const u32 cw = 64, ch = 48;
    // Runs to ch and cw inclusive, because a grid has one more line of vertices than of cells in
    // each direction. At i = 64 the x position is -1 + 128 / 64 = 1, the right edge of clip space.
    for (u32 j = 0; j <= ch; ++j)
        for (u32 i = 0; i <= cw; ++i)
            v.push_back(S3DVertex(-1.0f + 2.0f * i / cw, -1.0f + 2.0f * j / ch, 0.5f, 0, 0, -1,
                                  SColor(255, i * 4, j * 5, 128), i / 8.0f, j / 8.0f));
    for (u32 j = 0; j < ch; ++j) {
        for (u32 i = 0; i < cw; ++i) {
            // Rows are cw + 1 = 65 vertices long, and that stride has to match the loops that
            // filled v. For cell i = 1, j = 2 the corners are a = 131, b = 132, c = 196 and d =
            // 197.
            const u16 a = static_cast<u16>(j * (cw + 1) + i);
            const u16 b = static_cast<u16>(a + 1);
            const u16 c = static_cast<u16>(a + cw + 1);
            const u16 d = static_cast<u16>(c + 1);
            // Both triangles run in the same direction and share the edge between b and c.
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    }
    SMaterial m;
    m.BackfaceCulling = false;
    driver->setCurrentMaterial(m);
    const u32 triangles = static_cast<u32>(idx.size() / 3);
    for (auto _ : state) {
        // Starting the frame is part of the timed loop, so its cost counts towards the triangle
        // rate.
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

// Sends 60,000 unshared vertices per iteration through the Tessel driver. `lit` switches material
// lighting on and adds two lights; `clipped` moves some triangles onto the side edges. Both
// variants draw the same number of triangles, so their rates can be compared directly.
void pipelineTriangles(benchmark::State& state, bool lit, bool clipped)
{
    IVideoDriver* driver = makeTesselVideoDriver(core::size2du(W, H), false, nullptr, nullptr);
    std::vector<S3DVertex> v;
    std::vector<u16> idx;
    // 20000 separate right triangles with 4.5-pixel legs; the clipped run
    // centres 30 % of them on the left or right edge.
    const f32 dx = 4.5f * 2.0f / W, dy = 4.5f * 2.0f / H;
    // The fixed seed gives the same triangles on every run. smallTriangles repeats the seed, the
    // constants and the order of calls, and so produces the same positions.
    u32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Keeps the top 24 bits and divides by 2^24. A 24-bit integer fits a float exactly, so the
        // result lies in [0, 1) and never rounds up to 1.
        return static_cast<f32>(seed >> 8) / 16777216.0f;
    };
    for (u32 k = 0; k < 20000; ++k) {
        // The range is -0.98 up to but not including 0.96, which leaves room for a leg: x + dx
        // stays below 0.975 and y + dy below 0.979, so an unmoved triangle lies wholly inside the
        // viewport.
        f32 x = -0.98f + 1.94f * next();
        const f32 y = -0.98f + 1.94f * next();
        // x has already been drawn from the generator when it is replaced here, so the sequence
        // doesn't shift and the other 70 % of the triangles are identical in clipped and unclipped
        // runs. Odd k goes to the right edge and even k to the left; subtracting half a leg puts
        // the edge through the triangle's middle.
        if (clipped && k % 10 < 3)
            x = (k & 1 ? 1.0f : -1.0f) - dx * 0.5f;
        // Indices are 16 bits wide. The last triangle starts at 59,997 and ends at 59,999, so
        // 20,000 triangles fit; 21,846 would already pass 65,535 and wrap round to the first
        // vertices.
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
    // The pointer was written straight into the layer, so the reference that goes with it is taken
    // by hand. driverRun goes through setLayerTexture and takes none itself.
    texture->addReference();
    driver->setCurrentMaterial(m);
    driver->setMatrix(ETS_WORLD, core::matrix4());
    if (lit) {
        SLight light;
        light.Position = core::vector3df(-1, 1, -2);
        driver->addLight(light);
        // The light object is reused: the second light keeps whatever the first had, except for
        // position and attenuation.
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

// ---- whole drivers against plain OpenGL on Mesa ----------------------------------------
// The same vertices, textures and states through the Tessel and the simple
// driver (BM_<what>Tessel_ulx, BM_<what>Simple_ulx) and, as peers, through
// plain fixed-function OpenGL into a framebuffer object of the same size,
// timed up to glFinish. Mesa fixes its driver per process, so each peer runs
// in a child process of this program started with its variables set:
// llvmpipe with one thread (LP_NUM_THREADS=0, "llvmpipe1"), llvmpipe with
// its default threads and softpipe. The child gets one line per iteration
// and answers with the seconds it measured.

#include "video/EMaterialTypes.h"
#include "video/ETextureCreationFlag.h"
#include "video/SLight.h"

// Has to stand before the GL headers. Without it they declare only the types of the extension
// function pointers, and direct calls such as glGenFramebuffers wouldn't compile.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// Indexed by the benchmark argument. The same index travels to the child process, which looks the
// size up in its own copy of this table.
const u32 sizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};

// The order carries meaning: isFill takes everything before TrianglesUnlit as a fill, workNames is
// indexed by these values, and the numbers are sent to the child as they are. A new fill therefore
// belongs before TrianglesUnlit, with its name at the same place below.
enum EWork { FillGouraud, FillTextured, FillAdd, FillAlpha, FillLightMap, DepthPass, DepthFail, Overdraw3,
             TrianglesUnlit, TrianglesLit, TrianglesUnlitClipped, TrianglesLitClipped, WorkCount };
const char* const workNames[WorkCount] = {"FillGouraud", "FillTextured", "FillAdd", "FillAlpha", "FillLightMap",
                                          "DepthPass", "DepthFail", "Overdraw3", "TrianglesUnlit", "TrianglesLit",
                                          "TrianglesUnlitClipped", "TrianglesLitClipped"};

// One draw call in a form that both sides can read: driverRun hands it to a driver and
// SGLPeer::draw translates it to OpenGL. The material never holds a texture; the flags say which
// of the two shared textures each side should bind.
struct SBatch
{
    SMaterial material;
    // `textured` selects the checker on layer 0 with the first coordinates, `lightmap` the light
    // texture on layer 1 with the second. `perspective` selects benchPerspective instead of an
    // identity projection.
    bool textured = false, lightmap = false, perspective = false;
    std::vector<S3DVertex2TCoords> v;
    std::vector<u16> idx;
};

// A full-screen quad: at depth z in clip space; tilted, receding from eye
// depth 1.5 at the bottom to 3 at the top under the perspective; or, with
// `facing`, parallel to the screen at eye depth z under the perspective (the
// software drivers' depth is 1/w, the same for every quad in clip space).
SBatch screenQuad(f32 z, bool tilted, bool facing = false)
{
    SBatch b;
    b.perspective = tilted || facing;
    const SColor c0(255, 255, 80, 60), c1(255, 60, 255, 80), c2(255, 80, 60, 255), c3(255, 255, 255, 255);
    if (facing) {
        // The projection scales x and y by 1.5 and then divides by z, so this half-width lands at
        // 0.999 whatever the depth. For z = 2, e is 1.332 and 1.332 × 1.5 / 2 = 0.999, just inside
        // the viewport edge.
        const f32 e = z * 0.999f / 1.5f;
        b.v = {S3DVertex2TCoords({-e, -e, z}, {0, 0, -1}, c0, {0, 4}, {0, 1}),
               S3DVertex2TCoords({-e, e, z}, {0, 0, -1}, c1, {0, 0}, {0, 0}),
               S3DVertex2TCoords({e, e, z}, {0, 0, -1}, c2, {4, 0}, {1, 0}),
               S3DVertex2TCoords({e, -e, z}, {0, 0, -1}, c3, {4, 4}, {1, 1})};
    } else if (tilted) {
        // The same scaling per edge: the bottom corners lie at 0.999 and the top ones at 1.998,
        // and after the division by depths 1.5 and 3 both land at ±0.999. The quad looks like a
        // rectangle on screen while w doubles from bottom to top.
        const f32 near = 1.5f, far = 3.0f, k = 0.999f / 1.5f;
        b.v = {S3DVertex2TCoords({-near * k, -near * k, near}, {0, 0, -1}, c0, {0, 4}, {0, 1}),
               S3DVertex2TCoords({-far * k, far * k, far}, {0, 0, -1}, c1, {0, 0}, {0, 0}),
               S3DVertex2TCoords({far * k, far * k, far}, {0, 0, -1}, c2, {4, 0}, {1, 0}),
               S3DVertex2TCoords({near * k, -near * k, near}, {0, 0, -1}, c3, {4, 4}, {1, 1})};
    } else {
        b.v = {S3DVertex2TCoords({-1, -1, z}, {0, 0, -1}, c0, {0, 4}, {0, 1}),
               S3DVertex2TCoords({-1, 1, z}, {0, 0, -1}, c1, {0, 0}, {0, 0}),
               S3DVertex2TCoords({1, 1, z}, {0, 0, -1}, c2, {4, 0}, {1, 0}),
               S3DVertex2TCoords({1, -1, z}, {0, 0, -1}, c3, {4, 4}, {1, 1})};
    }
    b.idx = {0, 1, 2, 0, 2, 3};
    b.material.Lighting = false;
    b.material.BackfaceCulling = false;
    return b;
}

// 20000 separate triangles with 4.5-pixel legs at 640 × 480; the clipped
// runs centre 30 % of them on the left or right edge.
SBatch smallTriangles(bool lit, bool clipped)
{
    SBatch b;
    // The size is written out because triangle work runs at 640 × 480 only; see the isFill tests
    // where the target size is chosen.
    const f32 dx = 4.5f * 2.0f / 640, dy = 4.5f * 2.0f / 480;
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
        const u16 base = static_cast<u16>(b.v.size());
        const SColor c(255, 200, 180, 160);
        b.v.push_back(S3DVertex2TCoords({x, y, 0.5f}, {0, 0, -1}, c, {0, 0}, {0, 0}));
        b.v.push_back(S3DVertex2TCoords({x, y + dy, 0.5f}, {0, 0, -1}, c, {0, 1}, {0, 0}));
        b.v.push_back(S3DVertex2TCoords({x + dx, y, 0.5f}, {0, 0, -1}, c, {1, 0}, {0, 0}));
        b.idx.insert(b.idx.end(), {base, static_cast<u16>(base + 1), static_cast<u16>(base + 2)});
    }
    b.textured = true;
    b.material.Lighting = lit;
    b.material.BackfaceCulling = false;
    return b;
}

// What one iteration draws: `prime` once beforehand (depth set-up), `draw`
// every iteration; `clearDepth` before each iteration.
struct SWork
{
    // Batches are drawn in the order of the vector, which matters for Overdraw3.
    std::vector<SBatch> prime, draw;
    bool clearDepth = true;
    bool lit = false;
    u64 items = 0; // pixels or triangles per iteration
};

// Builds the batches and the item count for one kind of work. The driver run and the child call it
// separately with equal arguments; it depends on nothing else, so both draw the same geometry. The
// size affects only the item count, as the vertices are in clip or eye space.
SWork makeWork(EWork w, u32 width, u32 height)
{
    SWork k;
    const u64 pixels = static_cast<u64>(width) * height;
    k.items = pixels;
    switch (w) {
    case FillGouraud: k.draw = {screenQuad(0.5f, false)}; break;
    case FillTextured:
        k.draw = {screenQuad(0.5f, true)};
        k.draw[0].textured = true;
        break;
    case FillAdd:
        k.draw = {screenQuad(0.5f, false)};
        k.draw[0].textured = true;
        k.draw[0].material.Type = EMT_TRANS_ADD;
        break;
    case FillAlpha:
        k.draw = {screenQuad(0.5f, false)};
        k.draw[0].textured = true;
        k.draw[0].material.Type = EMT_TRANS_ALPHACH;
        break;
    case FillLightMap:
        k.draw = {screenQuad(0.5f, false)};
        k.draw[0].textured = k.draw[0].lightmap = true;
        k.draw[0].material.Type = EMT_LIGHTMAP;
        break;
    case DepthPass:
    case DepthFail:
        // The depth buffer holds a quad at eye depth 2; the timed quad lies
        // before or behind it and writes no depth, so every iteration sees the same.
        k.prime = {screenQuad(2.0f, false, true)};
        // Under benchPerspective the depth is 10/9 × (1 - 1/z): about 0.37 at 1.5, 0.56 at the
        // primed 2 and 0.74 at 3. The nearer quad therefore passes the test and the farther one
        // fails it.
        k.draw = {screenQuad(w == DepthPass ? 1.5f : 3.0f, false, true)};
        k.draw[0].material.ZWriteEnable = false;
        // Clearing between iterations would wipe the primed quad, and DepthFail would then pass.
        k.clearDepth = false;
        break;
    case Overdraw3:
        // Ordered back to front, so each layer lies in front of the one before and is shaded in
        // full. In reverse order the depth test would reject the second and third.
        k.draw = {screenQuad(3.0f, false, true), screenQuad(2.0f, false, true), screenQuad(1.5f, false, true)};
        for (SBatch& b : k.draw)
            b.textured = true;
        k.items = 3 * pixels;
        break;
    // The four triangle kinds. They count triangles instead of pixels, so the default set above is
    // replaced.
    default: {
        const bool lit = w == TrianglesLit || w == TrianglesLitClipped;
        k.draw = {smallTriangles(lit, w == TrianglesUnlitClipped || w == TrianglesLitClipped)};
        k.lit = lit;
        k.items = 20000;
    }
    }
    return k;
}

bool isFill(EWork w)
{
    return w < TrianglesUnlit;
}

// Returns an image the caller has to release. Odd cells are opaque and even ones have alpha 0x80,
// so the alpha-blended fill has both cases to handle.
CImage* checkerImage()
{
    auto* image = new CImage(ECF_A8R8G8B8, core::size2du(256, 256));
    u32* p = static_cast<u32*>(image->lock());
    for (u32 i = 0; i < 256 * 256; ++i)
        p[i] = ((i / 256 / 16 + i % 256 / 16) % 2) ? 0xffe0e0e0u : 0x804080c0u;
    return image;
}

// Returns an image the caller has to release. The gradient peaks at 64 + 126 + 63 = 253, so each
// channel stays within its 8 bits.
CImage* lightmapImage()
{
    auto* image = new CImage(ECF_A8R8G8B8, core::size2du(64, 64));
    u32* p = static_cast<u32*>(image->lock());
    for (u32 i = 0; i < 64 * 64; ++i) {
        const u32 v = 64 + (i % 64) * 2 + (i / 64);
        p[i] = 0xff000000u | v << 16 | v << 8 | v;
    }
    return image;
}

// Maps eye depth 1 to 0 and depth 10 to 1, with w taken from z through p[11]. At z = 10 the clip
// depth is 100/9 - 10/9 = 10, and divided by w = 10 it gives 1. The array goes unchanged to
// glLoadMatrixf as well, since row vectors with row-major storage and column vectors with
// column-major storage share one memory layout.
core::matrix4 benchPerspective()
{
    core::matrix4 p;
    p[0] = 1.5f;
    p[5] = 1.5f;
    p[10] = 10.0f / 9.0f;
    p[11] = 1.0f;
    p[14] = -10.0f / 9.0f;
    p[15] = 0.0f;
    return p;
}

void addBenchLights(IVideoDriver* driver)
{
    SLight light;
    light.Position = core::vector3df(-1, 1, -2);
    driver->addLight(light);
    light.Position = core::vector3df(1, -1, -1);
    light.Attenuation = core::vector3df(1, 0.2f, 0.05f);
    driver->addLight(light);
}

// Measures one kind of work on one of the two software drivers. Driver, textures, batches and
// lights are set up first, then the primed batches are drawn once, and only the depth clear and
// the timed batches fall between the two clock readings.
void driverRun(benchmark::State& state, bool tessel, EWork w)
{
    const u32 s = static_cast<u32>(state.range(0));
    const u32 width = isFill(w) ? sizes[s][0] : 640, height = isFill(w) ? sizes[s][1] : 480;
    const core::size2du size(width, height);
    IVideoDriver* driver = tessel ? makeTesselVideoDriver(size, false, nullptr, nullptr)
                                  : makeSoftwareDriver(size, false, nullptr, nullptr);
    // Set before the textures are created below. The OpenGL side uploads a single level and
    // filters without mipmaps, so the drivers shouldn't use any either.
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, false);
    CImage* ci = checkerImage();
    CImage* li = lightmapImage();
    ITexture* checker = driver->addTextureFromImage("checker", ci);
    ITexture* lights = driver->addTextureFromImage("lights", li);
    ci->releaseReference();
    li->releaseReference();
    const SWork k = makeWork(w, width, height);
    if (k.lit)
        addBenchLights(driver);
    const auto drawAll = [&](const std::vector<SBatch>& batches) {
        for (const SBatch& b : batches) {
            // The batch is constant and shared by all iterations, so the textures are put into a
            // copy of its material.
            SMaterial m = b.material;
            m.setLayerTexture(0, b.textured ? checker : nullptr);
            m.setLayerTexture(1, b.lightmap ? lights : nullptr);
            driver->setCurrentMaterial(m);
            // Set for each batch, because the projection depends on the batch and would otherwise
            // carry over from the one before.
            driver->setMatrix(ETS_PROJECTION, b.perspective ? benchPerspective() : core::matrix4());
            driver->setMatrix(ETS_VIEW, core::matrix4());
            driver->setMatrix(ETS_WORLD, core::matrix4());
            driver->drawTriangles(b.v.data(), static_cast<u32>(b.v.size()), b.idx.data(),
                                  static_cast<u32>(b.idx.size() / 3));
        }
    };
    // Gives the primed batches an empty depth buffer to draw into. Work with clearDepth off relies
    // on this single clear for all its iterations.
    driver->beginFrame(true, true, SColor(0xff000000), nullptr, nullptr);
    drawAll(k.prime);
    // Timed by hand like the peers, so that the runs pair up by name.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (k.clearDepth)
            driver->clearZBuffer();
        drawAll(k.draw);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(static_cast<s64>(state.iterations() * k.items));
    driver->releaseReference();
}

// ---- the OpenGL peer, in a child process -----------------------------------------------

struct SGLPeer
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint textures[2] = {0, 0};
    u32 fboWidth = 0, fboHeight = 0;
    GLuint fbo = 0, colour = 0, depth = 0;

    bool open()
    {
        // The entry point belongs to an extension, so it is looked up at run time; a null result
        // is reported as failure, and the peer's runs are then skipped.
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay)
            return false;
        // The surfaceless platform needs no window system, so the peers can run on a machine
        // without a display.
        display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
            return false;
        // The surface type has to be named: EGL looks for window-capable configurations by
        // default, and a surfaceless display has no windows.
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        // eglChooseConfig also succeeds when nothing matches, so the count is tested separately.
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
            return false;
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return false;
        glGenTextures(2, textures);
        // The order fixes the texture units: draw() binds textures[0], the checker, on unit 0 and
        // textures[1], the lightmap, on unit 1.
        CImage* images[2] = {checkerImage(), lightmapImage()};
        for (u32 i = 0; i < 2; ++i) {
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            // Only level 0 is uploaded. The default minification filter expects mipmaps and would
            // leave the texture incomplete, which turns texturing off.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            const GLsizei side = static_cast<GLsizei>(images[i]->size().Width);
            // The pixels are 32-bit 0xAARRGGBB words, which on a little-endian machine lie in
            // memory as blue, green, red, alpha; hence GL_BGRA with unsigned bytes.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_BGRA, GL_UNSIGNED_BYTE, images[i]->lock());
            images[i]->releaseReference();
        }
        return true;
    }

    // Makes the framebuffer object match the requested size. Consecutive requests at one size
    // return at once; a new size replaces both renderbuffers, whose old contents are lost.
    void target(u32 w, u32 h)
    {
        if (w == fboWidth && h == fboHeight)
            return;
        if (fbo) {
            glDeleteFramebuffers(1, &fbo);
            glDeleteRenderbuffers(1, &colour);
            glDeleteRenderbuffers(1, &depth);
        }
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        // Goes to stderr because stdout carries the answers to the parent, and an extra line there
        // would be read as a result.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            std::fprintf(stderr, "the peer's framebuffer object is not complete\n");
        glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
        fboWidth = w;
        fboHeight = h;
    }

    // Translates a batch's material into fixed-function state and draws it. State persists between
    // calls in OpenGL, so blending, alpha test, lighting and texture units are switched off as
    // well as on; otherwise one batch's settings would leak into the next.
    void draw(const SBatch& b)
    {
        const SMaterial& m = b.material;
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(b.perspective ? benchPerspective().M : core::matrix4().M);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(m.ZWriteEnable ? GL_TRUE : GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        if (m.Type == EMT_TRANS_ADD) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
        } else if (m.Type == EMT_TRANS_ALPHACH) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_ALPHA_TEST);
            // The checker's translucent cells have alpha 0x80, which is 128 / 255 = 0.502, so they
            // just pass this test and are blended at about half strength. A slightly higher limit
            // would discard them.
            glAlphaFunc(GL_GREATER, 0.5f);
        }
        if (m.Lighting) {
            glEnable(GL_LIGHTING);
            glEnable(GL_COLOR_MATERIAL);
            for (GLenum l : {GL_LIGHT0, GL_LIGHT1}) {
                const GLfloat position[4] = {l == GL_LIGHT0 ? -1.0f : 1.0f, l == GL_LIGHT0 ? 1.0f : -1.0f,
                                             l == GL_LIGHT0 ? -2.0f : -1.0f, 1.0f};
                // OpenGL transforms a light position by the modelview matrix current at this call,
                // so the identity loaded above has to be in place first.
                glLightfv(l, GL_POSITION, position);
                glEnable(l);
            }
            glLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.2f);
            glLightf(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 0.05f);
        } else {
            glDisable(GL_LIGHTING);
        }
        const GLsizei stride = sizeof(S3DVertex2TCoords);
        glEnableClientState(GL_VERTEX_ARRAY);
        // No buffer object is bound, so these are addresses in the batch's own vector, which has
        // to stay alive and unchanged until glDrawElements has read it.
        glVertexPointer(3, GL_FLOAT, stride, &b.v[0].position);
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, &b.v[0].normal);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, &b.v[0].color);
        for (u32 unit = 0; unit < 2; ++unit) {
            const bool on = unit == 0 ? b.textured : b.lightmap;
            glActiveTexture(GL_TEXTURE0 + unit);
            glClientActiveTexture(GL_TEXTURE0 + unit);
            if (on) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, textures[unit]);
                // Multiplies the texture with the colour coming in, which is the vertex colour on
                // unit 0 and the result of unit 0 on unit 1. That is how the lightmap darkens the
                // checker.
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, stride, unit == 0 ? &b.v[0].texCoords : &b.v[0].texCoords2);
            } else {
                glDisable(GL_TEXTURE_2D);
                // An array left enabled would keep pointing into an earlier batch, and the draw
                // call could read vertices from there.
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.idx.size()), GL_UNSIGNED_SHORT, b.idx.data());
    }
};

// Reads "work size iterations" lines, answers the seconds they took.
int peerMain()
{
    SGLPeer peer;
    if (!peer.open()) {
        // SPeerProcess::start recognises this word at the beginning of the first line. On success
        // that line holds the renderer's name instead.
        std::printf("error\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("%s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // stdout is a pipe here and therefore fully buffered. Without the flush the parent would wait
    // for a line still held in this process, while this process waits for the next request.
    std::fflush(stdout);
    // Batches are kept per work and size, so repeated requests don't rebuild their vertices. A
    // newly added entry also marks the first use, which gets the untimed draws below.
    std::map<std::pair<int, int>, SWork> works;
    int w = 0, s = 0;
    long n = 0;
    while (std::scanf("%d %d %ld", &w, &s, &n) == 3) {
        // The numbers index the size table and select the work, so a request outside either range
        // ends the loop and with it the child.
        if (w < 0 || w >= WorkCount || s < 0 || s > 2)
            break;
        const EWork work = static_cast<EWork>(w);
        const u32 width = isFill(work) ? sizes[s][0] : 640, height = isFill(work) ? sizes[s][1] : 480;
        auto found = works.find({w, s});
        const bool first = found == works.end();
        if (first)
            found = works.emplace(std::make_pair(w, s), makeWork(work, width, height)).first;
        const SWork& k = found->second;
        peer.target(width, height);
        // The first draw of a state compiles Mesa's code for it: not timed.
        if (first) {
            for (const SBatch& b : k.prime)
                peer.draw(b);
            for (const SBatch& b : k.draw)
                peer.draw(b);
            glFinish();
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const SBatch& b : k.prime)
            peer.draw(b);
        // Waits until the set-up has been rendered, so that none of it runs on into the measured
        // time.
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < n; ++i) {
            if (k.clearDepth)
                glClear(GL_DEPTH_BUFFER_BIT);
            for (const SBatch& b : k.draw)
                peer.draw(b);
        }
        // OpenGL may return from draw calls before rendering is done. Stopping the clock without
        // this would measure little more than handing over the commands.
        glFinish();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.9f\n", took.count());
        std::fflush(stdout);
    }
    return 0;
}

// One child per peer, started on first use and kept for the run.
struct SPeerProcess
{
    FILE* in = nullptr;  // child's stdout
    FILE* out = nullptr; // child's stdin
    // Stays set once the child couldn't be started or an answer couldn't be read; later calls of
    // start() then return false at once instead of trying again.
    bool failed = false;

    // Returns whether the peer can be used. The first call forks, re-executes this program with
    // the given variables and waits for its opening line; later calls only report the outcome.
    // `variables` is a list of NAME=value pairs separated by single spaces.
    bool start(const char* variables)
    {
        if (in || failed)
            return !failed;
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return !(failed = true);
        const pid_t pid = fork();
        if (pid == 0) {
            // Puts the pipes in place of stdin and stdout, which survive the exec, so peerMain can
            // talk through plain scanf and printf.
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            // A child that kept the write end of its own input open would never see end of file
            // there, and so wouldn't stop when the parent closes its end.
            close(toChild[1]);
            close(fromChild[0]);
            std::string env = variables;
            // Cuts the list at the spaces. For "GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=0" the
            // first space is at 23, so the first piece is characters 0 to 22 and the second starts
            // at 24 and runs to the end.
            for (size_t at = 0; at < env.size();) {
                const size_t end = env.find(' ', at);
                const std::string one = env.substr(at, end == std::string::npos ? std::string::npos : end - at);
                // putenv keeps the pointer it is given, so each pair needs a copy that outlives
                // `one`. All pairs are set before the exec, which passes the environment on.
                putenv(strdup(one.c_str()));
                at = end == std::string::npos ? env.size() : end + 1;
            }
            execl("/proc/self/exe", "software_raster_bench", "--gl-peer", static_cast<char*>(nullptr));
            // Reached only if the exec fails. _exit leaves without flushing the stdio buffers
            // copied from the parent; the parent then reads end of file instead of a first line
            // and marks the peer as failed.
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        if (pid < 0)
            return !(failed = true);
        out = fdopen(toChild[1], "w");
        in = fdopen(fromChild[0], "r");
        char line[256] = {};
        if (!std::fgets(line, sizeof line, in) || std::strncmp(line, "error", 5) == 0)
            return !(failed = true);
        return true;
    }

    // Sends one request and blocks until the answer arrives. Callable only after start() has
    // returned true, since both streams are null before that. If no number can be read, -1 is
    // returned and the peer is marked as failed.
    double run(int work, int size, long iterations)
    {
        std::fprintf(out, "%d %d %ld\n", work, size, iterations);
        std::fflush(out);
        double seconds = -1;
        if (std::fscanf(in, "%lf", &seconds) != 1)
            failed = true;
        return seconds;
    }
};

struct SPeerKind
{
    const char* name;
    const char* variables;
};
// Indexed together with `peers`. The names become the suffixes of the benchmark names.
const SPeerKind peerKinds[3] = {{"llvmpipe1", "GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=0"},
                                {"llvmpipe", "GALLIUM_DRIVER=llvmpipe"},
                                {"softpipe", "GALLIUM_DRIVER=softpipe"}};
// Shared by all benchmarks of a kind, so a child is started once and serves each work and size,
// for the Tessel and the Simple names alike.
SPeerProcess peers[3];

// Counterpart of driverRun for an OpenGL peer. The time reported is the one the child measured
// itself, so the round trip through the pipes isn't part of it.
void peerRun(benchmark::State& state, u32 kind, EWork w)
{
    SPeerProcess& p = peers[kind];
    if (!p.start(peerKinds[kind].variables)) {
        state.SkipWithError("no OpenGL peer");
        return;
    }
    const int s = static_cast<int>(state.range(0));
    const EWork work = w;
    const u32 width = isFill(work) ? sizes[s][0] : 640, height = isFill(work) ? sizes[s][1] : 480;
    // The batches built here are thrown away; only the item count is needed, and it has to equal
    // the driver run's count for the rates to be comparable.
    const u64 items = makeWork(work, width, height).items;
    for (auto _ : state) {
        const double t = p.run(w, s, 1);
        if (t < 0) {
            state.SkipWithError("the OpenGL peer stopped");
            return;
        }
        state.SetIterationTime(t);
    }
    state.SetItemsProcessed(static_cast<s64>(state.iterations() * items));
}

// Registers the driver and peer runs as a side effect of initialising a constant, which happens
// before main calls the library. The value itself carries no information.
const int registered = [] {
    for (int w = 0; w < WorkCount; ++w) {
        const EWork work = static_cast<EWork>(w);
        // Fills run at all three sizes, arguments 0 to 2; triangle work gets argument 0 only.
        const int sizeCount = isFill(work) ? 3 : 1;
        for (const char* driver : {"Tessel", "Simple"}) {
            const bool tessel = driver[0] == 'T';
            // The simple driver neither lights nor multi-textures.
            if (!tessel && (work == TrianglesLit || work == TrianglesLitClipped || work == FillLightMap))
                continue;
            const std::string what = std::string("BM_") + workNames[w] + driver;
            // The lambda captures by value, because the loop variables are gone by the time the
            // benchmark runs.
            auto* ours = benchmark::RegisterBenchmark((what + "_ulx").c_str(), [tessel, work](benchmark::State& s) {
                driverRun(s, tessel, work);
            });
            ours->DenseRange(0, sizeCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond);
            // Peers are registered under each driver's name, so the same OpenGL work runs once for
            // the Tessel name and once for the Simple one, and each driver has a partner with a
            // matching prefix. Combinations skipped above get no peers.
            for (u32 k = 0; k < 3; ++k) {
                auto* peer = benchmark::RegisterBenchmark((what + "_" + peerKinds[k].name).c_str(),
                                                          [k, work](benchmark::State& s) { peerRun(s, k, work); });
                peer->DenseRange(0, sizeCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond);
            }
        }
    }
    return 0;
}();

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the benchmark library sees the arguments, as it would reject --gl-peer as
    // unrecognised and the child would exit without serving requests.
    if (argc > 1 && std::strcmp(argv[1], "--gl-peer") == 0)
        return peerMain();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closing the streams gives the children end of file on stdin, which ends the scanf loop in
    // peerMain. Peers that were never started have a null stream and are passed over.
    for (SPeerProcess& p : peers)
        if (p.out)
            std::fclose(p.out);
    return 0;
}
