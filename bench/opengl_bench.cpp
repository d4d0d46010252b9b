// The OpenGL driver's CPU cost per draw call: 10,000 small mesh buffers
// drawn through drawPrimitives, against a plain GL loop drawing the same
// buffers from client memory with the same states. Offscreen SDL window on
// Mesa; each frame ends with glFinish on both sides.

#include "GLBenchWindow.h"

#include "video/S3DVertex.h"
#include "video/SMaterial.h"
#include "video/opengl/COpenGLDriver.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

using namespace ulx;
using namespace ulx::video;

namespace {

constexpr u32 bufferTotal = 10000;
constexpr s32 side = 256;

// 100 quads to a row, 0.01 across.
struct SScene : bench::SGLBenchWindow, bench::SQuadBuffers
{
    bool open()
    {
        if (!SGLBenchWindow::open("gl bench", side))
            return false;
        fill(bufferTotal, 100, 100, 0.01f);
        return true;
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
