// A 2D overlay on the OpenGL driver under SDL's offscreen display: its
// opaque background covers its rectangle in the captured frame, and the
// scene's background shows around it.

#include "tests/player/nodes/KestoOverlayDocument.h"

#include "foundation/device/OstriluxDevice.h"
#include "tests/player/nodes/gl/KestoGLDevice.h"
#include "player/CKestoDocument.h"
#include "player/CPlayer.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/player/KestoTestSupport.h"
#include "tests/support/KestoNodeTestKit.h"
#include "video/IImage.h"
#include "video/IVideoDriver.h"
#include "video/opengl/OpenGLDriverRegistration.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ulx;
using namespace ulx::test;

namespace {

// The overlay is written into a document and read back before it is drawn, so its rectangle and
// colour must survive loading as well as rendering. Red on black makes each sampled pixel either
// fully one or the other.
TEST(KestoOverlayGL, TheBackgroundCoversTheOverlaysRectangle)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    const std::vector<u8> bytes = overlayDocumentWith([](scene::ISceneManager* manager) {
        CKesto2DOverlayNode* overlay = overlayIn(manager, 20, "Panel", 0);
        // Position first, then size: 8 + 32 and 6 + 24 give the right and bottom edges at 40 and
        // 30 used in the checks below.
        overlay->setPixelRect(8, 6, 32, 24);
        overlay->setBackgroundColour(video::SColor(0xffff0000u));
        overlay->releaseReference();
    });
    ProgramNodeKindsInstalled kinds;
    OpenGLDriverCreator before = nullptr;
    OstriluxDevice* device = createKestoGLDevice(64, 48, before);
    if (!device)
        GTEST_SKIP() << "no OpenGL device here";
    {
        // The player lives in this inner block, so it is gone before the driver creator is put
        // back.
        CPlayer player;
        player.device = device;
        player.document = new CKestoDocument(device, nullptr);
        io::IReadFile* file = fileOver(bytes);
        // A failed load ends the test here, since there would be no current scene to enter.
        ASSERT_EQ(player.document->load(file), CKestoDocument::LOAD_OK);
        file->releaseReference();
        CKestoScene* scene = player.document->getCurrentScene();
        ASSERT_NE(scene, nullptr);
        player.enterScene(scene);
        scene::ISceneManager* manager = player.currentSceneManager;
        ASSERT_NE(manager, nullptr);

        video::IVideoDriver* driver = device->videoDriver();
        // The clear colour is chosen here and not read from the scene, so black around the panel
        // is the test's own background.
        const video::SColor background(0xff000000u);
        driver->beginFrame(true, true, background, nullptr, nullptr);
        manager->drawAll(nullptr, nullptr);
        driver->endFrame();
        video::IImage* image = driver->captureScreen();
        ASSERT_NE(image, nullptr);
        // The overlay is placed in pixels, so the frame must have exactly the window's size for
        // the coordinates to match.
        ASSERT_EQ(image->size(), core::size2du(64, 48));
        // The rectangle (8, 6) to (40, 30); its last row and column may
        // fall either side of the edge.
        for (u32 y = 6; y < 29; ++y)
            for (u32 x = 8; x < 39; ++x)
                EXPECT_EQ(image->getPixel(x, y).color & 0xffffffu, 0xff0000u) << x << ", " << y;
        // The point (7, 5) is one pixel diagonally outside the top left corner and catches a shift
        // up or left. The others lie well clear, such as x 45 past the right edge at 40 and y 35
        // past the bottom edge at 30.
        for (const auto& at : {std::pair<u32, u32>{2, 2}, {45, 10}, {20, 35}, {62, 46}, {7, 5}})
            EXPECT_EQ(image->getPixel(at.first, at.second).color & 0xffffffu, 0u) << at.first << ", " << at.second;
        image->releaseReference();
    }
    setOpenGLDriverCreator(before);
}

} // namespace
