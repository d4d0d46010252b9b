/*
 * Builds and drives a device around one window, made here or handed in. Construction runs in a
 * fixed order: window, cursor control, driver, environment and scene manager if a driver came out,
 * then the entry in the window list. The program then calls run repeatedly; it drains the message
 * queue, while WndProc finds the device through the list and turns messages into engine events or
 * a resize flag that run acts on afterwards. The list and the mouse button count are shared by all
 * devices. The creation functions at the end fill the service hooks before constructing.
 */
#include "scene/device/CUlxDeviceWin32.h"

#include "foundation/device/COSOperator.h"
#include "foundation/device/DeviceCreatorHooks.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/io/IReadFile.h"
#include "foundation/os/ulxOs.h"
#include "gui/GUIEnvironmentRegistration.h"
#include "platform/clock/ulxClock.h"
#include "platform/os/ulxSystemInfo.h"
#include "platform/runcontrol/ulxRunControl.h"
#include "platform/window/ulxIconFile.h"
#include "platform/window/ulxKeyTranslation.h"
#include "scene/CSceneManager.h"
#include "scene/SceneVideoHooks.h"
#include "scene/device/DriverCreatorHooks.h"
#include "scene/device/IEventReceiver.h"
#include "scene/loaders/CMeshFileCreator.h"
#include "scene/nodes/CStockSceneNodeCreator.h"
#include "video/IVideoDriver.h"
#include "video/VideoCreatorHooks.h"
#include "video/dshow/CWin32VideoStreamControlDShow.h"
#include "video/d3d9/D3D9DriverRegistration.h"
#include "video/opengl/OpenGLDriverRegistration.h"
#include "video/software/SoftwareDriverRegistration.h"
#include "video/software/TesselDriverRegistration.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace ulx {

namespace {

constexpr const char windowClassName[] = "CUlxDeviceWin32";

struct SWindowEntry
{
    WindowHandle window;
    CUlxDeviceWin32* device;
};

// Every device window of the process, searched from the first by the window
// procedure.
std::list<SWindowEntry> windowList;

// Mouse buttons held down over device windows.
s32 mouseCaptureCounter = 0;

// Null is a normal answer: the constructor adds the entry after the window exists and the
// destructor removes it, so messages outside that span find no device and WndProc has to cope.
CUlxDeviceWin32* deviceOfWindow(WindowHandle window)
{
    for (const SWindowEntry& e : windowList) {
        if (e.window == window)
            return e.device;
    }
    return nullptr;
}

// Mouse messages pack two 16-bit coordinates into one value. The cast through s16 restores the
// sign: a low word of 0xFFF6 gives -10, where a plain widening would give 65526.
s32 signedLow(s64 value) { return static_cast<s16>(os::lowWord(static_cast<u64>(value))); }
s32 signedHigh(s64 value) { return static_cast<s16>(os::highWord(static_cast<u64>(value))); }

void sleepMs(u32 ms) { os::sleepMs(ms); }

SEngineEvent mouseEvent(EMouseEventKind kind, s32 x, s32 y)
{
    SEngineEvent e;
    e.kind = EEK_MOUSE;
    e.mouse.x = x;
    e.mouse.y = y;
    e.mouse.wheel = 0.f;
    e.mouse.mouseKind = kind;
    return e;
}

} // namespace

// ---- construction -----------------------------------------------------------

CUlxDeviceWin32::CUlxDeviceWin32(const SDeviceCreationRecord& record)
    : CUlxDeviceStub(record), Windows(os::windowSystem())
{
    // This platform names itself; the Windows product names do not apply.
    const std::string versionText = os::osVersionText();
    Operator = new COSOperator(core::stringw(versionText.c_str()));
    os::logMessage(versionText.c_str(), ELL_INFORMATION);

    if (!CreationParams.externalWindow && CreationParams.driverType != EDT_NULL) {
        createWindow();
    } else if (CreationParams.externalWindow) {
        // The size fields are overwritten with the outer size of the given window, because the
        // cursor control and the driver request below read them from CreationParams. If the
        // rectangle can't be read, the requested size stays.
        HWnd = CreationParams.externalWindow;
        core::recti outer;
        if (Windows.windowRect(HWnd, outer)) {
            CreationParams.windowWidth = static_cast<u32>(outer.width());
            CreationParams.windowHeight = static_cast<u32>(outer.height());
        }
        // Cleared before the cursor control and the driver are made, so neither treats a foreign
        // window as fullscreen and createDriver leaves the display mode alone.
        CreationParams.fullscreen = false;
        ExternalWindow = true;
    }

    Win32CursorControl = new CCursorControl(
        Windows, core::size2du(CreationParams.windowWidth, CreationParams.windowHeight), HWnd, CreationParams.fullscreen);
    CursorControl = Win32CursorControl;

    createDriver();

    // Without a driver the device stays half built; createWin32DeviceFromParameters checks for
    // that and takes it down again.
    if (VideoDriver)
        createEnvironmentAndSceneManager();

    windowList.push_back({HWnd, this});
    if (HWnd) {
        Windows.setActiveWindow(HWnd);
        Windows.setForegroundWindow(HWnd);
    }
}

