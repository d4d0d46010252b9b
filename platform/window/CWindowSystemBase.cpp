/*
 * Keeps each window as a record in a map keyed by the number inside its handle, and updates or
 * reads those records, calling a virtual hook where a backend has to act. A class must be
 * registered before a window can be created from it. Posted messages, and those pumpNative adds,
 * wait in one queue until peekMessage hands them out and the caller passes them to
 * dispatchMessage; sendMessage skips the queue and runs the procedure at once. Procedures may call
 * back in and destroy windows, so a record must be looked up again after one has run. Nothing here
 * locks, so calls must not overlap between threads.
 */
#include "platform/window/CWindowSystemBase.h"

#include "platform/window/ulxStretchBitmap.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace ulx::os {

namespace {

// A handle is a number dressed as a pointer and must not be dereferenced; this gives back the map
// key.
u64 windowId(WindowHandle window) { return reinterpret_cast<u64>(window); }

// Every bit of the mask has to be set; a style with just part of it counts as unframed.
bool hasCaption(u32 style) { return (style & EWS_CAPTION) == EWS_CAPTION; }

// Far beyond any display, and within the 16-bit words of the size message;
// a frame buffer at the limit is 1 GB.
constexpr s32 maxClientSide = 16384;

// Kept as s64 so that clamping and the sums in adjustWindowRect are done in 64 bits.
constexpr s64 s32Min = std::numeric_limits<s32>::min();
constexpr s64 s32Max = std::numeric_limits<s32>::max();

s32 clampToS32(s64 value) { return static_cast<s32>(std::clamp(value, s32Min, s32Max)); }

// The span from `low` to `high` in 64 bits, so that no rectangle overflows it.
s64 span(s32 low, s32 high) { return static_cast<s64>(high) - low; }

} // namespace

CWindowSystemBase::CWindowSystemBase()
{
    desktopMode = {screenWidth, screenHeight, 32, 60};
    current = desktopMode;
    modes = {{640, 480, 16, 60}, {640, 480, 32, 60}, {800, 600, 16, 60},
             {800, 600, 32, 60}, {1024, 768, 16, 60}, {1024, 768, 32, 60}};
}

CWindowSystemBase::~CWindowSystemBase() = default;

// Null for an unknown or destroyed window, and for a null handle, since ids start at 1. The record
// sits on the heap, so the pointer survives changes to other map entries but not the erase of its
// own.
CWindowSystemBase::SWindowRecord* CWindowSystemBase::findWindow(WindowHandle window) const
{
    const auto it = windows.find(windowId(window));
    return it == windows.end() ? nullptr : it->second.get();
}

bool CWindowSystemBase::registerWindowClass(const char* className, WindowProc proc)
{
    if (!className || !proc)
        return false;
    // The first registration of a name stays; a second one returns false and leaves the old
    // procedure in place.
    return classes.emplace(className, proc).second;
}

WindowHandle CWindowSystemBase::createWindow(const char* className, const SWindowDesc& desc)
{
    // A null name takes the same way out as an unregistered one, without building a string from
    // null.
    const auto cls = className ? classes.find(className) : classes.end();
    if (cls == classes.end())
        return nullptr;
    auto record = std::make_unique<SWindowRecord>();
    // The id is used up only when the window enters the map, so a failed creation leaves it for
    // the next attempt. Ids of destroyed windows are not handed out again.
    record->handle = reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(nextWindowId));
    record->proc = cls->second;
    record->style = desc.style;
    record->outer = desc.outer;
    record->fullscreen = desc.fullscreen;
    record->openGL = desc.openGL;
    record->glFormat = desc.glFormat;
    // The client area is what the frame of the style leaves of the outer rectangle.
    const core::recti frame = adjustWindowRect(core::recti(0, 0, 0, 0), desc.style);
    // The frame of an empty rectangle is pure border. With the default dialog frame and caption it
    // is 6 x 25, so an outer size of 806 x 625 leaves a client area of 800 x 600.
    const s64 width = span(desc.outer.UpperLeftCorner.X, desc.outer.LowerRightCorner.X) - frame.width();
    const s64 height = span(desc.outer.UpperLeftCorner.Y, desc.outer.LowerRightCorner.Y) - frame.height();
    // Tested before the sizes are narrowed to 32 bits and before the frame buffer is allocated.
    if (width > maxClientSide || height > maxClientSide) {
        std::fprintf(stderr, "Window not created: a client area of %lld x %lld is larger than %d x %d.\n",
                     static_cast<long long>(width), static_cast<long long>(height), maxClientSide, maxClientSide);
        return nullptr;
    }
    // An outer rectangle smaller than its frame gives an empty client area instead of a negative
    // one.
    record->clientWidth = static_cast<s32>(std::max<s64>(0, width));
    record->clientHeight = static_cast<s32>(std::max<s64>(0, height));
    record->frame.assign(static_cast<size_t>(record->clientWidth) * record->clientHeight, 0xFF000000u);
    // The record is not in the map yet, so findWindow does not know the handle while this hook
    // runs. On failure the record is simply dropped.
    if (!nativeCreate(*record))
        return nullptr;
    SWindowRecord* r = record.get();
    const WindowHandle handle = r->handle;
    // Must come before the size message: dispatchMessage finds the procedure through the map.
    windows.emplace(nextWindowId++, std::move(record));
    r->show = ESS_NORMAL;
    sendMessage(handle, EWM_SIZE, 0, makeLParam(r->clientWidth, r->clientHeight));
    // The procedure may have destroyed the window on that message.
    return findWindow(handle) ? handle : nullptr;
}

