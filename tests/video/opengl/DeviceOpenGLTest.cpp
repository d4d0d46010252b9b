// The device's driver factory makes driver type 5 once the program has
// registered the OpenGL driver, and draws into the device's window.

#include "video/opengl/OpenGLDriverRegistration.h"

#include "GLTestSupport.h"
#include "foundation/device/OstriluxDevice.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "video/IImage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ulx::video {
namespace {

TEST(DeviceOpenGL, FactoryMakesTheOpenGLDriverOnTheDeviceWindow)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    // The creator is process-wide. The previous one is kept and put back on both the skip and the
    // normal way out, so other tests see the factory as it was.
    const OpenGLDriverCreator before = registerOpenGLDriver();
    // Width and height differ, so a swap of the two would show in the captured size.
    OstriluxDevice* device =
        createWin32Device(EDT_OPENGL, core::size2du(40, 30), 32, false, true, false, nullptr);
    if (!device) {
        setOpenGLDriverCreator(before);
        GTEST_SKIP() << "no OpenGL device here";
    }
    IVideoDriver* driver = device->videoDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->driverType(), EDT_OPENGL);
    EXPECT_NE(driver->platformHandles().Window, nullptr);
    EXPECT_TRUE(driver->supportsFeature(6));

    driver->beginFrame(true, true, SColor(255, 70, 80, 90), nullptr, nullptr);
    driver->endFrame();
    IImage* image = driver->captureScreen();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), core::size2du(40, 30));
    // The last pixel of the bottom row shows that the clear reached the far corner. 70, 80 and 90
    // are 0x46, 0x50 and 0x5A, behind a full alpha of 0xFF.
    EXPECT_EQ(image->getPixel(39, 29).color, 0xFF46505Au);
    image->releaseReference();

    device->closeDevice();
    device->run();
    device->releaseReference();
    setOpenGLDriverCreator(before);
}

} // namespace
} // namespace ulx::video
