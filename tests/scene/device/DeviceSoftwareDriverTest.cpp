// Driver type 1 through the device: the simple software driver on the
// headless window system, its 16-bit frames presented into the window.

#include "DeviceTestSupport.h"

#include "scene/ISceneManager.h"
#include "video/SMaterial.h"
#include "video/software/CSoftwareDriver.h"

#include <string>

namespace ulx::testing {
namespace {

class DeviceSoftwareDriverTest : public HeadlessDeviceTest
{
protected:
    // The fixture's stand-in gives way to the real driver.
    void useRealDriver() { setSoftwareDriverCreator(&video::makeSoftwareDriver); }
};

TEST_F(DeviceSoftwareDriverTest, DriverTypeOneRunsFramesIntoTheWindow)
{
    useRealDriver();
    ASSERT_NE(makeDevice(EDT_SOFTWARE), nullptr);
    video::IVideoDriver* driver = device->videoDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->driverType(), EDT_SOFTWARE);
    EXPECT_EQ(std::u16string(driver->driverName()), u"Ostrilux Software Device 1.0");
    EXPECT_EQ(driver->screenSize(), core::size2du(640, 480));
    ASSERT_NE(device->sceneManager(), nullptr);

    video::SMaterial m;
    m.BackfaceCulling = false;
    ASSERT_NO_FATAL_FAILURE(runTriangleFrames(m, 0xff204080, 0));
    // The window shows the back buffer, pixel for pixel.
    const std::vector<u32> frame = windows->frame(window());
    ASSERT_EQ(frame.size(), 640u * 480u);
    video::IImage* back = static_cast<video::CSoftwareDriver*>(driver)->backBuffer();
    u32 off = 0;
    for (u32 y = 0; y < 480; ++y)
        for (u32 x = 0; x < 640; ++x)
            off += (frame[y * 640 + x] & 0xf8f8f8) != (back->getPixel(x, y).color & 0xf8f8f8);
    EXPECT_EQ(off, 0u);
    EXPECT_EQ(frame[20 * 640 + 20] & 0xf8f8f8, 0xf8f800u);
    EXPECT_EQ(frame[5 * 640 + 600] & 0xf8f8f8, 0x204080u);
    EXPECT_NE(frame[240 * 640 + 320] & 0xf8f8f8, 0x204080u) << "the triangle";
}

TEST_F(DeviceSoftwareDriverTest, AnInstalledCreatorStaysAndAnEmptyHookGetsTheDriver)
{
    // The fixture's stand-in (a null driver) is kept.
    ASSERT_NE(makeDevice(EDT_SOFTWARE), nullptr);
    EXPECT_EQ(device->videoDriver()->driverType(), EDT_NULL);
    device->releaseReference();
    device = nullptr;

    setSoftwareDriverCreator(nullptr);
    ASSERT_NE(makeDevice(EDT_SOFTWARE), nullptr);
    EXPECT_EQ(device->videoDriver()->driverType(), EDT_SOFTWARE);
}

} // namespace
} // namespace ulx::testing