void CWindowSystemBase::destroyWindow(WindowHandle window)
{
    SWindowRecord* record = findWindow(window);
    // A procedure that destroys its window again from the destroy message
    // must not get that message once more.
    if (!record || record->destroying)
        return;
    // Set before the message goes out, so that a nested call returns early and leaves the cleanup
    // to this one.
    record->destroying = true;
    sendMessage(window, EWM_DESTROY, 0, 0);
    record = findWindow(window);
    if (!record)
        return;
    // The hook runs while the record still exists, so it can read the native pointer; erasing the
    // map entry at the end frees the record.
    nativeDestroy(*record);
    if (captureWindow == window)
        releaseCapture();
    if (active == window)
        active = nullptr;
    if (focus == window)
        focus = nullptr;
    // Drops what is still queued for the window, including messages posted while it handled the
    // destroy message. A quit message carries a null window and stays.
    std::erase_if(queue, [window](const SWindowMessage& m) { return m.window == window; });
    windows.erase(windowId(window));
}

bool CWindowSystemBase::isWindow(WindowHandle window) const { return findWindow(window) != nullptr; }

// Grows a client rectangle to the outer one. With a caption and the default dialog frame, (0, 0,
// 800, 600) becomes (-3, -22, 803, 603); without a full caption it comes back unchanged, even if a
// sizing frame is asked for.
core::recti CWindowSystemBase::adjustWindowRect(const core::recti& client, u32 style) const
{
    if (!hasCaption(style))
        return client;
    const s64 fx = (style & EWS_THICKFRAME) ? sizingFrameX : dialogFrameX;
    const s64 fy = (style & EWS_THICKFRAME) ? sizingFrameY : dialogFrameY;
    // Client sizes come from stored settings: an enlarged side that does not
    // fit is cut to the widest one whose size still does, so that neither
    // this nor its callers' arithmetic overflows.
    const auto enlarge = [](s32 low, s32 high, s64 before, s64 after, s32& outLow, s32& outHigh) {
        outLow = clampToS32(low - before);
        // For 0 to 2147483647 with a border of 3, the low side becomes -3 and the high side is cut
        // to 2147483644, so the size is exactly the s32 maximum.
        outHigh = clampToS32(std::min<s64>(high + after, outLow + s32Max));
    };
    core::recti r;
    enlarge(client.UpperLeftCorner.X, client.LowerRightCorner.X, fx, fx, r.UpperLeftCorner.X, r.LowerRightCorner.X);
    // The caption is added at the top only.
    enlarge(client.UpperLeftCorner.Y, client.LowerRightCorner.Y, fy + captionHeight, fy, r.UpperLeftCorner.Y,
            r.LowerRightCorner.Y);
    return r;
}

s32 CWindowSystemBase::systemMetric(ESystemMetric metric) const
{
    switch (metric) {
    case ESM_CXSCREEN: return screenWidth;
    case ESM_CYSCREEN: return screenHeight;
    case ESM_CXDLGFRAME: return dialogFrameX;
    case ESM_CYDLGFRAME: return dialogFrameY;
    case ESM_CYCAPTION: return captionHeight;
    case ESM_CXFRAME: return sizingFrameX;
    case ESM_CYFRAME: return sizingFrameY;
    }
    // Reached for a metric not in the list.
    return 0;
}

