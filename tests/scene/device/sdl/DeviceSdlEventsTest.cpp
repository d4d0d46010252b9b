// SDL input events, pushed into SDL's queue on the offscreen display, come
// out of the device as engine events.

#include "platform/window/CSdlWindowSystem.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "scene/device/DriverCreatorHooks.h"
#include "support/RecordingEventReceiver.h"
#include "video/CNullDriver.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// Mesa, EGL and dbus keep allocations past the leak check of this binary.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace ulx {
namespace {

// These tests only look at events, so a null driver of the requested size is enough.
video::IVideoDriver* standInSoftwareDriver(const core::size2du& size, bool, io::IFileSystem* fileSystem,
                                           video::IImagePresenter*)
{
    return video::makeNullDriver(fileSystem, size);
}

// Owns an SDL window system and a 320x200 device on it. Tests push raw SDL events for that window,
// call run() on the device and read what the receiver recorded.
class DeviceSdlEventsTest : public ::testing::Test
{
protected:
    // GoogleTest calls TearDown even after a skip or a failure here, so each step leaves members
    // that TearDown can test: sdl stays null until the window system exists, and device stays null
    // until creation succeeds.
    void SetUp() override
    {
        if (!std::getenv("SDL_VIDEODRIVER"))
            GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
        sdl.reset(os::CSdlWindowSystem::create());
        if (!sdl)
            GTEST_SKIP() << "SDL video does not start";
        previous = os::setWindowSystem(sdl.get());
        previousSoftware = setSoftwareDriverCreator(&standInSoftwareDriver);
        SDeviceCreationRecord record;
        record.driverType = EDT_SOFTWARE;
        record.windowWidth = 320;
        record.windowHeight = 200;
        record.eventReceiver = &receiver;
        device = static_cast<CUlxDeviceWin32*>(createWin32DeviceFromParameters(record));
        ASSERT_NE(device, nullptr);
        // Pushed events must name their window by SDL's id. SDL returns 0 when there is no such
        // window.
        windowId = SDL_GetWindowID(static_cast<SDL_Window*>(sdl->sdlWindow(device->windowHandle())));
        ASSERT_NE(windowId, 0u);
        // Runs once and clears the record, so that events from opening the window do not shift the
        // indexes the tests rely on.
        device->run();
        receiver.events.clear();
    }

    // The device goes first, while its window system is still installed. The global hooks are
    // restored next, before the sdl member is destroyed, so no pointer to a dead window system
    // stays behind. Without sdl the hooks were never replaced, and nothing is restored.
    void TearDown() override
    {
        if (device) {
            device->closeDevice();
            device->run();
            device->releaseReference();
        }
        if (sdl) {
            setSoftwareDriverCreator(previousSoftware);
            os::setWindowSystem(previous);
        }
    }

    // The modifiers are given by the caller because SDL_PushEvent only queues the event and does
    // not update SDL's own keyboard state. It returns 1 when the event was queued, 0 when a filter
    // dropped it and a negative value on error.
    void pushKey(SDL_Scancode code, bool down, Uint16 mod)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = windowId;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    // The receiver also records log messages as events; leaving them out keeps the indexes tied to
    // the pushed input.
    std::vector<SEngineEvent> input() const
    {
        std::vector<SEngineEvent> out;
        for (const SEngineEvent& e : receiver.events) {
            if (e.kind != EEK_LOG_TEXT)
                out.push_back(e);
        }
        return out;
    }

