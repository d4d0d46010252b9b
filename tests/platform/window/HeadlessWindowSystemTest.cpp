// The headless window system: windows, their messages and the keyboard state.

#include "platform/window/CHeadlessWindowSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ulx::os {
namespace {

// One call of a window procedure, kept with its arguments so that tests can check content as well
// as order.
struct SSeen
{
    WindowHandle window;
    u32 message;
    u64 wParam;
    s64 lParam;
};

// Window procedures are plain functions without a context argument, so they reach the log and the
// window system through these two variables.
std::vector<SSeen> seen;
CHeadlessWindowSystem* current = nullptr;

// Records first and passes on afterwards. The default handling may send further messages from
// inside this call, and they then appear in the log behind the one that caused them.
s64 recordingProc(WindowHandle window, u32 message, u64 wParam, s64 lParam)
{
    seen.push_back({window, message, wParam, lParam});
    return current->defaultWindowProc(window, message, wParam, lParam);
}

class HeadlessWindowSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log outlives a single test, so it is emptied before the first window can add to it.
        seen.clear();
        current = &system;
        // Fixed metrics make the sizes below computable: a framed window loses 3 on each side, and
        // 19 more at the top for the caption.
        system.setFrameMetrics(3, 3, 4, 4, 19);
        ASSERT_TRUE(system.registerWindowClass("test", &recordingProc));
    }

    // Makes a window whose client area is 320 x 240 at (100, 50); the outer rectangle is worked
    // out from that for the style. The creation already puts one size message into seen.
    WindowHandle make(u32 style = EWS_FRAMED)
    {
        SWindowDesc desc;
        desc.style = style;
        desc.outer = system.adjustWindowRect(core::recti(100, 50, 420, 290), style);
        return system.createWindow("test", desc);
    }

    CHeadlessWindowSystem system;
};

TEST_F(HeadlessWindowSystemTest, ClassesRegisterOnce)
{
    EXPECT_FALSE(system.registerWindowClass("test", &recordingProc));
    SWindowDesc desc;
    // An unknown class gives null instead of a window without a procedure.
    EXPECT_EQ(system.createWindow("missing", desc), nullptr);
}

TEST_F(HeadlessWindowSystemTest, CreationSendsTheClientSizeAndDestructionTheDestroyMessage)
{
    const WindowHandle w = make();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, EWM_SIZE);
    // The size message packs the client width into the low word and the height into the high one.
    EXPECT_EQ(lowWord(static_cast<u64>(seen[0].lParam)), 320);
    EXPECT_EQ(highWord(static_cast<u64>(seen[0].lParam)), 240);

    core::position2di origin;
    // Converts the point in place. The client corner (0, 0) comes out at (100, 50), which shows
    // that the frame added by make was taken off again.
    ASSERT_TRUE(system.clientToScreen(w, origin));
    EXPECT_EQ(origin, core::position2di(100, 50));

    // Moving without a new size sends nothing; a new size sends it.
    core::recti outer;
    system.windowRect(w, outer);
    system.moveWindow(w, outer + core::position2di(5, 5));
    EXPECT_EQ(seen.size(), 1u);
    // An outer size of 16 x 32 leaves 16 - 2 * 3 = 10 across and 32 - 2 * 3 - 19 = 7 down.
    system.moveWindow(w, core::recti(0, 0, 16, 32));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].lParam, makeLParam(10, 7));

    // Posted, not sent: the message waits in the queue while its window is destroyed, and must not
    // be delivered to a dead handle later.
    system.postMessage(w, EWM_USER, 1, 2);
    system.destroyWindow(w);
    EXPECT_EQ(seen.back().message, EWM_DESTROY);
    EXPECT_FALSE(system.isWindow(w));
    EXPECT_EQ(system.queuedMessages(), 0u); // its waiting messages went with it
    EXPECT_FALSE(system.postMessage(w, EWM_USER, 1, 2));
}

TEST_F(HeadlessWindowSystemTest, DefaultHandlingClosesThroughTheCloseCommand)
{
    const WindowHandle w = make();
    // The low four bits of a system command do not belong to the command, so the handler has to
    // mask them before it compares.
    system.postMessage(w, EWM_SYSCOMMAND, ESC_CLOSE | 0x3, 0);
    SWindowMessage m;
    ASSERT_TRUE(system.peekMessage(m, true));
    system.dispatchMessage(m);
    EXPECT_FALSE(system.isWindow(w));
    // One dispatch runs the whole chain: the default handling turns the command into a close
    // message, and that into the destruction, each from within the one before.
    const std::vector<u32> expected = {EWM_SIZE, EWM_SYSCOMMAND, EWM_CLOSE, EWM_DESTROY};
    std::vector<u32> messages;
    for (const SSeen& s : seen)
        messages.push_back(s.message);
    EXPECT_EQ(messages, expected);
}

