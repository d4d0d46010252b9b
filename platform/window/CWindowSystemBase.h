#pragma once
// The bookkeeping every backend shares, in plain C++: window classes, window
// records with their styles and rectangles, the message queue, the keyboard
// state, capture, activation, display modes and the default window procedure.
// Backends override the native hooks; with none overridden this is a complete
// window system without a screen.

#include "platform/window/IWindowSystem.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ulx::os {

class CWindowSystemBase : public IWindowSystem
{
public:
    CWindowSystemBase();
    ~CWindowSystemBase() override;

    bool registerWindowClass(const char* className, WindowProc proc) override;
    WindowHandle createWindow(const char* className, const SWindowDesc& desc) override;
    void destroyWindow(WindowHandle window) override;
    bool isWindow(WindowHandle window) const override;

    core::recti adjustWindowRect(const core::recti& client, u32 style) const override;
    s32 systemMetric(ESystemMetric metric) const override;

    bool setWindowStyle(WindowHandle window, u32 style) override;
    u32 windowStyle(WindowHandle window) const override;
    bool moveWindow(WindowHandle window, const core::recti& outer) override;
    bool windowRect(WindowHandle window, core::recti& outer) const override;
    bool clientRect(WindowHandle window, core::recti& client) const override;
    bool clientToScreen(WindowHandle window, core::position2di& point) const override;
    void showWindow(WindowHandle window, EShowState state) override;
    bool showState(WindowHandle window, EShowState& state) const override;
    bool setWindowText(WindowHandle window, const char* text) override;
    bool setWindowIcon(WindowHandle window, const u32* pixels, s32 width, s32 height) override;
    void setActiveWindow(WindowHandle window) override;
    void setForegroundWindow(WindowHandle window) override;
    WindowHandle activeWindow() const override;
    WindowHandle focusWindow() const override;

    bool peekMessage(SWindowMessage& message, bool remove, u32 only = EWM_NULL) override;
    s64 dispatchMessage(const SWindowMessage& message) override;
    s64 sendMessage(WindowHandle window, u32 message, u64 wParam, s64 lParam) override;
    bool postMessage(WindowHandle window, u32 message, u64 wParam, s64 lParam) override;
    void postQuitMessage(s32 exitCode) override;
    s64 defaultWindowProc(WindowHandle window, u32 message, u64 wParam, s64 lParam) override;

    void keyboardState(u8 state[256]) const override;
    WindowHandle capture() const override;
    WindowHandle setCapture(WindowHandle window) override;
    void releaseCapture() override;
    bool cursorPosition(core::position2di& screen) const override;
    bool setCursorPosition(s32 x, s32 y) override;
    void setCursorShown(bool shown) override;

    s32 displayModeCount() const override;
    bool displayMode(s32 index, SDisplayMode& mode) const override;
    bool currentDisplayMode(SDisplayMode& mode) const override;
    s32 changeDisplayMode(const SDisplayMode& mode) override;
    void restoreDisplayMode() override;

    bool stretchBitmap(WindowHandle window, const SBitmapDesc& bitmap, const void* pixels,
                       const core::recti& source) override;

    IGLContext* createGLContext(WindowHandle window, const SGLPixelFormat& format) override;

protected:
    struct SWindowRecord
    {
        WindowHandle handle = nullptr;
        WindowProc proc = nullptr;
        u32 style = 0;
        core::recti outer;
        s32 clientWidth = 0;
        s32 clientHeight = 0;
        bool fullscreen = false;
        bool openGL = false;
        SGLPixelFormat glFormat;
        EShowState show = ESS_HIDE;
        std::string title;
        std::vector<u32> icon;
        s32 iconWidth = 0;
        s32 iconHeight = 0;
        // The client area as last presented, A8R8G8B8, top row first.
        std::vector<u32> frame;
        void* native = nullptr;
        // Set once its destroy message is on its way.
        bool destroying = false;
    };

    SWindowRecord* findWindow(WindowHandle window) const;
    // Sets the client size, within the side limit, and sends EWM_SIZE when it
    // changed.
    void resizeClient(SWindowRecord& record, s32 width, s32 height, bool sendSize);
    // Updates the keyboard state as a key message leaves the queue.
    void noteKeyMessage(const SWindowMessage& message);
    void setKeyDown(u32 virtualKey, bool down);

    // ---- native hooks: the defaults keep everything in memory ---------------
    virtual bool nativeCreate(SWindowRecord&) { return true; }
    virtual void nativeDestroy(SWindowRecord&) {}
    virtual void nativeMove(SWindowRecord&) {}
    virtual void nativeShow(SWindowRecord&) {}
    virtual void nativeStyle(SWindowRecord&) {}
    virtual void nativeTitle(SWindowRecord&) {}
    virtual void nativeIcon(SWindowRecord&) {}
    virtual void nativeRaise(SWindowRecord&) {}
    virtual void nativeCapture(bool) {}
    // Called after the frame was stretched into the record's frame.
    virtual bool nativePresent(SWindowRecord&) { return true; }
    // Turns waiting native events into queued or sent messages.
    virtual void pumpNative() {}

    std::map<std::string, WindowProc> classes;
    std::map<u64, std::unique_ptr<SWindowRecord>> windows;
    u64 nextWindowId = 1;
    std::deque<SWindowMessage> queue;
    u8 keys[256] = {};
    WindowHandle captureWindow = nullptr;
    WindowHandle active = nullptr;
    WindowHandle focus = nullptr;
    core::position2di cursor;
    bool cursorShown = true;
    std::vector<SDisplayMode> modes;
    SDisplayMode desktopMode;
    SDisplayMode current;
    // Frame metrics of framed windows.
    s32 screenWidth = 1024;
    s32 screenHeight = 768;
    s32 dialogFrameX = 3;
    s32 dialogFrameY = 3;
    s32 sizingFrameX = 4;
    s32 sizingFrameY = 4;
    s32 captionHeight = 19;
};

} // namespace ulx::os