bool CWindowSystemBase::setWindowStyle(WindowHandle window, u32 style)
{
    SWindowRecord* record = findWindow(window);
    if (!record)
        return false;
    // As on Windows the frame is recomputed only when the window is next moved.
    record->style = style;
    nativeStyle(*record);
    return true;
}

// An unknown window gives 0, which looks the same as a window whose style is 0.
u32 CWindowSystemBase::windowStyle(WindowHandle window) const
{
    const SWindowRecord* record = findWindow(window);
    return record ? record->style : 0;
}

void CWindowSystemBase::resizeClient(SWindowRecord& record, s32 width, s32 height, bool sendSize)
{
    // Desktops may report any size; the frame buffer stays within the limit.
    width = std::clamp(width, 0, maxClientSide);
    height = std::clamp(height, 0, maxClientSide);
    // An unchanged size keeps the pixels already in the frame and sends nothing.
    const bool changed = width != record.clientWidth || height != record.clientHeight;
    if (changed) {
        record.clientWidth = width;
        record.clientHeight = height;
        // Size and buffer are replaced together, because stretchBitmap writes to the buffer by
        // these dimensions. The old picture is lost to opaque black.
        record.frame.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    }
    // Sent last: the procedure sees the new size if it asks, and may destroy the window, after
    // which the record must not be touched.
    if (changed && sendSize)
        sendMessage(record.handle, EWM_SIZE, 0, makeLParam(width, height));
}

bool CWindowSystemBase::moveWindow(WindowHandle window, const core::recti& outer)
{
    SWindowRecord* record = findWindow(window);
    if (!record)
        return false;
    // Stored before nativeMove, which gets its target through the record.
    record->outer = outer;
    const core::recti frame = adjustWindowRect(core::recti(0, 0, 0, 0), record->style);
    const s64 width = span(outer.UpperLeftCorner.X, outer.LowerRightCorner.X) - frame.width();
    const s64 height = span(outer.UpperLeftCorner.Y, outer.LowerRightCorner.Y) - frame.height();
    nativeMove(*record);
    // Unlike createWindow, an oversized request is not refused: a client width of 20000 is cut to
    // 16384, while the outer rectangle stays as given.
    resizeClient(*record, clampToS32(width), clampToS32(height), true);
    return true;
}

bool CWindowSystemBase::windowRect(WindowHandle window, core::recti& outer) const
{
    const SWindowRecord* record = findWindow(window);
    if (!record)
        return false;
    outer = record->outer;
    return true;
}

bool CWindowSystemBase::clientRect(WindowHandle window, core::recti& client) const
{
    const SWindowRecord* record = findWindow(window);
    if (!record)
        return false;
    client = core::recti(0, 0, record->clientWidth, record->clientHeight);
    return true;
}

bool CWindowSystemBase::clientToScreen(WindowHandle window, core::position2di& point) const
{
    const SWindowRecord* record = findWindow(window);
    if (!record)
        return false;
    // The upper left corner of the frame is negative, so subtracting it moves inwards. With the
    // default dialog frame and an outer corner at (100, 50), client point (10, 10) becomes (113,
    // 82).
    const core::recti frame = adjustWindowRect(core::recti(0, 0, 0, 0), record->style);
    point.X += record->outer.UpperLeftCorner.X - frame.UpperLeftCorner.X;
    point.Y += record->outer.UpperLeftCorner.Y - frame.UpperLeftCorner.Y;
    return true;
}

void CWindowSystemBase::showWindow(WindowHandle window, EShowState state)
{
    SWindowRecord* record = findWindow(window);
    if (!record)
        return;
    // The requested states are folded into four stored ones; whatever is not listed counts as
    // normal. The client size is not changed here.
    switch (state) {
    case ESS_MINIMIZED:
    case ESS_MINIMIZE:
    case ESS_SHOWMINNOACTIVE: record->show = ESS_MINIMIZED; break;
    case ESS_MAXIMIZED: record->show = ESS_MAXIMIZED; break;
    case ESS_HIDE: record->show = ESS_HIDE; break;
    default: record->show = ESS_NORMAL; break;
    }
    nativeShow(*record);
}

bool CWindowSystemBase::showState(WindowHandle window, EShowState& state) const
{
    const SWindowRecord* record = findWindow(window);
    if (!record)
        return false;
    // Hidden is not reported as a state of its own.
    state = record->show == ESS_HIDE ? ESS_NORMAL : record->show;
    return true;
}

