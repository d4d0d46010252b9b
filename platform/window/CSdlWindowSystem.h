#pragma once
// The window system on a desktop through SDL 2: real windows, input turned
// into the Windows messages the device expects, the window surface for
// stretched software frames, display modes, and OpenGL contexts. SDL's
// headers stay in the implementation.

#include "platform/window/CWindowSystemBase.h"

namespace ulx::os {

class CSdlWindowSystem : public CWindowSystemBase
{
public:
    // Null when SDL's video subsystem does not start (no display); the reason
    // is written to standard error.
    static CSdlWindowSystem* create();
    ~CSdlWindowSystem() override;

    // The SDL_Window* behind a window, for tests.
    void* sdlWindow(WindowHandle window) const;

    core::recti adjustWindowRect(const core::recti& client, u32 style) const override;
    bool clientToScreen(WindowHandle window, core::position2di& point) const override;
    bool showState(WindowHandle window, EShowState& state) const override;
    bool cursorPosition(core::position2di& screen) const override;
    bool setCursorPosition(s32 x, s32 y) override;
    void setCursorShown(bool shown) override;
    s32 changeDisplayMode(const SDisplayMode& mode) override;
    void restoreDisplayMode() override;
    IGLContext* createGLContext(WindowHandle window, const SGLPixelFormat& format) override;

protected:
    bool nativeCreate(SWindowRecord& record) override;
    void nativeDestroy(SWindowRecord& record) override;
    void nativeMove(SWindowRecord& record) override;
    void nativeShow(SWindowRecord& record) override;
    void nativeStyle(SWindowRecord& record) override;
    void nativeTitle(SWindowRecord& record) override;
    void nativeIcon(SWindowRecord& record) override;
    void nativeRaise(SWindowRecord& record) override;
    void nativeCapture(bool on) override;
    bool nativePresent(SWindowRecord& record) override;
    void pumpNative() override;

private:
    CSdlWindowSystem();
    SWindowRecord* recordOfSdlId(u32 id) const;
    void readDisplayModes();

    // Where the mouse was last seen, in client pixels: SDL's wheel events carry
    // no position, the wheel message needs one.
    core::position2di lastMouse;
};

} // namespace ulx::os
