// The Direct3D 9 driver's CPU cost per frame: 1,000 small mesh buffers in
// 20 materials, drawn in material order (as the solid pass sorts them), on
// the Direct3D 9 stand-in with its call log in counting mode. Beside it the
// floor (the same draws issued straight to the stand-in, no states) and the
// OpenGL driver drawing the same scene on Mesa. The counters give device
// calls per frame; the OpenGL run draws through GL itself, so it reports
// the Direct3D 9 driver's count beside its own time.
//
// The 2D frame: a console of 30 lines of 80 characters, one drawImage per
// glyph out of a font texture, as the GUI's fonts draw text.

#include "GLBenchWindow.h"

#include "platform/d3d9/standin/CStandinDevice.h"
#include "platform/d3d9/standin/StandinCore.h"
#include "video/CImage.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"
#include "video/d3d9/CD3D9Driver.h"
#include "video/opengl/COpenGLDriver.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

using namespace ulx;
using namespace ulx::video;

namespace {

constexpr u32 bufferTotal = 1000;
constexpr u32 materialTotal = 20;
constexpr s32 side = 256;

// Twenty materials of the fixed-function types, each with its own colours.
std::vector<SMaterial> materials()
{
    const EMaterialType types[] = {EMT_SOLID,          EMT_SOLID_2LAYER,     EMT_LIGHTMAP,   EMT_DETAIL_MAP,
                                   EMT_SPHERE_MAP,     EMT_TRANS_ADD,        EMT_TRANS_ALPHACH,
                                   EMT_TRANS_VERTEX_ALPHA, EMT_ONETEXTURE_BLEND, EMT_LIGHTMAP_ADD};
    std::vector<SMaterial> out;
    // Materials i and i + 10 share type and lighting but have opposite culling, since adding 10
    // flips bit 1 and leaves bit 0. Red ends at 230 and green at 105, so the colour channels stay
    // in range.
    for (u32 i = 0; i < materialTotal; ++i) {
        SMaterial m;
        m.Type = types[i % 10];
        m.Diffuse = SColor(255, 40 + i * 10, 200 - i * 5, 100);
        m.Lighting = (i & 1) != 0;
        m.BackfaceCulling = (i & 2) != 0;
        m.Param1 = m.Type == EMT_ONETEXTURE_BLEND ? 1030.0f : 0.5f;
        out.push_back(m);
    }
    return out;
}

// 1,000 quads of 0.02 across, 40 to a row.
struct SSceneData : bench::SQuadBuffers
{
    // Member initialisers run before the constructor body, so the materials are ready before the
    // quads are filled in.
    std::vector<SMaterial> looks = materials();
    SSceneData() { fill(bufferTotal, 40, 25, 0.02f); }

    // Buffers [first, last) share material `m`.
    template <typename Draw, typename SetMaterial>
    void frame(SetMaterial setMaterial, Draw draw) const
    {
        // 1000 / 20 = 50 buffers per material: material 0 takes buffers 0 to 49 and material 19
        // takes 950 to 999. The totals must divide evenly, or the remainder would not be drawn.
        const u32 perMaterial = bufferTotal / materialTotal;
        for (u32 m = 0; m < materialTotal; ++m) {
            setMaterial(looks[m]);
            for (u32 b = m * perMaterial; b < (m + 1) * perMaterial; ++b)
                draw(buffers[b]);
        }
    }
};

// The stand-in as "d3d9.dll" with counting only, and the driver on it.
struct SD3D9Scene : SSceneData
{
    CD3D9Driver* driver = nullptr;

