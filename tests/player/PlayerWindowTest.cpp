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
#include "foundation/os/ulxOs.h"
#include "platform/clock/ulxClock.h"
#include "video/CNullDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// A clock without a counter whose sleeps move time on by what they ask, at
// least 1 ms, so a loop that sleeps 0 ms between frames still gets on; each
// sleep is handed to a watcher first.
class SteppingClock final : public os::IClockSource
{
public:
    SteppingClock() : previous(os::installClockSource(this)) { os::initTimer(); }
    ~SteppingClock() override
    {
        os::installClockSource(previous);
        os::initTimer();
    }
    SteppingClock(const SteppingClock&) = delete;
    SteppingClock& operator=(const SteppingClock&) = delete;

    bool counterFrequency(s64&) override { return false; }
    bool counterValue(s64&) override { return false; }
    u64 tickCountMs() override { return tick; }
    void sleepMs(u32 ms) override
    {
        if (beforeSleep)
            beforeSleep(tick);
        tick += std::max<u32>(ms, 1);
    }

    std::function<void(u64)> beforeSleep;

private:
    u64 tick = 50000;
    os::IClockSource* previous;
};

// Frames of the real device's loop, paced through the clock's sleep: 16 ms
// apart, 8 ms with VR on. With VR the head-set draws the frame and the
// scripts' frame functions do not run.
TEST_F(PlayerWindow, FramesArePacedThroughTheClocksSleepEightMillisecondsApartWithVR)
{
    os::CHeadlessWindowSystem windows;
    os::IWindowSystem* previous = os::setWindowSystem(&windows);
    for (const bool vr : {false, true}) {
        SCOPED_TRACE(vr ? "VR" : "no VR");
        world.withVR = vr;
        executable.settings.driverType = static_cast<s8>(EDT_NULL);
        executable.write(nullptr);
        SteppingClock clock;
        CPlayer player(false, true, vr, nullptr);
        ASSERT_NE(player.device, nullptr);
        ASSERT_EQ(player.vrEnabled, vr);
        const std::string frameCall = vr ? "vr drawFrame" : "call qbxInternalCallFrameEventFunctions";
        world.trace.clear();
        // No time passes inside a frame, so a frame noted by the next sleep
        // was drawn at the time that sleep starts from.
        std::vector<u64> frameTimes;
        size_t seen = 0;
        clock.beforeSleep = [&](u64 now) {
            const size_t frames = static_cast<size_t>(std::count(world.trace.begin(), world.trace.end(), frameCall));
            for (; seen < frames; ++seen)
                frameTimes.push_back(now);
            // Five frames, or give up: a loop that never draws must end.
            if (frameTimes.size() >= 5 || now > 60000)
                player.device->closeDevice();
        };
        player.run();
        ASSERT_GE(frameTimes.size(), 5u);
        for (size_t i = 1; i < frameTimes.size(); ++i)
            EXPECT_EQ(frameTimes[i] - frameTimes[i - 1], vr ? 8u : 16u) << i;
        EXPECT_EQ(world.traced("call qbxInternalCallFrameEventFunctions"), !vr);
        clock.beforeSleep = nullptr;
    }
    os::setWindowSystem(previous);
}

} // namespace