TEST_F(HeadlessWindowSystemTest, KeyboardStateFollowsTheMessagesAsTheyLeaveTheQueue)
{
    const WindowHandle w = make();
    // Injected keys go to the foreground window, so one has to be set first.
    system.setForegroundWindow(w);
    system.injectKey(EVK_SHIFT, true);
    system.injectKey(EVK_CAPITAL, true);
    system.injectKey(EVK_CAPITAL, false);
    u8 state[256];
    system.keyboardState(state);
    EXPECT_EQ(state[EVK_SHIFT], 0); // nothing removed yet

    SWindowMessage m;
    // Passing false leaves the message in the queue, so the key state must not move yet.
    ASSERT_TRUE(system.peekMessage(m, false));
    system.keyboardState(state);
    EXPECT_EQ(state[EVK_SHIFT], 0); // looking does not remove

    // Removes the three key messages in order; each one updates the state as it leaves.
    while (system.peekMessage(m, true))
        EXPECT_EQ(m.window, w);
    system.keyboardState(state);
    // The high bit says the key is down, the low bit flips on each press. Shift was pressed once
    // and is still held, so both are set.
    EXPECT_EQ(state[EVK_SHIFT], 0x81);
    EXPECT_EQ(state[EVK_CAPITAL], 0x01); // released, toggled on
}

TEST_F(HeadlessWindowSystemTest, PeekCanPickOneMessageKind)
{
    const WindowHandle w = make();
    system.postMessage(w, EWM_USER, 1, 0);
    system.postQuitMessage(3);
    system.postMessage(w, EWM_USER, 2, 0);
    SWindowMessage m;
    // The quit message is picked from behind an earlier one, so a filtered peek looks past the
    // head of the queue.
    ASSERT_TRUE(system.peekMessage(m, true, EWM_QUIT));
    // Quit is addressed to no window; the exit code travels in wParam.
    EXPECT_EQ(m.window, nullptr);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(system.peekMessage(m, true, EWM_QUIT));
    // The two user messages that were passed over are still waiting.
    EXPECT_EQ(system.queuedMessages(), 2u);
}

TEST_F(HeadlessWindowSystemTest, FramesAreKeptAtTheClientSize)
{
    const WindowHandle w = make(EWS_POPUP);
    const u32 pixel = 0xFF336699u;
    SBitmapDesc d;
    d.width = 1;
    // A negative height means rows stored top first.
    d.height = -1;
    d.pitch = 4;
    ASSERT_TRUE(system.stretchBitmap(w, d, &pixel, core::recti(0, 0, 1, 1)));
    const std::vector<u32> frame = system.frame(w);
    // The single source pixel is stretched over the whole client area of 320 x 240, or 76800
    // pixels.
    ASSERT_EQ(frame.size(), 320u * 240u);
    EXPECT_EQ(frame.front(), pixel);
    EXPECT_EQ(frame.back(), pixel);
    EXPECT_EQ(system.presentCount(), 1);
    EXPECT_TRUE(system.frame(nullptr).empty());
}

// A procedure that destroys its window on the first size message, and one
// that destroys it again from its destroy message.
s64 destroyOnSizeProc(WindowHandle window, u32 message, u64 wParam, s64 lParam)
{
    seen.push_back({window, message, wParam, lParam});
    // Runs while createWindow is still waiting for this message to return, so the window ends
    // before its creator has the handle.
    if (message == EWM_SIZE)
        current->destroyWindow(window);
    return 0;
}

s64 destroyAgainProc(WindowHandle window, u32 message, u64 wParam, s64 lParam)
{
    seen.push_back({window, message, wParam, lParam});
    if (message == EWM_DESTROY) {
        // The nested call has to return without sending another destroy message, or this procedure
        // would call itself without end.
        current->destroyWindow(window);
        EXPECT_TRUE(current->isWindow(window)); // still there until its destroy message is done
    }
    return 0;
}

TEST_F(HeadlessWindowSystemTest, WindowDestroyedByItsFirstSizeMessageIsNotHandedOut)
{
    ASSERT_TRUE(system.registerWindowClass("destroyOnSize", &destroyOnSizeProc));
    SWindowDesc desc;
    desc.style = EWS_POPUP;
    desc.outer = core::recti(0, 0, 64, 48);
    // A handle returned here would already be dead, so the creation reports failure instead.
    EXPECT_EQ(system.createWindow("destroyOnSize", desc), nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, EWM_SIZE);
    EXPECT_EQ(seen[1].message, EWM_DESTROY);
    // The log is the one place the short-lived handle can be taken from.
    EXPECT_FALSE(system.isWindow(seen[0].window));

    // The next window is unaffected.
    EXPECT_NE(make(), nullptr);
}

