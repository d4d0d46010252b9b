// A Tessel driver frame shown in a real X window: the child runs under
// xvfb-run with SDL's x11 driver, presents a frame through the device and
// takes a screenshot of the window's client area, which must match the back
// buffer.

#include "platform/window/CSdlWindowSystem.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "support/RecordingEventReceiver.h"
#include "video/CImage.h"
#include "video/SMaterial.h"
#include "video/software/CTesselVideoDriver.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace ulx {
namespace {

// A file that cannot be opened gives an empty vector, which the caller's size check catches.
std::vector<u8> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The child half of the pair. The environment variable, set by the parent test below, both enables
// it and gives the path prefix for the screenshot files; in an ordinary run it is absent and the
// test skips.
TEST(DeviceSdlTessel, XvfbChildShowsATesselFrame)
{
    const char* out = std::getenv("ULX_XVFB_TESSEL_SHOT");
    if (!out)
        GTEST_SKIP() << "runs only as the child of XvfbWindowShowsATesselFrame";
    std::unique_ptr<os::CSdlWindowSystem> sdl(os::CSdlWindowSystem::create());
    ASSERT_NE(sdl, nullptr);
    // Another SDL video driver would put nothing on the X root window that the screenshot is taken
    // from.
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    os::IWindowSystem* previous = os::setWindowSystem(sdl.get());

    RecordingEventReceiver receiver;
    SDeviceCreationRecord record;
    record.driverType = EDT_TESSEL;
    record.windowWidth = 320;
    record.windowHeight = 240;
    record.eventReceiver = &receiver;
    auto* device = static_cast<CUlxDeviceWin32*>(createWin32DeviceFromParameters(record));
    ASSERT_NE(device, nullptr);
    auto* driver = static_cast<video::CTesselVideoDriver*>(device->videoDriver());
    ASSERT_EQ(driver->driverType(), EDT_TESSEL);
    // Let the server map the window before drawing into it.
    for (int i = 0; i < 50; ++i) {
        // Fifty rounds of 10 ms give the server at least half a second, while run() keeps handling
        // the window's messages.
        device->run();
        SDL_Delay(10);
    }

    video::SMaterial m;
    m.Lighting = false;
    m.BackfaceCulling = false;
    const video::S3DVertex v[3] = {video::S3DVertex(-0.9f, -0.8f, 0.5f, 0, 0, -1, 0xffff2020, 0, 0),
                                   video::S3DVertex(0.0f, 0.9f, 0.5f, 0, 0, -1, 0xff20ff20, 0, 0),
                                   video::S3DVertex(0.9f, -0.8f, 0.5f, 0, 0, -1, 0xff2020ff, 0, 0)};
    const u16 idx[3] = {0, 1, 2};
    ASSERT_TRUE(driver->beginFrame(true, true, video::SColor(0xff304050), nullptr, nullptr));
    driver->setCurrentMaterial(m);
    driver->drawTriangles(v, 3, idx, 1);
    driver->drawRect(video::SColor(0xffffe000), core::recti(10, 10, 90, 40), nullptr);
    // No single pixel of the line is checked; it adds a slanted edge across the full width for the
    // whole-image comparison.
    driver->drawLine2D(core::position2di(0, 230), core::position2di(319, 200), video::SColor(0xffffffff));
    ASSERT_TRUE(driver->endFrame());
    device->run();

    // The screenshot is cropped from the root window, so the client area's corner is needed in
    // screen coordinates.
    core::position2di origin(0, 0);
    ASSERT_TRUE(sdl->clientToScreen(device->windowHandle(), origin));
    const std::string png = std::string(out) + ".png";
    const std::string rgb = std::string(out) + ".rgb";
    // The first command grabs the 320x240 client area as a PNG, with +repage dropping the crop
    // offset. The second turns it into headerless RGB, one byte per channel. Joined by &&, a
    // failure of either gives a non-zero status.
    const std::string shoot = "import -window root -crop 320x240+" + std::to_string(origin.X) + "+" +
                              std::to_string(origin.Y) + " +repage png:" + png + " && convert " + png +
                              " -depth 8 rgb:" + rgb;
    ASSERT_EQ(std::system(shoot.c_str()), 0);
    const std::vector<u8> pixels = readFile(rgb);
    ASSERT_EQ(pixels.size(), 320u * 240u * 3u);
    const u32* back = static_cast<const u32*>(driver->backBufferImage()->lock());
    u32 off = 0;
    for (u32 i = 0; i < 320 * 240; ++i) {
        const u8* p = &pixels[i * 3];
        // Packs three bytes in the back buffer's channel order: ff, e0, 00 becomes 0xffe000.
        const u32 seen = (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
        off += seen != (back[i] & 0xffffff);
    }
    EXPECT_EQ(off, 0u);
    // Pixel (20, 20) lies in the yellow rectangle. Without this check, two equally blank images
    // would pass.
    EXPECT_EQ(back[20 * 320 + 20] & 0xffffff, 0xffe000u);

    // The device is released before the old window system returns, and sdl is destroyed only at
    // the end of the scope, after both.
    device->closeDevice();
    device->run();
    device->releaseReference();
    os::setWindowSystem(previous);
}

// The parent half: it starts this same test program again under a virtual X server, with the
// filter set to the child test, and judges it by exit status and log. It skips when a tool is
// lacking.
TEST(DeviceSdlTessel, XvfbWindowShowsATesselFrame)
{
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    if (std::system("command -v import > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's import is not installed (scripts/setup installs it)";
    const std::string self = ::testing::internal::GetArgvs()[0];
    const std::string shot = std::string(ULX_BINARY_DIR) + "/xvfb-tessel";
    // Removes the picture of an earlier run, so that one found afterwards belongs to this run.
    std::remove((shot + ".png").c_str());
    // The -a option lets xvfb-run pick a free display number. The 24-bit screen keeps eight bits
    // per channel, which the child's exact colour comparison needs.
    const std::string command = "ULX_XVFB_TESSEL_SHOT=" + shot +
                                " SDL_VIDEODRIVER=x11 xvfb-run -a -s '-screen 0 1024x768x24' " + self +
                                " --gtest_filter=DeviceSdlTessel.XvfbChildShowsATesselFrame > " + shot +
                                ".log 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream log(shot + ".log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << text;
    // Exit status 0 is not enough, since a skipped child also returns it. The log must say that
    // one test really passed.
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

} // namespace
} // namespace ulx