    bool open()
    {
        d3d9::standin::install();
        d3d9::standin::core().log.setRecording(false);
        // The object's own address serves as the window handle; no real window lies behind it.
        driver = static_cast<CD3D9Driver*>(makeDirect3D9Driver(
            {side, side}, reinterpret_cast<WindowHandle>(this), 32, false, false, nullptr, false, false, false, false,
            nullptr));
        if (!driver)
            return false;
        // lastDevice() is asked for after the driver exists, since the driver's creation makes the
        // device.
        d3d9::standin::core().lastDevice()->setRecordDraws(false);
        for (ETransformationState s : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD})
            driver->setMatrix(s, core::matrix4());
        return true;
    }
    void close()
    {
        if (driver)
            driver->releaseReference();
        driver = nullptr;
        d3d9::standin::remove();
    }
    void drawFrame()
    {
        driver->beginFrame(true, true, SColor(255, 0, 0, 0), nullptr, nullptr);
        frame([&](const SMaterial& m) { driver->setCurrentMaterial(m); },
              [&](const std::vector<S3DVertex>& b) {
                  // Each buffer is one quad: 4 vertices and 2 triangles through the shared 16-bit
                  // indices.
                  driver->drawPrimitives(b.data(), 4, indices, 2, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
              });
        driver->endFrame();
    }
    // A running total that is not reset here, so callers take the difference between two readings.
    u32 calls() const { return d3d9::standin::core().log.totalCount(); }
};

// Device calls of one steady frame of the driver.
u32 driverCallsPerFrame()
{
    SD3D9Scene scene;
    u32 calls = 0;
    if (scene.open()) {
        // The first frame makes the calls needed only once; the second is the one counted. A
        // failed open gives 0.
        scene.drawFrame();
        const u32 before = scene.calls();
        scene.drawFrame();
        calls = scene.calls() - before;
    }
    scene.close();
    return calls;
}

} // namespace

static void BM_Frame1000In20Materials_ulx(benchmark::State& state)
{
    SD3D9Scene scene;
    if (!scene.open()) {
        state.SkipWithError("the driver did not start on the stand-in");
        scene.close();
        return;
    }
    // Keeps the first frame's one-time state setting out of both the time and the count.
    scene.drawFrame();
    const u32 before = scene.calls();
    for (auto _ : state)
        scene.drawFrame();
    // kAvgIterations divides the difference by the number of iterations, which turns it into calls
    // per frame.
    state.counters["device_calls"] =
        benchmark::Counter(static_cast<double>(scene.calls() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * bufferTotal);
    scene.close();
}
BENCHMARK(BM_Frame1000In20Materials_ulx)->Unit(benchmark::kMicrosecond);

static void BM_Frame1000In20Materials_floor(benchmark::State& state)
{
    SD3D9Scene scene;
    if (!scene.open()) {
        state.SkipWithError("the driver did not start on the stand-in");
        scene.close();
        return;
    }
    // The driver left the device in 3D with its vertex format; the loop
    // issues only the frame and the draws.
    d3d9::IDirect3DDevice9* device = scene.driver->d3dDevice();
    const u32 before = scene.calls();
    for (auto _ : state) {
        device->Clear(0, nullptr, d3d9::CLEAR_TARGET | d3d9::CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        device->BeginScene();
        // The walk over the buffers is the same as the driver's, but the material function does
        // nothing. With Clear, BeginScene, EndScene and Present, one pass issues 1,000 + 4 = 1,004
        // device calls.
        scene.frame([](const SMaterial&) {},
                    [&](const std::vector<S3DVertex>& b) {
                        device->DrawIndexedPrimitiveUP(d3d9::PT_TRIANGLELIST, 0, 4, 2, scene.indices,
                                                       d3d9::FMT_INDEX16, b.data(), sizeof(S3DVertex));
                    });
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr);
    }
    state.counters["device_calls"] =
        benchmark::Counter(static_cast<double>(scene.calls() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * bufferTotal);
    scene.close();
}
BENCHMARK(BM_Frame1000In20Materials_floor)->Unit(benchmark::kMicrosecond);

static void BM_Frame1000In20Materials_opengl(benchmark::State& state)
{
    const u32 d3d9Calls = driverCallsPerFrame();
    bench::SGLBenchWindow window;
    if (!window.open("d3d9 bench", side)) {
        state.SkipWithError("no OpenGL here");
        window.close();
        return;
    }
    SSceneData scene;
    for (ETransformationState s : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD})
        window.driver->setMatrix(s, core::matrix4());
    for (auto _ : state) {
        window.driver->beginFrame(true, true, SColor(255, 0, 0, 0), nullptr, nullptr);
        scene.frame([&](const SMaterial& m) { window.driver->setCurrentMaterial(m); },
                    [&](const std::vector<S3DVertex>& b) {
                        window.driver->drawPrimitives(b.data(), 4, scene.indices, 2, EVT_STANDARD, EPT_TRIANGLES,
                                                      EIT_16BIT);
                    });
        // Waits until OpenGL has finished the drawing, so the time includes the rendering and not
        // just the queuing of commands. The loop presents nothing.
        glFinish();
    }
    state.counters["d3d9_device_calls"] = static_cast<double>(d3d9Calls);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * bufferTotal);
    window.close();
}
BENCHMARK(BM_Frame1000In20Materials_opengl)->Unit(benchmark::kMicrosecond);