CUlxDeviceWin32::~CUlxDeviceWin32()
{
    // The entry goes first, so a message that still arrives for the window can't reach a device
    // under destruction.
    for (auto it = windowList.begin(); it != windowList.end(); ++it) {
        if (it->device == this) {
            windowList.erase(it);
            break;
        }
    }
    // Set only by a successful switchToFullscreen, so a device that never changed the display mode
    // doesn't reset it.
    if (ChangedToFullScreen)
        Windows.restoreDisplayMode();
}

// Makes the window so that its client area, not its outer frame, has the requested size. On
// failure HWnd stays null and the constructor carries on.
void CUlxDeviceWin32::createWindow()
{
    Windows.registerWindowClass(windowClassName, &CUlxDeviceWin32::WndProc); // a second device reuses the class

    const bool fullscreen = CreationParams.fullscreen;
    u32 style = os::EWS_POPUP;
    if (!fullscreen && CreationParams.framedWindow)
        style = os::EWS_FRAMED;

    // A size beyond the signed range is as far beyond any window as the largest
    // within it: the window system refuses both, and the centring below stays
    // within range.
    const s32 clientWidth = static_cast<s32>(std::min<u32>(CreationParams.windowWidth, INT32_MAX));
    const s32 clientHeight = static_cast<s32>(std::min<u32>(CreationParams.windowHeight, INT32_MAX));
    // Grows the client rectangle by the frame of the style. With a frame that turns 800x600 into
    // 816x639, a 1920x1080 screen puts the window at x = (1920 - 816) / 2 = 552 and y = (1080 -
    // 639) / 2 = 220.
    const core::recti outer = Windows.adjustWindowRect(core::recti(0, 0, clientWidth, clientHeight), style);
    const s32 width = outer.width();
    const s32 height = outer.height();
    s32 x = (Windows.systemMetric(os::ESM_CXSCREEN) - width) / 2;
    s32 y = (Windows.systemMetric(os::ESM_CYSCREEN) - height) / 2;
    if (fullscreen)
        x = y = 0;

    os::SWindowDesc desc;
    desc.style = style;
    desc.outer = core::recti(x, y, x + width, y + height);
    desc.fullscreen = fullscreen;
    desc.openGL = CreationParams.driverType == EDT_OPENGL;
    // The pixel format is derived from the creation record: 32 colour bits ask for 8 alpha bits
    // and 16 ask for none, while stencil and antialias are plain switches for 8 stencil bits and 4
    // samples.
    desc.glFormat.colourBits = CreationParams.colourBits;
    desc.glFormat.alphaBits = CreationParams.colourBits >= 32 ? 8 : 0;
    desc.glFormat.depthBits = CreationParams.depthBits;
    desc.glFormat.stencilBits = CreationParams.stencilBuffer ? 8 : 0;
    desc.glFormat.multisampleSamples = CreationParams.antialias ? 4 : 0;

    HWnd = Windows.createWindow(windowClassName, desc);
    if (!HWnd)
        return; // not reported: the device goes on without a usable window
    loadWindowIcon();
    Windows.showWindow(HWnd, os::ESS_SHOW);
    Windows.moveWindow(HWnd, desc.outer);
}

void CUlxDeviceWin32::loadWindowIcon()
{
    // The icon file of the current folder; without a readable one the window has none.
    const char* name = "ostrilux.ico";
    if (!FileSystem || !FileSystem->exists(name))
        return;
    io::IReadFile* file = FileSystem->createReadFile(name);
    if (!file)
        return;
    const s32 size = file->size();
    std::vector<u8> bytes;
    // Empty files and those above 4 MiB (4 << 20 bytes) are passed over, which bounds the
    // allocation. A short read empties the buffer again, so a partly filled one never gets to the
    // icon reader.
    if (size > 0 && size <= (4 << 20)) {
        bytes.resize(static_cast<size_t>(size));
        if (file->read(bytes.data(), size) != size)
            bytes.clear();
    }
    // The bytes are copied by now, so the file can be released on this one path whether or not the
    // read worked.
    file->releaseReference();
    os::SIconImage icon;
    if (!bytes.empty() && os::readIconFile(bytes.data(), bytes.size(), icon))
        Windows.setWindowIcon(HWnd, icon.pixels.data(), icon.width, icon.height);
}

