// The headless window system: windows, their messages and the keyboard state.

#include "platform/window/CHeadlessWindowSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace ulx::os {
namespace {

struct SSeen
{
    WindowHandle window;
    u32 message;
    u64 wParam;
    s64 lParam;
};

std::vector<SSeen> seen;
CHeadlessWindowSystem* current = nullptr;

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
        seen.clear();
        current = &system;
        system.setFrameMetrics(3, 3, 4, 4, 19);
        ASSERT_TRUE(system.registerWindowClass("test", &recordingProc));
    }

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
    EXPECT_EQ(system.createWindow("missing", desc), nullptr);
}

TEST_F(HeadlessWindowSystemTest, CreationSendsTheClientSizeAndDestructionTheDestroyMessage)
{
    const WindowHandle w = make();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, EWM_SIZE);
    EXPECT_EQ(lowWord(static_cast<u64>(seen[0].lParam)), 320);
    EXPECT_EQ(highWord(static_cast<u64>(seen[0].lParam)), 240);

    core::position2di origin;
    ASSERT_TRUE(system.clientToScreen(w, origin));
    EXPECT_EQ(origin, core::position2di(100, 50));

    // Moving without a new size sends nothing; a new size sends it.
    core::recti outer;
    system.windowRect(w, outer);
    system.moveWindow(w, outer + core::position2di(5, 5));
    EXPECT_EQ(seen.size(), 1u);
    system.moveWindow(w, core::recti(0, 0, 16, 32));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].lParam, makeLParam(10, 7));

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
    system.postMessage(w, EWM_SYSCOMMAND, ESC_CLOSE | 0x3, 0);
    SWindowMessage m;
    ASSERT_TRUE(system.peekMessage(m, true));
    system.dispatchMessage(m);
    EXPECT_FALSE(system.isWindow(w));
    const std::vector<u32> expected = {EWM_SIZE, EWM_SYSCOMMAND, EWM_CLOSE, EWM_DESTROY};
    std::vector<u32> messages;
    for (const SSeen& s : seen)
        messages.push_back(s.message);
    EXPECT_EQ(messages, expected);
}

TEST_F(HeadlessWindowSystemTest, KeyboardStateFollowsTheMessagesAsTheyLeaveTheQueue)
{
    const WindowHandle w = make();
    system.setForegroundWindow(w);
    system.injectKey(EVK_SHIFT, true);
    system.injectKey(EVK_CAPITAL, true);
    system.injectKey(EVK_CAPITAL, false);
    u8 state[256];
    system.keyboardState(state);
    EXPECT_EQ(state[EVK_SHIFT], 0); // nothing removed yet

    SWindowMessage m;
    ASSERT_TRUE(system.peekMessage(m, false));
    system.keyboardState(state);
    EXPECT_EQ(state[EVK_SHIFT], 0); // looking does not remove

    while (system.peekMessage(m, true))
        EXPECT_EQ(m.window, w);
    system.keyboardState(state);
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
    ASSERT_TRUE(system.peekMessage(m, true, EWM_QUIT));
    EXPECT_EQ(m.window, nullptr);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(system.peekMessage(m, true, EWM_QUIT));
    EXPECT_EQ(system.queuedMessages(), 2u);
}

TEST_F(HeadlessWindowSystemTest, FramesAreKeptAtTheClientSize)
{
    const WindowHandle w = make(EWS_POPUP);
    const u32 pixel = 0xFF336699u;
    SBitmapDesc d;
    d.width = 1;
    d.height = -1;
    d.pitch = 4;
    ASSERT_TRUE(system.stretchBitmap(w, d, &pixel, core::recti(0, 0, 1, 1)));
    const std::vector<u32> frame = system.frame(w);
    ASSERT_EQ(frame.size(), 320u * 240u);
    EXPECT_EQ(frame.front(), pixel);
    EXPECT_EQ(frame.back(), pixel);
    EXPECT_EQ(system.presentCount(), 1);
    EXPECT_TRUE(system.frame(nullptr).empty());
}

} // namespace
} // namespace ulx::os
