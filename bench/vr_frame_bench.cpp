// One VR frame with the simulated head-set (1280 x 800, two 640 x 800 eye
// targets): the scene drawn once per eye into the render target, then the
// distortion pass drawing both eye meshes onto the screen. The peer is what
// a frame without the head-set costs at least: the same scene drawn once,
// plus one full-screen textured quad in plain GL. Offscreen SDL window on
// Mesa; each frame ends with glFinish on both sides.

#include "foundation/device/OstriluxDevice.h"
#include "platform/vr/sim/SimulatedHeadset.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/vr/CHeadsetSupport.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "video/IVideoDriver.h"
#include "video/opengl/OpenGLDriverRegistration.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace ulx;

namespace {

namespace sim = ulx::vr::sim;

// A grid of 32 x 32 coloured quads facing the camera, 20 units across.
scene::SMesh* gridMesh()
{
    auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
    buffer->Material.Lighting = false;
    buffer->Material.BackfaceCulling = false;
    constexpr int cells = 32;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const f32 x0 = -10 + 20.f * i / cells, y0 = -10 + 20.f * j / cells, d = 20.f / cells * 0.9f;
            const video::SColor colour(255, u32(i * 8), u32(j * 8), 128);
            const u16 base = static_cast<u16>(buffer->Vertices.size());
            for (const auto& c : {core::vector2df(x0, y0), core::vector2df(x0, y0 + d), core::vector2df(x0 + d, y0 + d),
                                  core::vector2df(x0 + d, y0)})
                buffer->Vertices.append(video::S3DVertex(c.X, c.Y, 0, 0, 0, -1, colour, 0, 0));
            for (const u16 k : {0, 1, 2, 0, 2, 3})
                buffer->Indices.append(static_cast<u16>(base + k));
        }
    buffer->recalculateBoundingBox();
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    return mesh;
}

// The head-set, its device and the scene; `ready` false without OpenGL.
struct SHeadsetScene
{
    OpenGLDriverCreator previousCreator = nullptr;
    CHeadsetSupport* support = nullptr;
    OstriluxDevice* device = nullptr;
    scene::ISceneManager* manager = nullptr;
    bool ready = false;

    SHeadsetScene()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        sim::install();
        previousCreator = video::registerOpenGLDriver();
        support = new CHeadsetSupport();
        if (!support->detect())
            return;
        SDeviceCreationRecord record;
        record.colourBits = 32;
        record.depthBits = 24;
        support->adjustCreationRecord(record);
        device = createWin32DeviceFromParameters(record);
        if (!device || !support->prepare(device))
            return;
        manager = device->sceneManager();
        auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1,
                                                 core::vector3df(0, 0, -15), core::vector3df(0, 0, 0));
        manager->setActiveCamera(camera);
        camera->releaseReference();
        scene::SMesh* mesh = gridMesh();
        auto* node = new CKestoMeshSceneNode(nullptr, mesh, manager->rootNode(), manager, -1, core::vector3df());
        mesh->releaseReference();
        node->releaseReference();
        ready = true;
    }
    ~SHeadsetScene()
    {
        support->releaseReference();
        if (device)
            device->releaseReference();
        setOpenGLDriverCreator(previousCreator);
        sim::remove();
    }
};

} // namespace

static void BM_VRFrame_ulx(benchmark::State& state)
{
    SHeadsetScene scene;
    if (!scene.ready) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    video::IVideoDriver* driver = scene.device->videoDriver();
    for (auto _ : state) {
        driver->beginFrame(true, true, video::SColor(255, 0, 0, 0), nullptr, nullptr);
        scene.support->drawFrame(scene.manager);
        glFinish();
        driver->endFrame();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_VRFrame_ulx)->Unit(benchmark::kMillisecond);

static void BM_VRFrame_glquad(benchmark::State& state)
{
    SHeadsetScene scene;
    if (!scene.ready) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    video::IVideoDriver* driver = scene.device->videoDriver();
    // A picture of the render target's size, uploaded once.
    const s32 width = scene.support->renderTargetWidth(), height = scene.support->renderTargetHeight();
    std::vector<u32> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0xff808080u);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (auto _ : state) {
        driver->beginFrame(true, true, video::SColor(255, 0, 0, 0), nullptr, nullptr);
        scene.manager->drawAll(nullptr, nullptr);
        // The full-screen quad, with what a plain textured draw needs.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glColor4ub(255, 255, 255, 255);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        glFinish();
        driver->endFrame();
    }
    glDeleteTextures(1, &texture);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_VRFrame_glquad)->Unit(benchmark::kMillisecond);