TEST_F(HeadlessWindowSystemTest, DestroyingAgainFromTheDestroyMessageReturnsAtOnce)
{
    ASSERT_TRUE(system.registerWindowClass("destroyAgain", &destroyAgainProc));
    SWindowDesc desc;
    desc.style = EWS_POPUP;
    desc.outer = core::recti(0, 0, 64, 48);
    const WindowHandle w = system.createWindow("destroyAgain", desc);
    ASSERT_NE(w, nullptr);
    // Makes the window active and focused, so the null checks at the end show that its destruction
    // gave both up.
    system.setForegroundWindow(w);
    system.destroyWindow(w);
    // A single destroy message although destroyWindow was called twice.
    const std::vector<u32> expected = {EWM_SIZE, EWM_DESTROY};
    std::vector<u32> messages;
    for (const SSeen& s : seen)
        messages.push_back(s.message);
    EXPECT_EQ(messages, expected);
    EXPECT_FALSE(system.isWindow(w));
    EXPECT_EQ(system.activeWindow(), nullptr);
    EXPECT_EQ(system.focusWindow(), nullptr);
}

TEST_F(HeadlessWindowSystemTest, WindowsLargerThanTheSideLimitAreRefused)
{
    // Sides up to 16384 client pixels are made; larger ones fail before any
    // frame memory is taken or a message is sent, however the outer rectangle
    // was computed.
    struct Case
    {
        // Width and height are those of the client area; the outer rectangle is derived from them.
        s32 width;
        s32 height;
        u32 style;
        bool made;
    };
    const Case cases[] = {
        {16384, 1, EWS_POPUP, true},        {1, 16384, EWS_POPUP, true},       {16384, 2, EWS_FRAMED, true},
        {16385, 1, EWS_POPUP, false},       {1, 16385, EWS_POPUP, false},      {16385, 2, EWS_FRAMED, false},
        {2, 16385, EWS_FRAMED, false},      {INT32_MAX, 1, EWS_FRAMED, false}, {1, INT32_MAX, EWS_FRAMED, false},
        {INT32_MAX, INT32_MAX, EWS_POPUP, false}, {INT32_MAX, INT32_MAX, EWS_FRAMED, false},
    };
    for (const Case& c : cases) {
        // Windows that were made leave size and destroy messages behind, which would spoil the
        // check for silence in a later case.
        seen.clear();
        SWindowDesc desc;
        desc.style = c.style;
        // For a framed style this adds the frame to the sides. With INT32_MAX that passes the
        // range of s32, and the window must still be refused, not wrap round to a small size.
        desc.outer = system.adjustWindowRect(core::recti(0, 0, c.width, c.height), c.style);
        const WindowHandle w = system.createWindow("test", desc);
        EXPECT_EQ(w != nullptr, c.made) << c.width << " x " << c.height << " style " << c.style;
        if (!w) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        core::recti client;
        ASSERT_TRUE(system.clientRect(w, client));
        EXPECT_EQ(client, core::recti(0, 0, c.width, c.height));
        system.destroyWindow(w);
    }
}

TEST_F(HeadlessWindowSystemTest, OversizedMovesClampTheClientToTheSideLimit)
{
    const WindowHandle w = make(EWS_POPUP);
    // A move, unlike a creation, does not fail on too large a size: the client is cut to 16384 and
    // the size message reports the cut value.
    ASSERT_TRUE(system.moveWindow(w, core::recti(0, 0, 20000, 2)));
    ASSERT_EQ(seen.back().message, EWM_SIZE);
    EXPECT_EQ(seen.back().lParam, makeLParam(16384, 2));
    // The sides come from differences: 13 - 10 = 3 stays, 40010 - 10 = 40000 is cut to 16384.
    ASSERT_TRUE(system.moveWindow(w, core::recti(10, 10, 13, 40010)));
    EXPECT_EQ(seen.back().lParam, makeLParam(3, 16384));
    core::recti client;
    ASSERT_TRUE(system.clientRect(w, client));
    EXPECT_EQ(client, core::recti(0, 0, 3, 16384));

    // The kept frame is the clamped client area.
    const u32 pixel = 0xFF102030u;
    SBitmapDesc d;
    d.width = 1;
    d.height = -1;
    d.pitch = 4;
    ASSERT_TRUE(system.stretchBitmap(w, d, &pixel, core::recti(0, 0, 1, 1)));
    EXPECT_EQ(system.frame(w).size(), 3u * 16384u);
}

} // namespace
} // namespace ulx::os
