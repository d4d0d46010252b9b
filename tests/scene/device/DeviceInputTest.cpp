// Window messages, injected on the headless window system, as engine events.

#include "DeviceTestSupport.h"

namespace ulx::testing {
namespace {

using namespace ulx::os;

// Gives each test a device with a live window and an empty event queue. A failed assertion in
// SetUp makes the framework skip the test body, so the tests can use the device and window without
// checking them again.
class DeviceInputTest : public HeadlessDeviceTest
{
protected:
    void SetUp() override
    {
        HeadlessDeviceTest::SetUp();
        ASSERT_NE(makeDevice(), nullptr);
        ASSERT_NE(window(), nullptr);
        // Drains what creating the device left in the queue, so that the event counts in the tests
        // cover only what they inject.
        pump();
    }
};

// One key stroke made while other keys are held, with the character and modifier flags expected on
// its press event.
struct KeyCase
{
    const char* name;
    std::vector<u32> held; // pressed before, in order
    u32 key;
    // Zero stands for a key that yields no character.
    wchar character;
    bool shift;
    bool control;
};

TEST_F(DeviceInputTest, KeysBecomeKeyEventsWithTheirCharacterAndModifiers)
{
    // With Control held, a letter gives its place in the alphabet whether or not Shift is down:
    // 'C' is 67 - 64 = 3 and 'Z' is 90 - 64 = 26. The opening bracket follows on with 91 - 64 =
    // 27, the same value as the escape key.
    const KeyCase cases[] = {
        {"letter", {}, 'A', u'a', false, false},
        {"shifted letter", {EVK_SHIFT}, 'A', u'A', true, false},
        {"control letter gives its control character", {EVK_CONTROL}, 'C', 3, false, true},
        {"control and shift", {EVK_CONTROL, EVK_SHIFT}, 'Z', 26, true, true},
        {"control bracket is escape", {EVK_CONTROL}, EVK_OEM_4, 27, false, true},
        {"shifted digit", {EVK_SHIFT}, '1', u'!', true, false},
        {"escape", {}, EVK_ESCAPE, 27, false, false},
        {"return", {}, EVK_RETURN, 13, false, false},
        {"space", {}, EVK_SPACE, u' ', false, false},
        {"F11 has no character", {}, EVK_F1 + 10, 0, false, false},
        {"arrow has no character", {EVK_SHIFT}, EVK_LEFT, 0, true, false},
        {"control digit has no character", {EVK_CONTROL}, '5', 0, false, true},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (u32 k : c.held)
            windows->injectKey(k, true);
        windows->injectKey(c.key, true);
        windows->injectKey(c.key, false);
        // Held keys are released in reverse order, and all of them, so no modifier stays down for
        // the next case.
        for (auto it = c.held.rbegin(); it != c.held.rend(); ++it)
            windows->injectKey(*it, false);
        const auto events = pump();
        // Every held key gives a press and a release around the two events of the key itself. With
        // Control and Shift held that makes 2 * 2 + 2 = 6 events, the tested key at indices 2 and
        // 3. The assertion also guards the indexing below.
        ASSERT_EQ(events.size(), 2 * c.held.size() + 2);
        const SEngineEvent& down = events[c.held.size()];
        const SEngineEvent& up = events[c.held.size() + 1];
        ASSERT_EQ(down.kind, EEK_KEY);
        EXPECT_EQ(down.key.keyCode, static_cast<s32>(c.key));
        EXPECT_TRUE(down.key.pressed);
        EXPECT_EQ(down.key.character, c.character);
        EXPECT_EQ(down.key.shift, c.shift);
        EXPECT_EQ(down.key.control, c.control);
        EXPECT_FALSE(up.key.pressed);
        EXPECT_EQ(up.key.keyCode, static_cast<s32>(c.key));
    }
}

TEST_F(DeviceInputTest, CapsLockTogglesLetterCase)
{
    windows->injectKey(EVK_CAPITAL, true);
    windows->injectKey(EVK_CAPITAL, false);
    windows->injectKey('Q', true);
    windows->injectKey(EVK_SHIFT, true);
    windows->injectKey('Q', true);
    const auto events = pump();
    // Events 0 and 1 are the Caps Lock stroke, 2 is the plain Q, 3 is Shift and 4 is the shifted
    // Q. Shift reverses the effect of Caps Lock, hence the lower-case letter.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2].key.character, u'Q');
    EXPECT_EQ(events[4].key.character, u'q');
}

TEST_F(DeviceInputTest, SystemKeysGiveNoEvent)
{
    // Alt turns keys into system keys; F10 is one on its own.
    windows->injectKey(EVK_MENU, true);
    windows->injectKey(EVK_F1 + 3, true);
    windows->injectKey(EVK_F1 + 3, false);
    windows->injectKey(EVK_MENU, false);
    windows->injectKey(EVK_F1 + 9, true);
    windows->injectKey(EVK_F1 + 9, false);
    EXPECT_TRUE(pump().empty());
    // The messages give no engine event but still reach default handling. Only the presses are
    // counted here.
    EXPECT_EQ(windows->defaultHandled(EWM_SYSKEYDOWN), 3); // Alt, F4 and F10
}

TEST_F(DeviceInputTest, MouseMessagesBecomeMouseEventsWithSignedPositions)
{
    struct Case
    {
        u32 message;
        s32 x, y;
        EMouseEventKind kind;
    };
    // Negative coordinates check that positions are read as signed; taken as unsigned 16-bit
    // values, -5 would turn into 65531.
    const Case cases[] = {
        {EWM_MOUSEMOVE, 10, 20, EMK_MOVED},        {EWM_MOUSEMOVE, -5, -7, EMK_MOVED},
        {EWM_LBUTTONDOWN, 1, 2, EMK_LEFT_PRESSED}, {EWM_LBUTTONUP, 3, 4, EMK_LEFT_RELEASED},
        {EWM_RBUTTONDOWN, 5, 6, EMK_RIGHT_PRESSED}, {EWM_RBUTTONUP, -1, 700, EMK_RIGHT_RELEASED},
        {EWM_MBUTTONDOWN, 7, 8, EMK_MIDDLE_PRESSED}, {EWM_MBUTTONUP, 9, 10, EMK_MIDDLE_RELEASED},
    };
    for (const Case& c : cases)
        windows->injectMouse(window(), c.message, c.x, c.y);
    const auto events = pump();
    // The count also shows that the two moves in a row stay two events and are not merged.
    ASSERT_EQ(events.size(), std::size(cases));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(events[i].kind, EEK_MOUSE);
        EXPECT_EQ(events[i].mouse.mouseKind, cases[i].kind);
        EXPECT_EQ(events[i].mouse.x, cases[i].x);
        EXPECT_EQ(events[i].mouse.y, cases[i].y);
    }
}

TEST_F(DeviceInputTest, WheelGivesNotchesAtTheClientPositionAndReachesDefaultHandling)
{
    // A window on a monitor left of the main one: negative screen coordinates.
    core::recti outer;
    ASSERT_TRUE(windows->windowRect(window(), outer));
    // Only the position changes. The client area starts 3 pixels right of and 22 below the outer
    // corner, so (-1500, -40) gives the origin (-1497, -18) expected below.
    windows->moveWindow(window(), core::recti(core::position2di(-1500, -40), outer.size()));
    core::position2di origin;
    ASSERT_TRUE(windows->clientToScreen(window(), origin));
    EXPECT_EQ(origin, core::position2di(-1497, -18));

    struct Case
    {
        s32 delta;
        s32 screenX, screenY;
        f32 wheel;
    };
    // A notch is a delta of 120, and fractions must survive: 60 / 120 = 0.5. Wheel messages carry
    // screen positions, unlike the other mouse messages, so the first case must arrive as x =
    // -1400 + 1497 = 97 and y = 100 + 18 = 118.
    const Case cases[] = {
        {-120, -1400, 100, -1.0f}, // one notch towards the user
        {240, -1497, -18, 2.0f},
        {60, -1, -1, 0.5f},
    };
    for (const Case& c : cases)
        windows->injectWheel(window(), c.delta, c.screenX, c.screenY);
    const auto events = pump();
    ASSERT_EQ(events.size(), std::size(cases));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].mouse.mouseKind, EMK_WHEEL);
        EXPECT_FLOAT_EQ(events[i].mouse.wheel, cases[i].wheel);
        EXPECT_EQ(events[i].mouse.x, cases[i].screenX - origin.X);
        EXPECT_EQ(events[i].mouse.y, cases[i].screenY - origin.Y);
    }
    EXPECT_EQ(windows->defaultHandled(EWM_MOUSEWHEEL), 3);
}