namespace {

constexpr u32 consoleLines = 30;
constexpr u32 consoleColumns = 80;
// 30 * 80 = 2,400 drawImage calls per frame.
constexpr u32 glyphs = consoleLines * consoleColumns;

// A 16 x 16 table of 8 x 16 glyphs; the text cycles through it.
template <typename Driver>
void drawConsole(Driver* driver, ITexture* font)
{
    for (u32 line = 0; line < consoleLines; ++line)
        for (u32 column = 0; column < consoleColumns; ++column) {
            // Stays within 32 to 126, the printable ASCII codes. Code 65 lies in column 1, row 4
            // of the table, so its source rectangle starts at (8, 64).
            const u32 c = 32 + (line * consoleColumns + column) % 95;
            const s32 u = static_cast<s32>(c % 16) * 8, v = static_cast<s32>(c / 16) * 16;
            driver->drawImage(font, core::position2di(static_cast<s32>(column) * 8, static_cast<s32>(line) * 16),
                              core::recti(u, v, u + 8, v + 16), nullptr, SColor(255, 200, 200, 200), true, false);
        }
}

ITexture* consoleFont(IVideoDriver* driver)
{
    // Sixteen cells of 8 by sixteen cells of 16 give 128 x 256. The image is plain white, so each
    // glyph draws as a full cell in the text colour.
    CImage image(ECF_A8R8G8B8, core::size2du(128, 256));
    image.fill(SColor(255, 255, 255, 255));
    return driver->addTextureFromImage("console font", &image);
}

} // namespace

static void BM_Console30x80_ulx(benchmark::State& state)
{
    d3d9::standin::install();
    d3d9::standin::core().log.setRecording(false);
    // 80 * 8 by 30 * 16 is 640 x 480, so the text fills the back buffer exactly.
    auto* driver = static_cast<CD3D9Driver*>(makeDirect3D9Driver({640, 480}, reinterpret_cast<WindowHandle>(&state),
                                                                 32, false, false, nullptr, false, false, false,
                                                                 false, nullptr));
    if (!driver) {
        state.SkipWithError("the driver did not start on the stand-in");
        d3d9::standin::remove();
        return;
    }
    d3d9::standin::core().lastDevice()->setRecordDraws(false);
    ITexture* font = consoleFont(driver);
    const auto frame = [&] {
        driver->beginFrame(true, false, SColor(255, 0, 0, 0), nullptr, nullptr);
        drawConsole(driver, font);
        driver->endFrame();
    };
    // An untimed first frame, drawn before the call count is read.
    frame();
    const u32 before = d3d9::standin::core().log.totalCount();
    for (auto _ : state)
        frame();
    const double calls = static_cast<double>(d3d9::standin::core().log.totalCount() - before);
    // Divided by the 2,400 glyphs here and by the iterations through kAvgIterations, so sharing
    // calls between glyphs shows as a lower figure.
    state.counters["device_calls_per_glyph"] =
        benchmark::Counter(calls / glyphs, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * glyphs);
    driver->releaseReference();
    d3d9::standin::remove();
}
BENCHMARK(BM_Console30x80_ulx)->Unit(benchmark::kMicrosecond);

static void BM_Console30x80_opengl(benchmark::State& state)
{
    bench::SGLBenchWindow window;
    if (!window.open("d3d9 console bench", 640)) {
        state.SkipWithError("no OpenGL here");
        window.close();
        return;
    }
    ITexture* font = consoleFont(window.driver);
    for (auto _ : state) {
        window.driver->beginFrame(true, false, SColor(255, 0, 0, 0), nullptr, nullptr);
        // The same template issues the glyphs for both drivers, so the two console runs differ in
        // the driver and in how the frame ends.
        drawConsole(window.driver, font);
        glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * glyphs);
    window.close();
}
BENCHMARK(BM_Console30x80_opengl)->Unit(benchmark::kMicrosecond);
