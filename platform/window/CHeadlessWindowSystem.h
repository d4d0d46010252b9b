#pragma once
// The window system without a screen, for tests and for runs without a
// display: input is injected as the messages a desktop would queue, presented
// frames are kept per window for inspection, and nothing ever blocks.

#include "platform/window/CWindowSystemBase.h"

#include <optional>

namespace ulx::os {

class CHeadlessWindowSystem : public CWindowSystemBase
{
public:
    CHeadlessWindowSystem() = default;

    // ---- input, queued for the window as the desktop would -----------------
    // Key down or up for the window with the focus (or the given window);
    // Alt held makes it a system key, as on Windows.
    void injectKey(u32 virtualKey, bool down, WindowHandle window = nullptr);
    // A mouse message with client coordinates; the buttons held go to wParam.
    void injectMouse(WindowHandle window, u32 message, s32 x, s32 y);
    // Wheel turned by `delta` (120 a notch, positive away from the user) at a
    // screen position.
    void injectWheel(WindowHandle window, s32 delta, s32 screenX, s32 screenY);
    // The keyboard state byte of a key, set without a message.
    void setKeyState(u32 virtualKey, u8 state) { keys[virtualKey & 0xFF] = state; }

    // ---- the desktop -------------------------------------------------------
    void setScreenSize(s32 width, s32 height);
    void setFrameMetrics(s32 dialogX, s32 dialogY, s32 sizingX, s32 sizingY, s32 caption);
    void setDisplayModes(const std::vector<SDisplayMode>& list, const SDisplayMode& desktop);
    // The answer of every following changeDisplayMode; none: the mode list decides.
    void setDisplayChangeResult(std::optional<s32> result) { forcedChange = result; }
    // Another window of the desktop takes the capture.
    void giveCaptureElsewhere() { captureWindow = reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(~0u)); }

    // ---- inspection --------------------------------------------------------
    // The client area as last presented, A8R8G8B8, top row first; empty when
    // there is no such window.
    std::vector<u32> frame(WindowHandle window) const;
    std::string windowTitle(WindowHandle window) const;
    bool hasIcon(WindowHandle window) const;
    bool isCursorShown() const { return cursorShown; }
    // How often messages of that id reached the default window procedure.
    s32 defaultHandled(u32 message) const;
    s32 presentCount() const { return presents; }
    const SDisplayMode& displayModeNow() const { return current; }
    size_t queuedMessages() const { return queue.size(); }

    s64 defaultWindowProc(WindowHandle window, u32 message, u64 wParam, s64 lParam) override;
    s32 changeDisplayMode(const SDisplayMode& mode) override;

protected:
    bool nativePresent(SWindowRecord&) override
    {
        ++presents;
        return true;
    }

private:
    u64 heldButtons() const;

    std::map<u32, s32> defaults;
    bool held[256] = {};
    std::optional<s32> forcedChange;
    s32 presents = 0;
};

} // namespace ulx::os
