// The water node on the OpenGL driver under SDL's offscreen display: its
// GLSL shader is registered, and a red cube above the water shows red in
// the water's pixels, where the cube itself does not project.

#include "foundation/device/OstriluxDevice.h"
#include "tests/player/nodes/gl/KestoGLDevice.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/CKestoWaterSceneNode.h"
#include "scene/CMeshBuffer.h"
#include "scene/GeometryCreator.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/support/KestoNodeTestKit.h"
#include "video/IImage.h"
#include "video/IVideoDriver.h"
#include "video/S3DVertex.h"
#include "video/opengl/OpenGLDriverRegistration.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ulx;
using namespace ulx::test;

namespace {

constexpr u32 width = 96;
constexpr u32 height = 72;

bool isRed(video::SColor c)
{
    return c.red() > 80 && c.red() > 3 * c.green() && c.red() > 3 * c.blue();
}

// An unlit red cube of edge 2 x half around its origin.
scene::SMesh* redCube(f32 half)
{
    auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
    buffer->Material.Lighting = false;
    buffer->Material.BackfaceCulling = false;
    for (u32 corner = 0; corner < 8; ++corner)
        buffer->Vertices.append(video::S3DVertex((corner & 1) ? half : -half, (corner & 2) ? half : -half,
                                                 (corner & 4) ? half : -half, 0, 1, 0, video::SColor(0xffff0000), 0,
                                                 0));
    // Two triangles per face, by the corners' bits.
    const u16 faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        for (const u16 i : {f[0], f[1], f[2], f[0], f[2], f[3]})
            buffer->Indices.append(i);
    buffer->recalculateBoundingBox();
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    return mesh;
}

// Draws two frames and captures the second; null when capturing fails.
video::IImage* capture(OstriluxDevice* device)
{
    video::IVideoDriver* driver = device->videoDriver();
    for (int frame = 0; frame < 2; ++frame) {
        driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
        device->sceneManager()->drawAll(nullptr, nullptr);
        driver->endFrame();
    }
    return driver->captureScreen();
}

TEST(KestoWaterGL, ARedCubeAboveTheWaterShowsRedInTheWatersPixels)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    ProgramNodeKindsInstalled kinds;
    OpenGLDriverCreator before = nullptr;
    OstriluxDevice* device = createKestoGLDevice(width, height, before);
    if (!device)
        GTEST_SKIP() << "no OpenGL device here";
    {
        scene::ISceneManager* manager = device->sceneManager();
        // Low over the water, looking across it at the cube beyond.
        auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1,
                                                 core::vector3df(0, 12, -60), core::vector3df(0, 8, 0));
        manager->setActiveCamera(camera);
        camera->releaseReference();

        scene::SMesh* cube = redCube(8);
        auto* red = new CKestoMeshSceneNode(nullptr, nullptr, manager->rootNode(), manager, -1,
                                            core::vector3df(0, 14, 10));
        red->setOwnMesh(cube);
        cube->releaseReference();
        red->releaseReference();

        scene::SMesh* plane = scene::createHillPlaneMesh(core::vector2df(10, 10), core::size2du(12, 12), nullptr, 0,
                                                         core::vector2df(0, 0), core::vector2df(1, 1));
        ASSERT_NE(plane, nullptr);
        auto* water = new CKestoWaterSceneNode(nullptr, nullptr, manager->rootNode(), manager,
                                               core::vector3df(0, 0, 0), -1);
        water->setOwnMesh(plane);
        plane->releaseReference();
        water->releaseReference();

        video::IImage* withWater = capture(device);
        ASSERT_NE(withWater, nullptr);
        EXPECT_GE(water->shaderMaterial(), 0) << "the GLSL pair is registered";
        EXPECT_NE(water->reflectionTexture(), nullptr);
        water->setVisible(false);
        video::IImage* cubeAlone = capture(device);
        ASSERT_NE(cubeAlone, nullptr);

        // Where the cube itself projects is red in both; the water's
        // pixels are red only by the reflection.
        u32 cubePixels = 0;
        u32 reflected = 0;
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) {
                const bool cubeThere = isRed(cubeAlone->getPixel(x, y));
                cubePixels += cubeThere;
                reflected += !cubeThere && isRed(withWater->getPixel(x, y));
            }
        EXPECT_GT(cubePixels, 20u) << "the cube is in view";
        EXPECT_GT(reflected, 20u) << "the water shows the cube";
        withWater->releaseReference();
        cubeAlone->releaseReference();
        device->closeDevice();
        device->run();
    }
    setOpenGLDriverCreator(before);
}

} // namespace