// Tries the requested size and depth at the current refresh rate first, then once more with no
// rate named, since the present rate may not exist at the new size. Returns true only after the
// mode really changed, and notes that for the destructor.
bool CUlxDeviceWin32::switchToFullscreen(s32 width, s32 height, s32 colourBits)
{
    os::SDisplayMode mode;
    // Read first so that the refresh rate of the current mode carries over; the three fields below
    // replace the rest of the request.
    Windows.currentDisplayMode(mode);
    mode.width = width;
    mode.height = height;
    mode.bitsPerPixel = colourBits;
    s32 result = Windows.changeDisplayMode(mode);
    if (result != os::EDCR_SUCCESSFUL) {
        mode.frequency = 0;
        result = Windows.changeDisplayMode(mode);
    }
    if (result == os::EDCR_SUCCESSFUL) {
        ChangedToFullScreen = true;
        return true;
    }
    const char* text = "An unknown error occured while changing to fullscreen.";
    switch (result) {
    case os::EDCR_RESTART:
        text = "Switch to fullscreen: The computer must be restarted in order for the graphics mode to work.";
        break;
    case os::EDCR_BADPARAM:
        text = "Switch to fullscreen: An invalid parameter was passed in. This can include an invalid flag or "
               "combination of flags.";
        break;
    case os::EDCR_BADFLAGS: text = "Switch to fullscreen: An invalid set of flags was passed in."; break;
    case os::EDCR_BADMODE: text = "Switch to fullscreen: The graphics mode is not supported."; break;
    case os::EDCR_FAILED: text = "Switch to fullscreen: The display driver failed the specified graphics mode."; break;
    default: break;
    }
    os::logMessage(text, ELL_ERROR);
    return false;
}

// Looks up the choice for the driver type and lets it make the driver. VideoDriver stays null on
// failure, which the constructor and the creation function both test.
void CUlxDeviceWin32::createDriver()
{
    const SDriverChoice* choice = driverChoice(CreationParams.driverType);
    if (!choice) {
        os::logMessage("Unable to create video driver of unknown type.", ELL_ERROR);
        return;
    }
    // The display mode changes before the driver is made, so the driver starts on the final mode.
    // A failed switch is logged there but doesn't stop the creation.
    if (choice->switchesDisplay && CreationParams.fullscreen)
        switchToFullscreen(static_cast<s32>(CreationParams.windowWidth), static_cast<s32>(CreationParams.windowHeight),
                           CreationParams.colourBits);
    SDriverRequest request;
    // Points at the device's own record rather than the caller's, so the driver sees the size and
    // fullscreen flag as the constructor adjusted them.
    request.record = &CreationParams;
    request.window = HWnd;
    request.fileSystem = FileSystem;
    request.presenter = this;
    // Stays null unless the choice supplies a reason, so a driver that fails without one adds no
    // log line.
    const char* failureText = nullptr;
    VideoDriver = choice->create(request, &failureText);
    if (!VideoDriver && failureText)
        os::logMessage(failureText, ELL_ERROR);
}

// ---- the message pump -------------------------------------------------------

bool CUlxDeviceWin32::run()
{
    os::updateRealTime();

    bool quit = QuitWithoutWindow;
    os::SWindowMessage msg;
    while (Windows.peekMessage(msg, true)) {
        // A window handed in belongs to a class with its own procedure, so dispatching would
        // bypass this device. Its messages go straight to WndProc, all others through the normal
        // dispatch.
        if (ExternalWindow && msg.window == HWnd)
            WndProc(msg.window, msg.message, msg.wParam, msg.lParam);
        else
            Windows.dispatchMessage(msg);
        // The loop goes on after a quit, so the messages still queued behind it are handled before
        // the return.
        if (msg.message == os::EWM_QUIT)
            quit = true;
    }
    if (quit)
        return false;
    // Done after the queue is empty, so a drag that sends many size messages in one pump leads to
    // one driver resize with the last size. After a quit it is skipped, as the window may be gone.
    handlePendingResize();
    return true;
}

