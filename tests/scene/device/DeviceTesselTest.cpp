// Driver type 2 through the device: the Tessel driver on the headless window
// system, its frames presented into the window.

#include "DeviceTestSupport.h"

#include "scene/ISceneManager.h"
#include "video/CImage.h"
#include "video/SMaterial.h"
#include "video/software/CTesselVideoDriver.h"

#include <string>

namespace ulx::testing {
namespace {

// Stands for a driver that cannot be made: with this creator installed, makeDevice returns null.
video::IVideoDriver* noTessel(const core::size2du&, bool, io::IFileSystem*, video::IImagePresenter*)
{
    return nullptr;
}

class DeviceTesselTest : public HeadlessDeviceTest
{
protected:
    // The base class releases the device first, so the creator hook changes only after the driver
    // is gone. A null restoreTessel leaves the hook alone, as in the tests that never replace it.
    void TearDown() override
    {
        HeadlessDeviceTest::TearDown();
        if (restoreTessel)
            setTesselDriverCreator(restoreTessel);
    }

    video::CTesselVideoDriver* tessel() const { return static_cast<video::CTesselVideoDriver*>(device->videoDriver()); }

    // Back buffer and window frame agree in RGB (the back buffer's alpha is
    // whatever the shaders wrote).
    void expectFrameShowsBackBuffer(s32 scale)
    {
        const std::vector<u32> frame = windows->frame(window());
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_EQ(frame.size(), 640u * 480u);
        const u32* back = static_cast<const u32*>(tessel()->backBufferImage()->lock());
        u32 off = 0;
        // Each window pixel is compared with the back buffer pixel at its coordinates divided by
        // scale. With scale 2, window pixel (250, 250) is held against back buffer pixel (125,
        // 125). Mismatches are counted, so a wrong frame gives one failure instead of up to
        // 307200.
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x)
                off += (frame[y * 640 + x] & 0xffffff) != (back[(y / scale) * 640 + x / scale] & 0xffffff);
        EXPECT_EQ(off, 0u);
    }

    SoftwareDriverCreator restoreTessel = nullptr;
};

TEST_F(DeviceTesselTest, DriverTypeTwoRunsFramesIntoTheWindow)
{
    ASSERT_NE(makeDevice(EDT_TESSEL), nullptr);
    video::IVideoDriver* driver = device->videoDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->driverType(), EDT_TESSEL);
    EXPECT_EQ(std::u16string(driver->driverName()), u"tessels video 0.39b");
    EXPECT_EQ(driver->screenSize(), core::size2du(640, 480));
    ASSERT_NE(device->sceneManager(), nullptr);

    video::SMaterial m;
    m.Lighting = false;
    m.BackfaceCulling = false;
    // With a step of 1 the three frames clear to 0x203040, 0x203041 and 0x203042. Finding 0x203042
    // below therefore proves that the window shows the last frame and not an earlier one.
    ASSERT_NO_FATAL_FAILURE(runTriangleFrames(m, 0xff203040, 1));
    expectFrameShowsBackBuffer(1);
    const std::vector<u32> frame = windows->frame(window());
    // Pixel (20, 20) lies in the yellow rectangle, (600, 5) in the bare background and (320, 240)
    // inside the triangle.
    EXPECT_EQ(frame[20 * 640 + 20] & 0xffffff, 0xffff00u);
    EXPECT_EQ(frame[5 * 640 + 600] & 0xffffff, 0x203042u);
    EXPECT_NE(frame[240 * 640 + 320] & 0xffffff, 0x203042u);
}

TEST_F(DeviceTesselTest, PresenterGetsTheSourceRectangleFromBeginFrame)
{
    ASSERT_NE(makeDevice(EDT_TESSEL), nullptr);
    video::IVideoDriver* driver = device->videoDriver();
    const core::recti source(0, 0, 320, 240);
    ASSERT_TRUE(driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, &source));
    driver->drawRect(video::SColor(0xffff8000), core::recti(100, 100, 200, 150), nullptr);
    // This rectangle lies wholly outside the 320x240 source, so no green pixel may reach the
    // window.
    driver->drawRect(video::SColor(0xff00ff00), core::recti(400, 300, 500, 400), nullptr);
    ASSERT_TRUE(driver->endFrame());
    // The upper-left quarter, stretched over the whole client area.
    expectFrameShowsBackBuffer(2);
    const std::vector<u32> frame = windows->frame(window());
    EXPECT_EQ(frame[250 * 640 + 250] & 0xffffff, 0xff8000u);
    for (u32 p : frame)
        ASSERT_NE(p & 0xffffff, 0x00ff00u);
}

TEST_F(DeviceTesselTest, AnInstalledCreatorStaysAndANullDriverIsNotLogged)
{
    // The previous creator is kept in the fixture, so TearDown puts it back even when an assertion
    // ends the test early.
    restoreTessel = setTesselDriverCreator(&standInSoftwareDriver);
    ASSERT_NE(makeDevice(EDT_TESSEL), nullptr);
    EXPECT_EQ(device->videoDriver()->driverType(), EDT_NULL);
    // makeDevice overwrites the pointer without releasing the old device, so the release has to
    // come first.
    device->releaseReference();
    device = nullptr;

    setTesselDriverCreator(&noTessel);
    // Drops the messages of the first device, so the loop below sees only those of the failed
    // creation.
    receiver.logs.clear();
    EXPECT_EQ(makeDevice(EDT_TESSEL), nullptr);
    for (const auto& log : receiver.logs)
        EXPECT_NE(log.level, ELL_ERROR) << log.text;
}

} // namespace
} // namespace ulx::testing
