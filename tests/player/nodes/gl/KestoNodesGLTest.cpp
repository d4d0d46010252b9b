// The program-node document on the OpenGL driver under SDL's offscreen
// display: the first frame shows the mesh where its quads project and the
// scene's background elsewhere.

#include "tests/player/nodes/KestoNodesDocument.h"

#include "foundation/device/OstriluxDevice.h"
#include "tests/player/nodes/gl/KestoGLDevice.h"
#include "player/CKestoDocument.h"
#include "player/CPlayer.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/player/KestoTestSupport.h"
#include "video/IImage.h"
#include "video/IVideoDriver.h"
#include "video/opengl/OpenGLDriverRegistration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace ulx;
using namespace ulx::test;

namespace {

// Drops the top byte so that alpha plays no part in a comparison: 0xff102030 and 0x00102030 both
// become 0x102030.
u32 rgb(u32 colour)
{
    return colour & 0x00ffffffu;
}

// The scene goes the whole way from bytes to pixels: the document is built in memory, loaded
// through a file over those bytes, entered by the player, drawn once and captured. The solid quad
// is checked over x 17 to 25 and y 20 to 27, at least two pixels inside its projected edges, so
// rounding at the border cannot fail the test.
TEST(KestoNodesGL, TheFirstFrameShowsTheMeshWhereItsQuadsProjectAndTheBackgroundElsewhere)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    const NodesDocument document = buildNodesDocument();
    // Declared outside the inner block, so it outlives the player and covers both the loading and
    // the drawing.
    ProgramNodeKindsInstalled kinds;
    OpenGLDriverCreator before = nullptr;
    OstriluxDevice* device = createKestoGLDevice(64, 48, before);
    if (!device)
        GTEST_SKIP() << "no OpenGL device here";
    {
        CPlayer player;
        player.device = device;
        player.document = new CKestoDocument(device, nullptr);
        io::IReadFile* file = fileOver(document.bytes);
        ASSERT_EQ(player.document->load(file), CKestoDocument::LOAD_OK);
        file->releaseReference();
        CKestoScene* scene = player.document->getCurrentScene();
        ASSERT_NE(scene, nullptr);
        // The scene manager drawn below is read from the player after this call, not from the
        // device.
        player.enterScene(scene);
        scene::ISceneManager* manager = player.currentSceneManager;
        ASSERT_NE(manager, nullptr);
        // The test sets no camera itself, so a camera of this type being active shows that it came
        // with the document.
        ASSERT_NE(dynamic_cast<CKestoCameraSceneNode*>(manager->activeCamera()), nullptr);

        video::IVideoDriver* driver = device->videoDriver();
        video::SColor background;
        scene->getBackgroundColour(background);
        EXPECT_EQ(background.color, NodesDocument::background);
        // The scene's own background is passed as the clear colour, which is what the pixels
        // outside the quads are compared with.
        driver->beginFrame(true, true, background, nullptr, nullptr);
        manager->drawAll(nullptr, nullptr);
        driver->endFrame();
        video::IImage* image = driver->captureScreen();
        ASSERT_NE(image, nullptr);
        // The pixel positions below were worked out for this size and mean nothing at another.
        ASSERT_EQ(image->size(), core::size2du(64, 48));

        // 72 degrees high at 30 units: the solid quad covers about x 14 to
        // 27 and y 17 to 30, the transparent one x 36 to 49.
        for (u32 y = 20; y <= 27; ++y)
            for (u32 x = 17; x <= 25; ++x)
                EXPECT_EQ(rgb(image->getPixel(x, y).color), rgb(NodesDocument::solidColour)) << x << ", " << y;
        // Besides the four corners, these points lie between the quads (32, 24), above the solid
        // one (21, 8) and below the transparent one (43, 40), so a quad that is too large or
        // misplaced is caught.
        for (const auto& at : {std::pair<u32, u32>{1, 1}, {62, 1}, {1, 46}, {62, 46}, {32, 24}, {21, 8}, {43, 40}})
            EXPECT_EQ(rgb(image->getPixel(at.first, at.second).color), rgb(NodesDocument::background))
                << at.first << ", " << at.second;
        const u32 blended = rgb(image->getPixel(43, 24).color);
        EXPECT_NE(blended, rgb(NodesDocument::background));
        // The shift by 8 picks the green byte: 0x112233 gives 0x22. Asking only for more green
        // than the background leaves the exact blend result open.
        EXPECT_GT((blended >> 8) & 0xff, (NodesDocument::background >> 8) & 0xff) << "green shows through";
        image->releaseReference();
        device->closeDevice();
        device->run();
    }
    setOpenGLDriverCreator(before);
}

} // namespace