    std::unique_ptr<os::CSdlWindowSystem> sdl;
    os::IWindowSystem* previous = nullptr;
    SoftwareDriverCreator previousSoftware = nullptr;
    RecordingEventReceiver receiver;
    CUlxDeviceWin32* device = nullptr;
    Uint32 windowId = 0;
};

// Ten key events go in and eight come out, since the last two are system keys. In order they are
// shift down, A down, A up, shift up, control down, C down, control up and escape down; C is never
// released.
TEST_F(DeviceSdlEventsTest, KeysWithShiftAndControlBecomeKeyEvents)
{
    pushKey(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    pushKey(SDL_SCANCODE_A, true, KMOD_LSHIFT);
    pushKey(SDL_SCANCODE_A, false, KMOD_LSHIFT);
    pushKey(SDL_SCANCODE_LSHIFT, false, KMOD_NONE);
    pushKey(SDL_SCANCODE_RCTRL, true, KMOD_RCTRL);
    pushKey(SDL_SCANCODE_C, true, KMOD_RCTRL);
    pushKey(SDL_SCANCODE_RCTRL, false, KMOD_NONE);
    pushKey(SDL_SCANCODE_ESCAPE, true, KMOD_NONE);
    pushKey(SDL_SCANCODE_LALT, true, KMOD_LALT); // system keys give no event
    pushKey(SDL_SCANCODE_F4, true, KMOD_LALT);
    ASSERT_TRUE(device->run());

    const auto events = input();
    ASSERT_EQ(events.size(), 8u);
    // 0x10 is the Windows virtual-key code for shift, without telling left from right.
    EXPECT_EQ(events[0].key.keyCode, 0x10);
    EXPECT_TRUE(events[0].key.shift);
    EXPECT_EQ(events[1].key.keyCode, 'A');
    EXPECT_EQ(events[1].key.character, u'A');
    EXPECT_TRUE(events[1].key.pressed);
    EXPECT_TRUE(events[1].key.shift);
    EXPECT_FALSE(events[2].key.pressed);
    // This is the release of shift itself, pushed with KMOD_NONE, so shift already counts as up.
    EXPECT_FALSE(events[3].key.shift);
    EXPECT_EQ(events[5].key.keyCode, 'C');
    // Control with a letter gives the control character: 'C' is 0x43, and its low five bits are 3.
    EXPECT_EQ(events[5].key.character, 3);
    EXPECT_TRUE(events[5].key.control);
    EXPECT_EQ(events[7].key.keyCode, 27);
    EXPECT_EQ(events[7].key.character, 27);
    for (const SEngineEvent& e : events)
        EXPECT_EQ(e.kind, EEK_KEY);
}

TEST_F(DeviceSdlEventsTest, MouseButtonsMotionAndWheelBecomeMouseEvents)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId;
    e.motion.x = 30;
    e.motion.y = 40;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so it is zeroed before another member is filled; otherwise bytes of
    // the motion event would show through.
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 31;
    e.button.y = 41;
    SDL_PushEvent(&e);
    // Only the type changes, so the release carries the same button and position as the press.
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId;
    // No pointer position is set in the wheel event, so the one checked below has to come from the
    // earlier events.
    e.wheel.y = -1; // towards the user
    SDL_PushEvent(&e);
    ASSERT_TRUE(device->run());

    const auto events = input();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].mouse.mouseKind, EMK_MOVED);
    EXPECT_EQ(events[0].mouse.x, 30);
    EXPECT_EQ(events[0].mouse.y, 40);
    EXPECT_EQ(events[1].mouse.mouseKind, EMK_RIGHT_PRESSED);
    EXPECT_EQ(events[1].mouse.x, 31);
    EXPECT_EQ(events[2].mouse.mouseKind, EMK_RIGHT_RELEASED);
    EXPECT_EQ(events[3].mouse.mouseKind, EMK_WHEEL);
    EXPECT_FLOAT_EQ(events[3].mouse.wheel, -1.0f);
    // The wheel is placed where the mouse was last seen in the window.
    EXPECT_EQ(events[3].mouse.x, 31);
    EXPECT_EQ(events[3].mouse.y, 41);
}

// The close request takes effect within the same run() call, which returns false. TearDown then
// closes and runs the device once more, so both calls also have to work on a device that has
// already ended.
TEST_F(DeviceSdlEventsTest, ClosingTheSdlWindowEndsTheLoop)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    EXPECT_FALSE(device->run());
}

} // namespace
} // namespace ulx