void CUlxDeviceWin32::handlePendingResize()
{
    if (!ResizePending)
        return;
    // Cleared before the checks, so an ignored or unreadable size isn't tried again until the next
    // size message.
    ResizePending = false;
    core::recti client;
    if (!Windows.clientRect(HWnd, client))
        return;
    const s32 width = client.width();
    const s32 height = client.height();
    char text[96];
    // A minimised window can report an empty client area. Sizes below 2 in either direction never
    // reach the driver, which keeps its former size: 0x0 and 1x600 are ignored, 2x2 is passed on.
    if (width < 2 || height < 2) {
        std::snprintf(text, sizeof(text), "Ignoring resize operation to (%ld %ld)", static_cast<long>(width),
                      static_cast<long>(height));
        os::logMessage(text, ELL_INFORMATION);
        return;
    }
    std::snprintf(text, sizeof(text), "Resizing window (%ld %ld)", static_cast<long>(width), static_cast<long>(height));
    os::logMessage(text, ELL_INFORMATION);
    if (VideoDriver)
        VideoDriver->screenResized(core::size2du(static_cast<u32>(width), static_cast<u32>(height)));
}

s32 CUlxDeviceWin32::mouseCaptureCount() { return mouseCaptureCounter; }

// Serves every device window, and external ones through run. It must work with a null device,
// since messages arrive while a window is being made; events are then dropped and the process-wide
// window system stands in for the device's own.
s64 CUlxDeviceWin32::WndProc(WindowHandle window, u32 message, u64 wParam, s64 lParam)
{
    CUlxDeviceWin32* dev = deviceOfWindow(window);
    os::IWindowSystem& windows = dev ? dev->Windows : os::windowSystem();

    // If the capture went to another window, the matching button releases may never arrive here.
    // Forgetting the count lets the next press start from 1 instead of keeping the capture for
    // good.
    if (windows.capture() != window && mouseCaptureCounter > 0)
        mouseCaptureCounter = 0;

    auto post = [dev](const SEngineEvent& e) {
        if (dev)
            dev->postEvent(e);
    };

    switch (message) {
    // The quit message makes run return false, so destroying the window by any route ends the main
    // loop.
    case os::EWM_DESTROY: windows.postQuitMessage(0); return 0;

    case os::EWM_SIZE:
        // Sizes sent while the window is being made find no device yet.
        if (dev)
            dev->ResizePending = true;
        return 0;

    case os::EWM_ERASEBKGND:
    case os::EWM_PAINT: return 0;

    case os::EWM_SETCURSOR:
        // Hiding has to be repeated at each of these messages, which is why setVisible posts one
        // after changing its flag. A visible cursor is left to the default handling.
        if (dev && dev->CursorControl && !dev->CursorControl->isVisible()) {
            windows.setCursorShown(false);
            return 0;
        }
        return windows.defaultWindowProc(window, message, wParam, lParam);

    case os::EWM_KEYDOWN:
    case os::EWM_KEYUP: {
        u8 state[256];
        // The key state is read once, so the translated character and the shift and control flags
        // agree. The top bit, 0x80, marks a key as held down; the lower bits don't count here.
        windows.keyboardState(state);
        SEngineEvent e;
        e.kind = EEK_KEY;
        e.key.keyCode = static_cast<s32>(wParam);
        e.key.pressed = message == os::EWM_KEYDOWN;
        e.key.character = os::translateKeyToAscii(static_cast<u32>(wParam), state);
        e.key.shift = (state[os::EVK_SHIFT] & 0x80) != 0;
        e.key.control = (state[os::EVK_CONTROL] & 0x80) != 0;
        post(e);
        return 0;
    }

    case os::EWM_SYSCOMMAND: {
        // The screen saver and monitor power-down never start over the player.
        const u64 command = wParam & 0xFFF0u;
        // The system uses the low four bits of the command for itself, so they are masked off
        // before the comparison: 0xF123 compares as 0xF120.
        if (command == os::ESC_SCREENSAVE || command == os::ESC_MONITORPOWER)
            return 0;
        return windows.defaultWindowProc(window, message, wParam, lParam);
    }

    case os::EWM_MOUSEMOVE: post(mouseEvent(EMK_MOVED, signedLow(lParam), signedHigh(lParam))); return 0;

    case os::EWM_LBUTTONDOWN:
    case os::EWM_RBUTTONDOWN:
    case os::EWM_MBUTTONDOWN: {
        // The count makes the capture last until the final button is up: left down gives 1, right
        // down 2, left up 1 with the capture kept, right up 0 and the capture released. Moves and
        // releases outside the window thus still arrive during a drag.
        ++mouseCaptureCounter;
        windows.setCapture(window);
        const EMouseEventKind kind = message == os::EWM_LBUTTONDOWN   ? EMK_LEFT_PRESSED
                                     : message == os::EWM_RBUTTONDOWN ? EMK_RIGHT_PRESSED
                                                                      : EMK_MIDDLE_PRESSED;
        post(mouseEvent(kind, signedLow(lParam), signedHigh(lParam)));
        return 0;
    }

    case os::EWM_LBUTTONUP:
    case os::EWM_RBUTTONUP:
    case os::EWM_MBUTTONUP: {
        --mouseCaptureCounter;
        // A release whose press was never seen would take the count to -1; it is put back to 0, so
        // the next press counts as the first.
        if (mouseCaptureCounter < 1) {
            mouseCaptureCounter = 0;
            windows.releaseCapture();
        }
        const EMouseEventKind kind = message == os::EWM_LBUTTONUP   ? EMK_LEFT_RELEASED
                                     : message == os::EWM_RBUTTONUP ? EMK_RIGHT_RELEASED
                                                                    : EMK_MIDDLE_RELEASED;
        post(mouseEvent(kind, signedLow(lParam), signedHigh(lParam)));
        return 0;
    }

    case os::EWM_MOUSEWHEEL: {
        // A screen position, signed: monitors left of or above the main one
        // have negative coordinates.
        core::position2di origin;
        // Client point (0, 0) in screen coordinates, subtracted so that wheel events use client
        // positions like the other mouse events. On a monitor to the left, a screen x of -1800
        // with an origin of -1900 gives 100.
        windows.clientToScreen(window, origin);
        SEngineEvent e = mouseEvent(EMK_WHEEL, signedLow(lParam) - origin.X, signedHigh(lParam) - origin.Y);
        // The signed high word holds the rotation in units of 120 per notch: 240 becomes 2.0 and
        // -120 becomes -1.0. Finer wheels give fractions.
        e.mouse.wheel = static_cast<f32>(static_cast<s16>(os::highWord(wParam))) / 120.0f;
        post(e);
        return windows.defaultWindowProc(window, message, wParam, lParam);
    }

    case os::EWM_USER: {
        SEngineEvent e;
        e.kind = EEK_USER;
        // Both values are narrowed to 32 bits, so only those that fit arrive unchanged.
        e.user.param1 = static_cast<s32>(wParam);
        e.user.param2 = static_cast<s32>(lParam);
        post(e);
        return 0;
    }

    default: return windows.defaultWindowProc(window, message, wParam, lParam);
    }
}