bool CWindowSystemBase::setWindowText(WindowHandle window, const char* text)
{
    SWindowRecord* record = findWindow(window);
    if (!record)
        return false;
    record->title = text ? text : "";
    nativeTitle(*record);
    return true;
}

bool CWindowSystemBase::setWindowIcon(WindowHandle window, const u32* pixels, s32 width, s32 height)
{
    SWindowRecord* record = findWindow(window);
    // The limits on both sides keep the pixel count at or below 1024 x 1024.
    if (!record || !pixels || width <= 0 || height <= 0 || width > 1024 || height > 1024)
        return false;
    // Copies the pixels, so the caller may free them afterwards; it must supply width times height
    // of them.
    record->icon.assign(pixels, pixels + static_cast<size_t>(width) * height);
    record->iconWidth = width;
    record->iconHeight = height;
    nativeIcon(*record);
    return true;
}

// Changes the active window but not the focus; an unknown handle leaves the old one in place.
void CWindowSystemBase::setActiveWindow(WindowHandle window)
{
    if (SWindowRecord* record = findWindow(window))
        active = record->handle;
}

void CWindowSystemBase::setForegroundWindow(WindowHandle window)
{
    if (SWindowRecord* record = findWindow(window)) {
        active = focus = record->handle;
        nativeRaise(*record);
    }
}

WindowHandle CWindowSystemBase::activeWindow() const { return active; }
WindowHandle CWindowSystemBase::focusWindow() const { return focus; }

// Bit 0x80 means held, bit 1 is the toggle. From 0x00 a press gives 0x81, a repeat keeps 0x81,
// release gives 0x01, the next press 0x80 and its release 0x00.
void CWindowSystemBase::setKeyDown(u32 virtualKey, bool down)
{
    if (virtualKey > 0xFF)
        return;
    u8& k = keys[virtualKey];
    if (down) {
        // Auto-repeat sends further key-down messages while the key is held; they must not flip
        // the toggle again.
        if (!(k & 0x80))
            k ^= 1; // toggled on every press, as caps lock shows
        k |= 0x80;
    } else {
        k &= 0x7F;
    }
}

void CWindowSystemBase::noteKeyMessage(const SWindowMessage& message)
{
    switch (message.message) {
    case EWM_KEYDOWN:
    case EWM_SYSKEYDOWN: setKeyDown(static_cast<u32>(message.wParam), true); break;
    case EWM_KEYUP:
    case EWM_SYSKEYUP: setKeyDown(static_cast<u32>(message.wParam), false); break;
    default: break;
    }
}

bool CWindowSystemBase::peekMessage(SWindowMessage& message, bool remove, u32 only)
{
    // Runs on every call, even with messages waiting, so fresh native events are queued before the
    // search.
    pumpNative();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        // EWM_NULL as the filter accepts any message. Those passed over keep their place in the
        // queue.
        if (only != EWM_NULL && it->message != only)
            continue;
        message = *it;
        // A mere look leaves the keyboard state alone, so a key counts as pressed once its message
        // is taken, and one message is not counted twice.
        if (remove) {
            queue.erase(it);
            noteKeyMessage(message);
        }
        return true;
    }
    return false;
}

// A message without a living window, such as the quit message, is ignored and gives 0. The record
// is not used once the procedure has run, since it may be gone by then.
s64 CWindowSystemBase::dispatchMessage(const SWindowMessage& message)
{
    const SWindowRecord* record = findWindow(message.window);
    if (!record || !record->proc)
        return 0;
    return record->proc(message.window, message.message, message.wParam, message.lParam);
}

// Returns the procedure's own result. A key message sent this way does not change the keyboard
// state, which is updated on removal from the queue.
s64 CWindowSystemBase::sendMessage(WindowHandle window, u32 message, u64 wParam, s64 lParam)
{
    return dispatchMessage({window, message, wParam, lParam});
}

bool CWindowSystemBase::postMessage(WindowHandle window, u32 message, u64 wParam, s64 lParam)
{
    // A null window is accepted and the message queued for no window in particular; a handle that
    // is no longer known is refused.
    if (window && !findWindow(window))
        return false;
    queue.push_back({window, message, wParam, lParam});
    return true;
}