TEST_F(DeviceInputTest, CaptureIsHeldUntilTheLastButtonIsReleased)
{
    windows->injectMouse(window(), EWM_LBUTTONDOWN, 1, 1);
    windows->injectMouse(window(), EWM_RBUTTONDOWN, 1, 1);
    windows->injectMouse(window(), EWM_LBUTTONUP, 1, 1);
    pump();
    // Two presses and one release leave a count of 1, so the capture stays with the window until
    // the right button is up as well.
    EXPECT_EQ(CUlxDeviceWin32::mouseCaptureCount(), 1);
    EXPECT_EQ(windows->capture(), window());

    windows->injectMouse(window(), EWM_RBUTTONUP, 1, 1);
    pump();
    EXPECT_EQ(CUlxDeviceWin32::mouseCaptureCount(), 0);
    EXPECT_EQ(windows->capture(), nullptr);

    // A stray release never drives the counter below zero.
    windows->injectMouse(window(), EWM_MBUTTONUP, 1, 1);
    pump();
    EXPECT_EQ(CUlxDeviceWin32::mouseCaptureCount(), 0);
}

TEST_F(DeviceInputTest, AMessageWhileAnotherWindowHoldsTheCaptureResetsTheCounter)
{
    windows->injectMouse(window(), EWM_LBUTTONDOWN, 1, 1);
    windows->injectMouse(window(), EWM_MBUTTONDOWN, 1, 1);
    pump();
    ASSERT_EQ(CUlxDeviceWin32::mouseCaptureCount(), 2);
    // The window gets no button releases for a capture it has lost, so a plain move must be enough
    // to bring the count from 2 to 0.
    windows->giveCaptureElsewhere();
    windows->injectMouse(window(), EWM_MOUSEMOVE, 1, 1);
    pump();
    EXPECT_EQ(CUlxDeviceWin32::mouseCaptureCount(), 0);
}