// ---- the other platform operations -----------------------------------------

void CUlxDeviceWin32::yield() { sleepMs(1); }

// With pauseTimer the engine's time stands still during the sleep. The timer is restarted only if
// this call stopped it, so a program that had already paused the timer finds it still paused
// afterwards.
void CUlxDeviceWin32::sleep(u32 timeMs, bool pauseTimer)
{
    const bool stop = pauseTimer && !os::isTimerStopped();
    if (stop)
        os::stopTimer();
    sleepMs(timeMs);
    if (stop)
        os::startTimer();
}

void CUlxDeviceWin32::setWindowCaption(const wchar* text)
{
    // A scripted run notes every caption, with a window or without one.
    if (!HWnd && !os::runControlRunning())
        return;
    std::u16string_view wide = text ? std::u16string_view(text) : std::u16string_view();
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
    // units, so three per unit is enough. The extra byte is for the terminator: two units get 7
    // bytes, of which the conversion may fill 6. A null text becomes an empty caption.
    std::vector<char> utf8(wide.size() * 3 + 1, 0);
    const char16_t* source = wide.data();
    char* target = utf8.data();
    os::utf16ToUtf8(&source, source + wide.size(), &target, utf8.data() + utf8.size() - 1, os::ECF_LENIENT);
    *target = 0;
    os::runControlCaptionSet(utf8.data());
    if (HWnd)
        Windows.setWindowText(HWnd, utf8.data());
}

bool CUlxDeviceWin32::isWindowActive() { return Windows.activeWindow() == HWnd; }

bool CUlxDeviceWin32::isWindowFocused() { return Windows.focusWindow() == HWnd; }

bool CUlxDeviceWin32::isWindowMinimized()
{
    // Only the minimised state counts, not a maximised window.
    os::EShowState state = os::ESS_NORMAL;
    // A missing window or an unreadable state counts as not minimised.
    if (!HWnd || !Windows.showState(HWnd, state))
        return false;
    return state == os::ESS_MINIMIZED;
}