void CWindowSystemBase::postQuitMessage(s32 exitCode)
{
    // The cast through u32 prevents sign extension: exit code -1 is stored as 0xFFFFFFFF, and
    // narrowing it to 32 bits gives -1 back.
    queue.push_back({nullptr, EWM_QUIT, static_cast<u64>(static_cast<u32>(exitCode)), 0});
}

s64 CWindowSystemBase::defaultWindowProc(WindowHandle window, u32 message, u64 wParam, s64)
{
    switch (message) {
    case EWM_CLOSE: destroyWindow(window); return 0;
    case EWM_SYSCOMMAND:
        // Windows keeps the low four bits of a system command for itself, so they are masked off
        // before comparing: 0xF012 is treated as 0xF010.
        switch (wParam & 0xFFF0u) {
        // Sent as a message instead of destroying directly, so the window's own procedure can
        // handle or refuse the close.
        case ESC_CLOSE: sendMessage(window, EWM_CLOSE, 0, 0); break;
        case ESC_MINIMIZE: showWindow(window, ESS_MINIMIZED); break;
        case ESC_MAXIMIZE: showWindow(window, ESS_MAXIMIZED); break;
        default: break;
        }
        return 0;
    case EWM_SETCURSOR: setCursorShown(true); return 1;
    default: return 0;
    }
}

// The caller's array must hold 256 bytes. The state follows the key messages taken from the queue
// so far, not keys whose messages still wait.
void CWindowSystemBase::keyboardState(u8 state[256]) const { std::copy(keys, keys + 256, state); }

WindowHandle CWindowSystemBase::capture() const { return captureWindow; }

// Returns the previous holder, null if there was none. An unknown handle changes nothing;
// releasing takes releaseCapture.
WindowHandle CWindowSystemBase::setCapture(WindowHandle window)
{
    const WindowHandle before = captureWindow;
    if (findWindow(window)) {
        captureWindow = window;
        nativeCapture(true);
    }
    return before;
}

// May be called with nothing captured; the hook is told in either case.
void CWindowSystemBase::releaseCapture()
{
    captureWindow = nullptr;
    nativeCapture(false);
}

bool CWindowSystemBase::cursorPosition(core::position2di& screen) const
{
    screen = cursor;
    return true;
}

bool CWindowSystemBase::setCursorPosition(s32 x, s32 y)
{
    cursor = core::position2di(x, y);
    return true;
}

void CWindowSystemBase::setCursorShown(bool shown) { cursorShown = shown; }

s32 CWindowSystemBase::displayModeCount() const { return static_cast<s32>(modes.size()); }

bool CWindowSystemBase::displayMode(s32 index, SDisplayMode& mode) const
{
    if (index < 0 || index >= displayModeCount())
        return false;
    mode = modes[static_cast<size_t>(index)];
    return true;
}

bool CWindowSystemBase::currentDisplayMode(SDisplayMode& mode) const
{
    mode = current;
    return true;
}

s32 CWindowSystemBase::changeDisplayMode(const SDisplayMode& mode)
{
    for (const SDisplayMode& m : modes) {
        // The first match in list order wins, and a frequency of 0 accepts any rate.
        if (m.width == mode.width && m.height == mode.height && m.bitsPerPixel == mode.bitsPerPixel &&
            (mode.frequency == 0 || m.frequency == mode.frequency)) {
            // Takes the list entry rather than the request, so asking for 800 x 600 at 16 bits
            // with frequency 0 records 60 from the default list.
            current = m;
            return EDCR_SUCCESSFUL;
        }
    }
    return EDCR_BADMODE;
}

void CWindowSystemBase::restoreDisplayMode() { current = desktopMode; }

bool CWindowSystemBase::stretchBitmap(WindowHandle window, const SBitmapDesc& bitmap, const void* pixels,
                                      const core::recti& source)
{
    SWindowRecord* record = findWindow(window);
    // With an empty client area there is no buffer to stretch into, so this fails before any
    // drawing.
    if (!record || record->clientWidth <= 0 || record->clientHeight <= 0)
        return false;
    if (!stretchBitmapToArgb(bitmap, pixels, source, record->frame.data(), record->clientWidth,
                             record->clientHeight, static_cast<u32>(record->clientWidth)))
        return false;
    // Reached only after a successful stretch; the result is then whatever the backend reports.
    return nativePresent(*record);
}

// Without a backend override there are no OpenGL contexts, so callers must be ready for null.
IGLContext* CWindowSystemBase::createGLContext(WindowHandle, const SGLPixelFormat&) { return nullptr; }

} // namespace ulx::os
