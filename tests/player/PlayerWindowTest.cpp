// The main loop on the real device: its window counts as active from its
// creation, on the headless window system and under SDL's offscreen driver
// (which never sends the focus events that could change that), and the null
// driver's device, which has no window, counts as active too. Otherwise the
// loop would only sleep.

#include "tests/player/PlayerTestSupport.h"

#include "platform/window/CHeadlessWindowSystem.h"
#include "platform/window/CSdlWindowSystem.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "scene/device/DriverCreatorHooks.h"
#include "video/CNullDriver.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ulx;
using namespace ulx::test::playerkit;

namespace {

video::IVideoDriver* standInSoftwareDriver(const core::size2du& size, bool, io::IFileSystem* fileSystem,
                                           video::IImagePresenter*)
{
    return video::makeNullDriver(fileSystem, size);
}

class PlayerWindow : public ::testing::Test
{
protected:
    PlayerWindow() : executable(::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        // The window system's own device, with a driver that needs no
        // hardware for the windowed case.
        setPlayerDeviceCreator(nullptr);
        previousSoftware = setSoftwareDriverCreator(&standInSoftwareDriver);
        TestDocument document;
        document.scenes.push_back({"only"});
        executable.settings.fullscreen = 0;
        executable.write(&document);
    }
    ~PlayerWindow() override { setSoftwareDriverCreator(previousSoftware); }

    // Runs the loop until two frames were drawn.
    void drawsFrames(EDriverType driver)
    {
        SCOPED_TRACE(driver);
        executable.settings.driverType = static_cast<s8>(driver);
        executable.write(nullptr);
        CPlayer player(false, true, false, nullptr);
        ASSERT_NE(player.device, nullptr);
        auto* device = dynamic_cast<CUlxDeviceWin32*>(player.device);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->windowHandle() != nullptr, driver != EDT_NULL);
        // Checked first: an inactive window would keep the loop sleeping.
        ASSERT_TRUE(player.device->isWindowActive());
        s32 frames = 0;
        world.script->OnCall = [&](const char* name) {
            if (std::string(name) == "qbxInternalCallFrameEventFunctions" && ++frames == 2)
                player.device->closeDevice();
        };
        player.run();
        EXPECT_EQ(frames, 2);
    }

    PlayerWorld world;
    PlayerExecutable executable;
    SoftwareDriverCreator previousSoftware = nullptr;
};

TEST_F(PlayerWindow, IsActiveOnTheHeadlessWindowSystem)
{
    os::CHeadlessWindowSystem windows;
    os::IWindowSystem* previous = os::setWindowSystem(&windows);
    drawsFrames(EDT_NULL);
    drawsFrames(EDT_SOFTWARE);
    os::setWindowSystem(previous);
}

TEST_F(PlayerWindow, IsActiveUnderSdlsOffscreenDriver)
{
    if (!dynamic_cast<os::CSdlWindowSystem*>(&os::windowSystem()))
        GTEST_SKIP() << "SDL's video could not start here (SDL_VIDEODRIVER=offscreen is needed)";
    drawsFrames(EDT_NULL);
    drawsFrames(EDT_SOFTWARE);
}

} // namespace