void CUlxDeviceWin32::closeDevice()
{
    os::SWindowMessage msg;
    // Both peeks take quit messages out of the queue, the first an earlier one and the second the
    // one just posted. The quit that ends run then comes from the window's destruction, or from
    // the flag when there is no window to destroy.
    Windows.peekMessage(msg, true, os::EWM_QUIT);
    Windows.postQuitMessage(0);
    Windows.peekMessage(msg, true, os::EWM_QUIT);
    if (HWnd && Windows.isWindow(HWnd))
        Windows.destroyWindow(HWnd); // its destroy message posts the quit that ends run
    else
        QuitWithoutWindow = true;
}

// Changes the frame while keeping the client area and the upper left corner. External windows,
// fullscreen devices and devices without a driver are left as they are.
void CUlxDeviceWin32::setResizable(bool resizable)
{
    if (ExternalWindow || !VideoDriver || CreationParams.fullscreen)
        return;
    const u32 style = resizable ? os::EWS_FRAMED_RESIZABLE : os::EWS_FRAMED;
    if (!Windows.setWindowStyle(HWnd, style))
        os::logMessage("Could not change window style.", ELL_INFORMATION);
    // The driver's size is the client size to keep. A different style can have a thicker or
    // thinner border, so the outer size is worked out anew from it.
    const core::size2du& screen = VideoDriver->screenSize();
    const core::recti outer = Windows.adjustWindowRect(
        core::recti(0, 0, static_cast<s32>(screen.Width), static_cast<s32>(screen.Height)), style);
    core::recti now;
    if (!Windows.windowRect(HWnd, now))
        return;
    Windows.moveWindow(HWnd, core::recti(now.UpperLeftCorner, outer.size()));
    Windows.showWindow(HWnd, os::ESS_SHOW);
}

video::IVideoModeList* CUlxDeviceWin32::videoModeList()
{
    // Filled on the first request and kept. While the list is still empty, each call tries again.
    if (!VideoModeList.modeCount()) {
        const s32 count = Windows.displayModeCount();
        for (s32 i = 0; i < count; ++i) {
            os::SDisplayMode mode;
            if (Windows.displayMode(i, mode))
                VideoModeList.addMode(core::size2di(mode.width, mode.height), mode.bitsPerPixel);
        }
        os::SDisplayMode desktop;
        if (Windows.currentDisplayMode(desktop))
            VideoModeList.setDesktopMode(desktop.bitsPerPixel, core::size2di(desktop.width, desktop.height));
    }
    return &VideoModeList;
}

// Draws the image into the given window, or into the device's own when that is null. A missing
// image, target or pixel pointer means nothing is drawn and still answers true.
bool CUlxDeviceWin32::present(video::IImage* image, WindowHandle window, const core::recti* sourceRect)
{
    const WindowHandle target = window ? window : HWnd;
    if (!image || !target)
        return true;
    void* pixels = image->lock();
    if (!pixels) {
        image->unlock();
        return true;
    }
    const core::size2du& size = image->size();
    os::SBitmapDesc bitmap;
    bitmap.width = static_cast<s32>(size.Width);
    // A negative height tells Windows that the first row in memory is the top one; with a positive
    // height the picture would appear upside down. An image of 480 rows is passed as -480.
    bitmap.height = -static_cast<s32>(size.Height);
    bitmap.bitsPerPixel = static_cast<s32>(image->bitsPerPixel());
    bitmap.pitch = image->pitch();
    bitmap.redMask = image->redMask();
    bitmap.greenMask = image->greenMask();
    bitmap.blueMask = image->blueMask();
    bitmap.alphaMask = image->alphaMask();
    if (image->colorFormat() == video::ECF_R8G8B8) {
        // Stored as the bytes red, green, blue: red is the lowest byte.
        bitmap.redMask = 0x0000FFu;
        bitmap.greenMask = 0x00FF00u;
        bitmap.blueMask = 0xFF0000u;
        bitmap.alphaMask = 0;
    }
    const core::recti source =
        sourceRect ? *sourceRect : core::recti(0, 0, static_cast<s32>(size.Width), static_cast<s32>(size.Height));
    Windows.stretchBitmap(target, bitmap, pixels, source);
    // The pixel pointer is used by the stretch above, so the lock must last until that call has
    // returned.
    image->unlock();
    return true;
}

// ---- cursor control ---------------------------------------------------------

