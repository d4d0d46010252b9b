// The OpenGL driver's CPU cost per draw call: 10,000 small mesh buffers
// drawn through drawPrimitives, against a plain GL loop drawing the same
// buffers from client memory with the same states. Offscreen SDL window on
// Mesa; each frame ends with glFinish on both sides.

#include "foundation/os/ulxOs.h"
#include "platform/window/IWindowSystem.h"
#include "scene/device/SDeviceCreationRecord.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"
#include "video/opengl/COpenGLDriver.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace ulx;
using namespace ulx::video;

namespace {

constexpr u32 bufferTotal = 10000;
constexpr s32 side = 256;

s64 plainProc(WindowHandle w, u32 message, u64 wParam, s64 lParam)
{
    return os::windowSystem().defaultWindowProc(w, message, wParam, lParam);
}

struct SScene
{
    WindowHandle window = nullptr;
    COpenGLDriver* driver = nullptr;
    // One quad per buffer, a pixel or two across, spread over the window.
    std::vector<std::vector<S3DVertex>> buffers;
    std::vector<std::vector<u8>> colours;
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};

    bool open()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        os::IWindowSystem& windows = os::windowSystem();
        windows.registerWindowClass("gl bench", &plainProc);
        os::SWindowDesc desc;
        desc.style = os::EWS_POPUP;
        desc.outer = core::recti(0, 0, side, side);
        desc.openGL = true;
        desc.glFormat.colourBits = 32;
        desc.glFormat.alphaBits = 8;
        desc.glFormat.depthBits = 24;
        window = windows.createWindow("gl bench", desc);
        if (!window)
            return false;
        SDeviceCreationRecord record;
        record.driverType = EDT_OPENGL;
        record.windowWidth = side;
        record.windowHeight = side;
        record.colourBits = 32;
        record.depthBits = 24;
        record.externalWindow = window;
        driver = dynamic_cast<COpenGLDriver*>(makeOpenGLDriver(record, nullptr));
        if (!driver)
            return false;
        for (u32 i = 0; i < bufferTotal; ++i) {
            const f32 x = -1 + 2.0f * static_cast<f32>(i % 100) / 100.0f;
            const f32 y = -1 + 2.0f * static_cast<f32>(i / 100) / 100.0f;
            const f32 d = 0.01f;
            const SColor c(255, i % 256, (i / 7) % 256, (i / 13) % 256);
            buffers.push_back({S3DVertex(x, y, 0.5f, 0, 0, -1, c, 0, 0), S3DVertex(x, y + d, 0.5f, 0, 0, -1, c, 0, 1),
                               S3DVertex(x + d, y + d, 0.5f, 0, 0, -1, c, 1, 1),
                               S3DVertex(x + d, y, 0.5f, 0, 0, -1, c, 1, 0)});
            std::vector<u8> rgba;
            for (int v = 0; v < 4; ++v)
                for (u32 b : {c.red(), c.green(), c.blue(), c.alpha()})
                    rgba.push_back(static_cast<u8>(b));
            colours.push_back(rgba);
        }
        return true;
    }

    void close()
    {
        if (driver)
            driver->releaseReference();
        if (window)
            os::windowSystem().destroyWindow(window);
        driver = nullptr;
        window = nullptr;
    }

    void frameStates()
    {
        for (ETransformationState s : {ETS_PROJECTION, ETS_VIEW, ETS_WORLD})
            driver->setMatrix(s, core::matrix4());
        SMaterial m;
        m.Lighting = false;
        m.BackfaceCulling = false;
        driver->setCurrentMaterial(m);
    }
};

} // namespace

static void BM_DrawCall_ulx(benchmark::State& state)
{
    SScene scene;
    if (!scene.open()) {
        state.SkipWithError("no OpenGL here");
        scene.close();
        return;
    }
    for (auto _ : state) {
        scene.driver->beginFrame(true, true, SColor(255, 0, 0, 0), nullptr, nullptr);
        scene.frameStates();
        for (const auto& b : scene.buffers)
            scene.driver->drawPrimitives(b.data(), 4, scene.indices, 2, EVT_STANDARD, EPT_TRIANGLES, EIT_16BIT);
        glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * bufferTotal);
    scene.close();
}
BENCHMARK(BM_DrawCall_ulx)->Unit(benchmark::kMillisecond);

static void BM_DrawCall_gl(benchmark::State& state)
{
    SScene scene;
    if (!scene.open()) {
        state.SkipWithError("no OpenGL here");
        scene.close();
        return;
    }
    // The driver set the context up; the loop sends what a solid material
    // needs and draws each buffer from client memory.
    for (auto _ : state) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        for (u32 i = 0; i < bufferTotal; ++i) {
            const u8* v = reinterpret_cast<const u8*>(scene.buffers[i].data());
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, scene.colours[i].data());
            glNormalPointer(GL_FLOAT, sizeof(S3DVertex), v + 12);
            glTexCoordPointer(2, GL_FLOAT, sizeof(S3DVertex), v + 28);
            glVertexPointer(3, GL_FLOAT, sizeof(S3DVertex), v);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, scene.indices);
        }
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * bufferTotal);
    scene.close();
}
BENCHMARK(BM_DrawCall_gl)->Unit(benchmark::kMillisecond);