TEST_F(DeviceInputTest, ScreenSaverAndMonitorPowerCommandsAreSwallowed)
{
    // Windows uses the low four bits of a system command itself, so they have to be masked off
    // before comparing: 0xF143 & 0xFFF0 is 0xF140, and 0xF17F & 0xFFF0 is 0xF170.
    for (u64 command : {0xF140u, 0xF143u, 0xF170u, 0xF17Fu})
        windows->postMessage(window(), EWM_SYSCOMMAND, command, 0);
    pump();
    EXPECT_EQ(windows->defaultHandled(EWM_SYSCOMMAND), 0);

    // A command outside the swallowed pair must still go through, as default handling is what
    // minimises the window.
    windows->postMessage(window(), EWM_SYSCOMMAND, ESC_MINIMIZE, 0);
    pump();
    EXPECT_EQ(windows->defaultHandled(EWM_SYSCOMMAND), 1);
    EXPECT_TRUE(device->isWindowMinimized());
}

TEST_F(DeviceInputTest, OnlyAMinimisedWindowCountsAsMinimised)
{
    const std::pair<EShowState, bool> cases[] = {
        {ESS_NORMAL, false}, {ESS_MINIMIZED, true}, {ESS_MAXIMIZED, false}, {ESS_SHOWMINNOACTIVE, true}};
    for (const auto& [state, minimised] : cases) {
        SCOPED_TRACE(state);
        windows->showWindow(window(), state);
        // No pump runs between the change and the question, so the answer cannot depend on a
        // queued message.
        EXPECT_EQ(device->isWindowMinimized(), minimised);
    }
}

TEST_F(DeviceInputTest, UserMessagesCarryBothParameters)
{
    // The negative second value checks that its sign survives the trip through the message
    // parameters.
    windows->postMessage(window(), EWM_USER, 7, -3);
    windows->postMessage(window(), EWM_USER + 1, 8, 9); // not the first user message: no event
    const auto events = pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EEK_USER);
    EXPECT_EQ(events[0].user.param1, 7);
    EXPECT_EQ(events[0].user.param2, -3);
}

TEST_F(DeviceInputTest, ResizesBelowTwoPixelsAreIgnoredAndTheNextIsApplied)
{
    const u32 style = windows->windowStyle(window());
    // Moving a window takes its outer rectangle, so the wanted client size is first enlarged by
    // the frame that belongs to the style. The upper left corner stays where it is.
    auto resizeClient = [&](s32 w, s32 h) {
        core::recti outer;
        windows->windowRect(window(), outer);
        const core::recti frame = windows->adjustWindowRect(core::recti(0, 0, w, h), style);
        windows->moveWindow(window(), core::recti(outer.UpperLeftCorner, frame.size()));
    };
    // One side below two pixels is enough to refuse the size, even with a height of 300. The
    // driver then keeps its old screen size and the loop goes on.
    resizeClient(1, 300);
    EXPECT_TRUE(device->run());
    EXPECT_TRUE(logged("Ignoring resize operation to (1 300)"));
    EXPECT_EQ(device->videoDriver()->screenSize(), core::size2du(640, 480));

    resizeClient(500, 400);
    device->run();
    EXPECT_TRUE(logged("Resizing window (500 400)"));
    EXPECT_EQ(device->videoDriver()->screenSize(), core::size2du(500, 400));

    // The flag was cleared: a run without a new size logs nothing more.
    const size_t logs = receiver.logs.size();
    device->run();
    EXPECT_EQ(receiver.logs.size(), logs);
}

TEST_F(DeviceInputTest, ClosingTheWindowEndsTheLoop)
{
    windows->postMessage(window(), EWM_SYSCOMMAND, ESC_CLOSE, 0);
    // A single run must carry the close command all the way through: the window is destroyed and
    // the loop told to end.
    EXPECT_FALSE(device->run());
    EXPECT_FALSE(windows->isWindow(window()));
}

TEST_F(DeviceInputTest, CloseDeviceEndsTheNextRun)
{
    // Shows that the loop is alive first, so the later false can be put down to closeDevice.
    EXPECT_TRUE(device->run());
    device->closeDevice();
    EXPECT_FALSE(device->run());
}

TEST_F(DeviceInputTest, HiddenCursorIsTakenAwayThroughTheSetCursorMessage)
{
    device->cursorControl()->setVisible(false);
    // The cursor changes only when the window handles its messages, so each call needs a pump
    // before the check.
    pump();
    EXPECT_FALSE(windows->isCursorShown());
    device->cursorControl()->setVisible(true);
    pump();
    EXPECT_TRUE(windows->isCursorShown());
}

} // namespace
} // namespace ulx::testing