CUlxDeviceWin32::CCursorControl::CCursorControl(os::IWindowSystem& windows, const core::size2du& windowSize,
                                                WindowHandle window, bool fullscreen)
    : Windows(windows), WindowWidth(static_cast<s32>(windowSize.Width)),
      WindowHeight(static_cast<s32>(windowSize.Height)),
      InvWindowWidth(windowSize.Width ? 1.0f / static_cast<f32>(windowSize.Width) : 0.f),
      InvWindowHeight(windowSize.Height ? 1.0f / static_cast<f32>(windowSize.Height) : 0.f), HWnd(window),
      Fullscreen(fullscreen)
{
}

// The distance from the outer corner of the window to its client corner. Adjusting an empty
// rectangle yields the bare frame: (-8, -31, 8, 8) gives the offset (8, 31). In fullscreen the
// offset is zero.
core::position2di CUlxDeviceWin32::CCursorControl::borderOffset() const
{
    if (Fullscreen)
        return {};
    // The frame the window really has: none for a bare pop-up, a sizing
    // border once it is resizable.
    const core::recti frame = Windows.adjustWindowRect(core::recti(0, 0, 0, 0), Windows.windowStyle(HWnd));
    return {-frame.UpperLeftCorner.X, -frame.UpperLeftCorner.Y};
}

// Turns the screen position into one relative to the reference rectangle if set, otherwise to the
// client area. With the outer left edge at 100 and a border of 8, a screen x of 150 gives 42.
// Without a usable window the position becomes (-1, -1).
void CUlxDeviceWin32::CCursorControl::refreshPosition()
{
    core::position2di screen;
    Windows.cursorPosition(screen);
    core::recti outer;
    if (UseReferenceRect) {
        CursorPos = screen - ReferenceRect.UpperLeftCorner;
    } else if (Windows.windowRect(HWnd, outer)) {
        const core::position2di border = borderOffset();
        CursorPos = core::position2di(screen.X - outer.UpperLeftCorner.X - border.X,
                                      screen.Y - outer.UpperLeftCorner.Y - border.Y);
    } else {
        CursorPos = core::position2di(-1, -1);
    }
}

void CUlxDeviceWin32::CCursorControl::setVisible(bool visible)
{
    IsVisible = visible;
    // The position is read anew first, so setting it puts the cursor back where it is now and not
    // at an older stored place.
    refreshPosition();
    setPosition(CursorPos.X, CursorPos.Y);
    // Moving the cursor makes the window apply the flag, as a set-cursor
    // message would over Windows.
    if (HWnd)
        Windows.postMessage(HWnd, os::EWM_SETCURSOR, reinterpret_cast<u64>(HWnd), 1);
}

bool CUlxDeviceWin32::CCursorControl::isVisible() const { return IsVisible; }

// The inverse of refreshPosition, so a position read and set again leaves the cursor where it was:
// 42 with an outer edge of 100 and a border of 8 goes to screen x 150. The value is stored even
// when there is no window to move within.
void CUlxDeviceWin32::CCursorControl::setPosition(s32 x, s32 y)
{
    core::recti outer;
    if (UseReferenceRect) {
        Windows.setCursorPosition(x + ReferenceRect.UpperLeftCorner.X, y + ReferenceRect.UpperLeftCorner.Y);
    } else if (Windows.windowRect(HWnd, outer)) {
        const core::position2di border = borderOffset();
        Windows.setCursorPosition(outer.UpperLeftCorner.X + border.X + x, outer.UpperLeftCorner.Y + border.Y + y);
    }
    CursorPos = core::position2di(x, y);
}

void CUlxDeviceWin32::CCursorControl::setPosition(const core::position2d<s32>& position)
{
    setPosition(position.X, position.Y);
}

// Scales fractions by the reference rectangle, or by the window size given at construction, and
// drops the remainder: 0.5 of 800 is 400, and 0.333 of 100 is 33.
void CUlxDeviceWin32::CCursorControl::setRelativePosition(f32 x, f32 y)
{
    if (UseReferenceRect)
        setPosition(static_cast<s32>(x * static_cast<f32>(ReferenceRect.width())),
                    static_cast<s32>(y * static_cast<f32>(ReferenceRect.height())));
    else
        setPosition(static_cast<s32>(x * static_cast<f32>(WindowWidth)),
                    static_cast<s32>(y * static_cast<f32>(WindowHeight)));
}

void CUlxDeviceWin32::CCursorControl::setRelativePosition(const core::vector2d<f32>& position)
{
    setRelativePosition(position.X, position.Y);
}

