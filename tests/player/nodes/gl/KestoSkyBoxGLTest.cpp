// The sky box node on the OpenGL driver under SDL's offscreen display: a
// red sky, drawn around a perspective camera, covers the whole frame.

#include "foundation/device/OstriluxDevice.h"
#include "tests/player/nodes/gl/KestoGLDevice.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoSkyBoxSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/support/KestoNodeTestKit.h"
#include "video/IImage.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"
#include "video/opengl/OpenGLDriverRegistration.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ulx;
using namespace ulx::test;

namespace {

// The sky is the only thing drawn and the frame is cleared to blue, so a sampled pixel that the
// box misses shows blue and fails the exact comparison with red.
TEST(KestoSkyBoxGL, ASkyOfOneColourCoversTheFrame)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    ProgramNodeKindsInstalled kinds;
    OpenGLDriverCreator before = nullptr;
    OstriluxDevice* device = createKestoGLDevice(64, 48, before);
    if (!device)
        GTEST_SKIP() << "no OpenGL device here";
    {
        scene::ISceneManager* manager = device->sceneManager();
        video::IVideoDriver* driver = device->videoDriver();
        // The target is 10 units up over a distance of 30, which tilts the view about 18 degrees,
        // so the camera does not look straight at the middle of one side.
        auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1,
                                                 core::vector3df(0, 0, -30), core::vector3df(0, 10, 0));
        manager->setActiveCamera(camera);
        camera->releaseReference();
        video::IImage* red = driver->newImage(video::ECF_A8R8G8B8, core::size2du(8, 8));
        ASSERT_NE(red, nullptr);
        // Every texel is set, so the colour is the same wherever the texture is sampled.
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 8; ++x)
                red->putPixel(x, y, video::SColor(0xffff0000));
        video::ITexture* texture = driver->addTextureFromImage("red sky", red);
        // The image is needed only to make the texture, and the materials below refer to the
        // texture alone.
        red->releaseReference();
        auto* sky = new CKestoSkyBoxSceneNode(nullptr, manager->rootNode(), manager, -1);
        // The count comes from the node, so each of its materials gets the texture in layer 0 and
        // no side is left without red.
        for (u32 i = 0; i < sky->materialCount(); ++i)
            sky->material(i)->setLayerTexture(0, texture);
        sky->releaseReference();

        // Blue shares no channel with the red sky, so even a partial mix at a sampled pixel would
        // differ from 0xff0000.
        driver->beginFrame(true, true, video::SColor(0xff0000ff), nullptr, nullptr);
        manager->drawAll(nullptr, nullptr);
        driver->endFrame();
        video::IImage* image = driver->captureScreen();
        ASSERT_NE(image, nullptr);
        // The four points near the corners are the farthest from the view's centre and the
        // likeliest to show a gap; (32, 24) checks the middle.
        for (const auto& at : {std::pair<u32, u32>{1, 1}, {62, 1}, {1, 46}, {62, 46}, {32, 24}})
            EXPECT_EQ(image->getPixel(at.first, at.second).color & 0x00ffffffu, 0x00ff0000u)
                << at.first << ", " << at.second;
        image->releaseReference();
        device->closeDevice();
        device->run();
    }
    // Comes after the device has been closed and run once more, so the GL creator stays registered
    // for as long as the device is in use.
    setOpenGLDriverCreator(before);
}

} // namespace
