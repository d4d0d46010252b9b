#pragma once
// The window services the device calls, shaped as the Windows services it
// was designed against: a window class with a window procedure, windows with
// styles and outer rectangles in screen coordinates, a message queue of
// Windows messages, the keyboard state, mouse capture, the cursor, display
// modes, stretched bitmap output and OpenGL contexts. One implementation
// serves the process at a time (SDL on a desktop, headless for tests and runs
// without a display). Main thread only; nothing is guarded.

#include "foundation/core/position2d.h"
#include "foundation/core/rect.h"
#include "foundation/core/size2d.h"
#include "foundation/core/ulxTypes.h"
#include "platform/window/IGLContext.h"
#include "platform/window/WindowMessages.h"

namespace ulx {
// The same opaque handle the device creation record carries.
struct SOpaqueWindow;
using WindowHandle = SOpaqueWindow*;
} // namespace ulx

namespace ulx::os {

using WindowProc = s64 (*)(WindowHandle window, u32 message, u64 wParam, s64 lParam);

struct SWindowMessage
{
    WindowHandle window = nullptr; // null for thread messages such as EWM_QUIT
    u32 message = EWM_NULL;
    u64 wParam = 0;
    s64 lParam = 0;
};

struct SWindowDesc
{
    u32 style = EWS_POPUP;
    // Outer rectangle in screen coordinates.
    core::recti outer;
    // Covers the whole display in the current display mode.
    bool fullscreen = false;
    // The window will get an OpenGL context of this format; backends that pick
    // the format when the window is made need it now.
    bool openGL = false;
    SGLPixelFormat glFormat;
};

struct SDisplayMode
{
    s32 width = 0;
    s32 height = 0;
    s32 bitsPerPixel = 0;
    s32 frequency = 0; // Hz, 0 unknown
};

// A device-independent bitmap: rows top first when height is negative.
struct SBitmapDesc
{
    s32 width = 0;
    s32 height = 0;
    s32 bitsPerPixel = 32; // 16, 24 or 32
    u32 pitch = 0;         // bytes per row
    u32 redMask = 0x00FF0000u;
    u32 greenMask = 0x0000FF00u;
    u32 blueMask = 0x000000FFu;
    u32 alphaMask = 0xFF000000u;
};

class IWindowSystem
{
public:
    virtual ~IWindowSystem() = default;

    // ---- window class and windows -----------------------------------------

    // False when a class of that name exists; the existing one stays.
    virtual bool registerWindowClass(const char* className, WindowProc proc) = 0;

    // A new shown window of a registered class, or null. Its procedure gets
    // EWM_SIZE before this returns.
    virtual WindowHandle createWindow(const char* className, const SWindowDesc& desc) = 0;

    // Sends EWM_DESTROY to the window's procedure, then the window is gone.
    virtual void destroyWindow(WindowHandle window) = 0;
    virtual bool isWindow(WindowHandle window) const = 0;

    // The outer rectangle a client rectangle needs with the style (no menu).
    virtual core::recti adjustWindowRect(const core::recti& client, u32 style) const = 0;
    virtual s32 systemMetric(ESystemMetric metric) const = 0;

    virtual bool setWindowStyle(WindowHandle window, u32 style) = 0;
    virtual u32 windowStyle(WindowHandle window) const = 0;
    // New outer rectangle; EWM_SIZE is sent when the client size changes.
    virtual bool moveWindow(WindowHandle window, const core::recti& outer) = 0;
    virtual bool windowRect(WindowHandle window, core::recti& outer) const = 0;
    // (0, 0, client width, client height).
    virtual bool clientRect(WindowHandle window, core::recti& client) const = 0;
    virtual bool clientToScreen(WindowHandle window, core::position2di& point) const = 0;

    virtual void showWindow(WindowHandle window, EShowState state) = 0;
    // ESS_NORMAL, ESS_MINIMIZED or ESS_MAXIMIZED; false when there is no such window.
    virtual bool showState(WindowHandle window, EShowState& state) const = 0;

    // UTF-8 text.
    virtual bool setWindowText(WindowHandle window, const char* text) = 0;
    // Top row first, A8R8G8B8 pixels.
    virtual bool setWindowIcon(WindowHandle window, const u32* pixels, s32 width, s32 height) = 0;

    virtual void setActiveWindow(WindowHandle window) = 0;
    virtual void setForegroundWindow(WindowHandle window) = 0;
    virtual WindowHandle activeWindow() const = 0;
    virtual WindowHandle focusWindow() const = 0;

    // ---- messages -----------------------------------------------------------

    // The first waiting message (of that id unless `only` is EWM_NULL),
    // removed when asked. Removing a key message updates the keyboard state.
    virtual bool peekMessage(SWindowMessage& message, bool remove, u32 only = EWM_NULL) = 0;
    // Hands a message to its window's procedure; 0 when it has none.
    virtual s64 dispatchMessage(const SWindowMessage& message) = 0;
    // Calls the window's procedure at once.
    virtual s64 sendMessage(WindowHandle window, u32 message, u64 wParam, s64 lParam) = 0;
    virtual bool postMessage(WindowHandle window, u32 message, u64 wParam, s64 lParam) = 0;
    virtual void postQuitMessage(s32 exitCode) = 0;
    // What the system does with a message the procedure leaves to it.
    virtual s64 defaultWindowProc(WindowHandle window, u32 message, u64 wParam, s64 lParam) = 0;

    // ---- keyboard and mouse ------------------------------------------------

    // 256 bytes indexed by virtual key: high bit down, low bit toggled.
    virtual void keyboardState(u8 state[256]) const = 0;

    virtual WindowHandle capture() const = 0;
    // Answers the window that had the capture.
    virtual WindowHandle setCapture(WindowHandle window) = 0;
    virtual void releaseCapture() = 0;

    // Screen coordinates.
    virtual bool cursorPosition(core::position2di& screen) const = 0;
    virtual bool setCursorPosition(s32 x, s32 y) = 0;
    // The arrow, or no cursor while over the window.
    virtual void setCursorShown(bool shown) = 0;

    // ---- display -----------------------------------------------------------

    virtual s32 displayModeCount() const = 0;
    virtual bool displayMode(s32 index, SDisplayMode& mode) const = 0;
    virtual bool currentDisplayMode(SDisplayMode& mode) const = 0;
    // A temporary fullscreen change (frequency 0: any); one of EDisplayChangeResult.
    virtual s32 changeDisplayMode(const SDisplayMode& mode) = 0;
    // Back to the registry's (the desktop's) mode.
    virtual void restoreDisplayMode() = 0;

    // Stretches the source rectangle of the bitmap onto the whole client area
    // with a plain copy. False when the window has nothing to draw on.
    virtual bool stretchBitmap(WindowHandle window, const SBitmapDesc& bitmap, const void* pixels,
                               const core::recti& source) = 0;

    // ---- OpenGL --------------------------------------------------------------

    // A context on a window made with SWindowDesc::openGL, owned by the caller;
    // null when the format cannot be had or the backend has no OpenGL.
    virtual IGLContext* createGLContext(WindowHandle window, const SGLPixelFormat& format) = 0;
};

// The window system in use: the installed one, else the default (SDL when its
// video subsystem starts, headless otherwise), made on first use.
IWindowSystem& windowSystem();

// Installs a replacement (not owned; null returns to the default). Answers the
// one installed before, null for the default.
IWindowSystem* setWindowSystem(IWindowSystem* system);

} // namespace ulx::os