core::position2d<s32> CUlxDeviceWin32::CCursorControl::position()
{
    refreshPosition();
    return CursorPos;
}

core::vector2d<f32> CUlxDeviceWin32::CCursorControl::relativePosition()
{
    refreshPosition();
    if (UseReferenceRect)
        return {static_cast<f32>(CursorPos.X) / static_cast<f32>(ReferenceRect.width()),
                static_cast<f32>(CursorPos.Y) / static_cast<f32>(ReferenceRect.height())};
    // The inverses are 0 for a window of zero size, so the result is then 0 instead of a division
    // by zero.
    return {static_cast<f32>(CursorPos.X) * InvWindowWidth, static_cast<f32>(CursorPos.Y) * InvWindowHeight};
}

// Takes a copy, so the caller's rectangle may change or go away afterwards; a changed one has to
// be set again. Null returns to positions relative to the window.
void CUlxDeviceWin32::CCursorControl::setReferenceRect(core::rect<s32>* rect)
{
    if (!rect) {
        UseReferenceRect = false;
        return;
    }
    ReferenceRect = *rect;
    UseReferenceRect = true;
    // Keeps the sides even and never empty, so the relative position has a
    // centre and no division by zero.
    const s32 width = ReferenceRect.width();
    const s32 height = ReferenceRect.height();
    if (width == 0 || (width & 1))
        ++ReferenceRect.LowerRightCorner.X;
    if (height == 0 || (height & 1))
        ++ReferenceRect.LowerRightCorner.Y;
}

// ---- creation ---------------------------------------------------------------

namespace {

// The services built into this engine fill their hooks unless a program (or
// a test) installed its own first.
void installBuiltInServices()
{
    if (!guiEnvironmentCreatorInstalled())
        gui::installGUIEnvironmentCreator();
    if (!sceneManagerCreator())
        scene::installSceneManagerCreator();
    if (!video::meshManipulatorCreator())
        scene::installMeshManipulatorCreator();
    if (!scene::stockSceneNodeCreatorInstalled())
        scene::installStockSceneNodeCreator();
    if (!video::videoStreamCreator())
        video::setVideoStreamCreator(&video::makeDShowVideoStream);
    if (!scene::meshFileCreatorInstalled())
        scene::installMeshFileCreator();
    // Registering replaces the creator and answers the former one. If there was one it is put
    // back, so the built-in driver stays only where the place was empty. The registrations below
    // follow the same pattern.
    if (OpenGLDriverCreator previous = video::registerOpenGLDriver())
        setOpenGLDriverCreator(previous);
    // A program's own type-4 creator (the second build's) stays.
    if (Direct3D9DriverCreator previous = video::registerDirect3D9Driver())
        setDirect3D9DriverCreator(previous);
    if (SoftwareDriverCreator previous = video::registerSoftwareDriver())
        setSoftwareDriverCreator(previous);
    if (SoftwareDriverCreator previous = video::registerTesselDriver())
        setTesselDriverCreator(previous);
}

} // namespace

// Returns a device holding the reference from new, which the caller has to release, or null when a
// driver was asked for and could not be made. For EDT_NULL a missing driver is no failure.
OstriluxDevice* createWin32DeviceFromParameters(const SDeviceCreationRecord& record)
{
    installBuiltInServices();
    CUlxDeviceWin32* device = new CUlxDeviceWin32(record);
    if (!device->videoDriver() && record.driverType != EDT_NULL) {
        // The factory has logged why; let the window see its destroy message.
        device->closeDevice();
        // One pump handles what closeDevice left in the queue while the device still exists; its
        // result doesn't matter, as the device is released next.
        device->run();
        device->releaseReference();
        return nullptr;
    }
    return device;
}

// Shorthand for the common settings. Whatever it doesn't set keeps the default of the creation
// record, so use the record directly for options such as antialias or an external window.
OstriluxDevice* createWin32Device(EDriverType driverType, const core::size2du& windowSize, u8 colourBits,
                                  bool fullscreen, bool stencilBuffer, bool verticalSync, IEventReceiver* receiver)
{
    SDeviceCreationRecord record;
    record.driverType = driverType;
    record.windowWidth = windowSize.Width;
    record.windowHeight = windowSize.Height;
    record.colourBits = colourBits;
    record.fullscreen = fullscreen;
    record.stencilBuffer = stencilBuffer;
    record.verticalSync = verticalSync;
    record.eventReceiver = receiver;
    return createWin32DeviceFromParameters(record);
}

} // namespace ulx
