/*
 * Runs the shared window system on SDL's video part. Window records belong to the base class; the
 * `native...` methods carry their changes to the SDL window kept in `native`, and `pumpNative`
 * goes the other way, turning SDL events into record updates and posted Windows-style messages.
 * Outer and client rectangles are the same here, because SDL measures windows without their frame.
 * Display modes come from display 0 and are applied to full-screen windows. A GL context borrows
 * its window, so it has to be deleted before that window is destroyed.
 */
#include "platform/window/CSdlWindowSystem.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace ulx::os {

namespace {

// Records keep the window as an untyped pointer; this puts the SDL type back.
SDL_Window* sdl(const void* native) { return static_cast<SDL_Window*>(const_cast<void*>(native)); }

// Compares with the whole mask, so a style with only some of its bits has no caption.
bool hasCaption(u32 style) { return (style & EWS_CAPTION) == EWS_CAPTION; }

// Physical key positions of the US layout to the Windows virtual keys.
u32 virtualKeyOf(SDL_Scancode code)
{
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return EVK_A + (code - SDL_SCANCODE_A);
    // SDL places 0 after 9, so only 1 to 9 map by offset: the 3 key gives EVK_0 + 1 + 2. Zero is
    // left to the switch.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return EVK_0 + 1 + (code - SDL_SCANCODE_1);
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return EVK_F1 + (code - SDL_SCANCODE_F1);
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return EVK_NUMPAD0 + 1 + (code - SDL_SCANCODE_KP_1);
    switch (code) {
    case SDL_SCANCODE_0: return EVK_0;
    case SDL_SCANCODE_RETURN: return EVK_RETURN;
    case SDL_SCANCODE_ESCAPE: return EVK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return EVK_BACK;
    case SDL_SCANCODE_TAB: return EVK_TAB;
    case SDL_SCANCODE_SPACE: return EVK_SPACE;
    case SDL_SCANCODE_MINUS: return EVK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return EVK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return EVK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return EVK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return EVK_OEM_5;
    case SDL_SCANCODE_NONUSHASH: return EVK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return EVK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return EVK_OEM_7;
    case SDL_SCANCODE_GRAVE: return EVK_OEM_3;
    case SDL_SCANCODE_COMMA: return EVK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return EVK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return EVK_OEM_2;
    case SDL_SCANCODE_CAPSLOCK: return EVK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return EVK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return EVK_SCROLL;
    case SDL_SCANCODE_PAUSE: return EVK_PAUSE;
    case SDL_SCANCODE_INSERT: return EVK_INSERT;
    case SDL_SCANCODE_HOME: return EVK_HOME;
    case SDL_SCANCODE_PAGEUP: return EVK_PRIOR;
    case SDL_SCANCODE_DELETE: return EVK_DELETE;
    case SDL_SCANCODE_END: return EVK_END;
    case SDL_SCANCODE_PAGEDOWN: return EVK_NEXT;
    case SDL_SCANCODE_RIGHT: return EVK_RIGHT;
    case SDL_SCANCODE_LEFT: return EVK_LEFT;
    case SDL_SCANCODE_DOWN: return EVK_DOWN;
    case SDL_SCANCODE_UP: return EVK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return EVK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return EVK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return EVK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return EVK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return EVK_ADD;
    case SDL_SCANCODE_KP_ENTER: return EVK_RETURN;
    case SDL_SCANCODE_KP_0: return EVK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return EVK_DECIMAL;
    case SDL_SCANCODE_NONUSBACKSLASH: return EVK_OEM_102;
    case SDL_SCANCODE_APPLICATION: return EVK_APPS;
    // Left and right Ctrl, Shift and Alt each collapse into one key, unlike the two GUI keys
    // below.
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return EVK_CONTROL;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return EVK_SHIFT;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return EVK_MENU;
    case SDL_SCANCODE_LGUI: return EVK_LWIN;
    case SDL_SCANCODE_RGUI: return EVK_RWIN;
    // Zero marks a key with no counterpart; `pumpNative` drops its events.
    default: return 0;
    }
}

// SDL keeps these as global state used by the next window or context creation, so this must run
// just before either.
void setGLAttributes(const SGLPixelFormat& f)
{
    // A 16-bit request asks for at least 5 bits a channel, which both 5-5-5 and 5-6-5 formats
    // meet.
    const bool sixteen = f.colourBits <= 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, f.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, f.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, f.doubleBuffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, f.multisampleSamples ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, f.multisampleSamples);
}

class CSdlGLContext : public IGLContext
{
public:
    CSdlGLContext(SDL_Window* w, SDL_GLContext c) : window(w), context(c) {}
    ~CSdlGLContext() override
    {
        // Released first, so that the thread is not left with a deleted context as its current
        // one.
        if (SDL_GL_GetCurrentContext() == context)
            SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
    }

    bool makeCurrent() override { return SDL_GL_MakeCurrent(window, context) == 0; }
    void swapBuffers() override { SDL_GL_SwapWindow(window); }
    bool setSwapInterval(s32 interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }
    void* procAddress(const char* name) override { return name ? SDL_GL_GetProcAddress(name) : nullptr; }

    // Reads the format actually granted, which may differ from the one requested. SDL answers for
    // the current context, so this one has to be current.
    SGLPixelFormat pixelFormat() const override
    {
        int r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0, doubleBuffer = 0, buffers = 0, samples = 0;
        SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
        SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
        SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
        SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
        SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
        SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
        SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
        SGLPixelFormat f;
        // 8+8+8 gives 24 and is reported as 32; 5+6+5 gives 16 and is reported as 16. Alpha is
        // left out of the sum.
        f.colourBits = static_cast<u8>(r + g + b > 16 ? 32 : 16);
        f.alphaBits = static_cast<u8>(a);
        f.depthBits = static_cast<u8>(depth);
        f.stencilBits = static_cast<u8>(stencil);
        f.doubleBuffer = doubleBuffer != 0;
        // A sample count without a multisample buffer is reported as 0.
        f.multisampleSamples = static_cast<u8>(buffers ? samples : 0);
        return f;
    }

private:
    SDL_Window* window;
    SDL_GLContext context;
};

} // namespace

// Gives null, with the reason on stderr, when SDL's video part does not start; otherwise the
// caller gets a new object whose destructor balances the SDL_InitSubSystem made here.
CSdlWindowSystem* CSdlWindowSystem::create()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "No window system: %s\n", SDL_GetError());
        return nullptr;
    }
    return new CSdlWindowSystem();
}

CSdlWindowSystem::CSdlWindowSystem()
{
    // The window manager draws the frames; their size is not ours to know.
    dialogFrameX = dialogFrameY = sizingFrameX = sizingFrameY = captionHeight = 0;
    readDisplayModes();
    // Caps lock may already be on.
    if (SDL_GetModState() & KMOD_CAPS)
        keys[EVK_CAPITAL] |= 1;
}

// Native windows are destroyed here because a base destructor could no longer reach this class's
// nativeDestroy. The video part closes after them, as they depend on it.
CSdlWindowSystem::~CSdlWindowSystem()
{
    for (auto& [id, record] : windows)
        nativeDestroy(*record);
    windows.clear();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Fills the list from display 0. If the desktop mode cannot be read, `desktopMode` and the screen
// size keep their earlier values.
void CSdlWindowSystem::readDisplayModes()
{
    modes.clear();
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) == 0)
            modes.push_back({m.w, m.h, static_cast<s32>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
    }
    SDL_DisplayMode d;
    if (SDL_GetDesktopDisplayMode(0, &d) == 0) {
        desktopMode = {d.w, d.h, static_cast<s32>(SDL_BITSPERPIXEL(d.format)), d.refresh_rate};
        screenWidth = d.w;
        screenHeight = d.h;
    }
    current = desktopMode;
}

void* CSdlWindowSystem::sdlWindow(WindowHandle window) const
{
    const SWindowRecord* record = findWindow(window);
    return record ? record->native : nullptr;
}

// Looks for the SDL window first, then falls back as described below; on null, `pumpNative` drops
// the event.
CWindowSystemBase::SWindowRecord* CSdlWindowSystem::recordOfSdlId(u32 id) const
{
    SDL_Window* w = SDL_GetWindowFromID(id);
    for (const auto& [key, record] : windows) {
        // Without the check on `w`, an unknown id would match a record whose `native` is null.
        if (w && record->native == w)
            return record.get();
    }
    // Events without a window (as under a display without keyboard focus)
    // go to the focus window, or to the only window there is.
    if (SWindowRecord* r = findWindow(focus))
        return r;
    return windows.size() == 1 ? windows.begin()->second.get() : nullptr;
}

// With no known frame size the outer rectangle equals the client one; nativeMove depends on that.
core::recti CSdlWindowSystem::adjustWindowRect(const core::recti& client, u32) const { return client; }

// SDL reports the top-left of the client area, so adding it is the whole conversion: client (10,
// 20) in a window at (300, 200) is (310, 220). On failure the point is left unchanged.
bool CSdlWindowSystem::clientToScreen(WindowHandle window, core::position2di& point) const
{
    const SWindowRecord* record = findWindow(window);
    if (!record || !record->native)
        return false;
    int x = 0, y = 0;
    SDL_GetWindowPosition(sdl(record->native), &x, &y);
    point.X += x;
    point.Y += y;
    return true;
}

// Asks SDL for its live flags rather than the record, since the user may have changed the state on
// the desktop. A hidden window that is neither minimised nor maximised comes out as ESS_NORMAL.
bool CSdlWindowSystem::showState(WindowHandle window, EShowState& state) const
{
    const SWindowRecord* record = findWindow(window);
    if (!record || !record->native)
        return false;
    const Uint32 flags = SDL_GetWindowFlags(sdl(record->native));
    state = (flags & SDL_WINDOW_MINIMIZED) ? ESS_MINIMIZED : (flags & SDL_WINDOW_MAXIMIZED) ? ESS_MAXIMIZED : ESS_NORMAL;
    return true;
}

bool CSdlWindowSystem::cursorPosition(core::position2di& screen) const
{
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    screen = core::position2di(x, y);
    return true;
}

bool CSdlWindowSystem::setCursorPosition(s32 x, s32 y)
{
    cursor = core::position2di(x, y);
    if (SDL_WarpMouseGlobal(x, y) == 0)
        return true;
    // Without global warping, move it inside the window that holds the point.
    for (const auto& [key, record] : windows) {
        core::position2di origin;
        if (record->native && clientToScreen(record->handle, origin)) {
            // Subtracting the window's origin gives client coordinates: (500, 300) with origin
            // (200, 100) becomes (300, 200).
            SDL_WarpMouseInWindow(sdl(record->native), x - origin.X, y - origin.Y);
            return true;
        }
    }
    return false;
}

void CSdlWindowSystem::setCursorShown(bool shown)
{
    // SDL is called only on a change, so `cursorShown` has to match SDL's own state.
    if (shown != cursorShown)
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    cursorShown = shown;
}

// Chooses the first listed mode that fits, then puts the full-screen windows into it. With no
// full-screen window nothing native changes and only `current` is recorded.
s32 CSdlWindowSystem::changeDisplayMode(const SDisplayMode& mode)
{
    const SDisplayMode* found = nullptr;
    for (const SDisplayMode& m : modes) {
        // Some displays report 24 bits for their 32-bit modes.
        const bool bits = m.bitsPerPixel == mode.bitsPerPixel || (mode.bitsPerPixel == 32 && m.bitsPerPixel == 24);
        // Frequency 0 accepts any rate: a request for 1280x720 at 32 bits and 0 Hz takes the first
        // 1280x720 entry of 24 or 32 bits.
        if (m.width == mode.width && m.height == mode.height && bits &&
            (mode.frequency == 0 || m.frequency == mode.frequency)) {
            found = &m;
            break;
        }
    }
    if (!found)
        return EDCR_BADMODE;
    // The format stays 0, which leaves the pixel format to SDL.
    SDL_DisplayMode want{};
    want.w = found->width;
    want.h = found->height;
    want.refresh_rate = found->frequency;
    SDL_DisplayMode closest;
    if (!SDL_GetClosestDisplayMode(0, &want, &closest))
        return EDCR_BADMODE;
    for (auto& [key, record] : windows) {
        if (!record->fullscreen || !record->native)
            continue;
        // The mode is set before full screen is entered, because SDL switches the display to the
        // window's stored mode at that point.
        if (SDL_SetWindowDisplayMode(sdl(record->native), &closest) != 0 ||
            SDL_SetWindowFullscreen(sdl(record->native), SDL_WINDOW_FULLSCREEN) != 0)
            return EDCR_FAILED;
    }
    // Reached only when no window refused; until then `current` keeps the old mode.
    current = *found;
    return EDCR_SUCCESSFUL;
}

// Takes the windows out of full screen, on which SDL gives the desktop its mode back. `fullscreen`
// stays set in the records, so a later changeDisplayMode takes the same windows in again.
void CSdlWindowSystem::restoreDisplayMode()
{
    for (auto& [key, record] : windows) {
        if (record->fullscreen && record->native)
            SDL_SetWindowFullscreen(sdl(record->native), 0);
    }
    current = desktopMode;
}

IGLContext* CSdlWindowSystem::createGLContext(WindowHandle window, const SGLPixelFormat& format)
{
    SWindowRecord* record = findWindow(window);
    // SDL makes contexts only for windows created with SDL_WINDOW_OPENGL, which nativeCreate sets
    // from this same `openGL` field.
    if (!record || !record->native || !record->openGL)
        return nullptr;
    setGLAttributes(format);
    SDL_GLContext context = SDL_GL_CreateContext(sdl(record->native));
    if (!context)
        return nullptr;
    return new CSdlGLContext(sdl(record->native), context);
}

bool CSdlWindowSystem::nativeCreate(SWindowRecord& record)
{
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (!hasCaption(record.style))
        flags |= SDL_WINDOW_BORDERLESS;
    if (record.style & EWS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    if (record.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    // Some platforms fix a window's pixel format at creation, so the attributes are needed before
    // SDL_CreateWindow and not only before the context.
    if (record.openGL) {
        flags |= SDL_WINDOW_OPENGL;
        setGLAttributes(record.glFormat);
    }
    // SDL takes the client size here; a zero width or height is raised to 1.
    SDL_Window* w = SDL_CreateWindow("", record.outer.UpperLeftCorner.X, record.outer.UpperLeftCorner.Y,
                                     std::max(1, record.clientWidth), std::max(1, record.clientHeight), flags);
    if (!w) {
        std::fprintf(stderr, "Window not created: %s\n", SDL_GetError());
        return false;
    }
    record.native = w;
    return true;
}

void CSdlWindowSystem::nativeDestroy(SWindowRecord& record)
{
    if (record.native)
        SDL_DestroyWindow(sdl(record.native));
    // Cleared so that a second call, such as the one from the destructor, does nothing.
    record.native = nullptr;
}

void CSdlWindowSystem::nativeMove(SWindowRecord& record)
{
    if (!record.native)
        return;
    SDL_SetWindowPosition(sdl(record.native), record.outer.UpperLeftCorner.X, record.outer.UpperLeftCorner.Y);
    // The outer size serves as SDL's client size, which holds because adjustWindowRect adds no
    // frame.
    SDL_SetWindowSize(sdl(record.native), std::max(1, record.outer.width()), std::max(1, record.outer.height()));
}

void CSdlWindowSystem::nativeShow(SWindowRecord& record)
{
    if (!record.native)
        return;
    SDL_Window* w = sdl(record.native);
    switch (record.show) {
    case ESS_MINIMIZED: SDL_MinimizeWindow(w); break;
    case ESS_MAXIMIZED: SDL_MaximizeWindow(w); break;
    case ESS_HIDE: SDL_HideWindow(w); break;
    default:
        // A hidden window has to reappear first; the restore is then made only for one that is
        // minimised or maximised.
        SDL_ShowWindow(w);
        if (SDL_GetWindowFlags(w) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
            SDL_RestoreWindow(w);
        break;
    }
}

// Only the caption and the thick frame reach the SDL window; other style bits have no effect here.
void CSdlWindowSystem::nativeStyle(SWindowRecord& record)
{
    if (!record.native)
        return;
    SDL_SetWindowBordered(sdl(record.native), hasCaption(record.style) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(sdl(record.native), (record.style & EWS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

void CSdlWindowSystem::nativeTitle(SWindowRecord& record)
{
    if (record.native)
        SDL_SetWindowTitle(sdl(record.native), record.title.c_str());
}

void CSdlWindowSystem::nativeIcon(SWindowRecord& record)
{
    if (!record.native || record.icon.empty())
        return;
    // The surface uses the record's pixels in place at 4 bytes each, so an icon 32 wide has rows
    // of 128 bytes. SDL_SetWindowIcon takes its own copy, which is why the surface can be freed
    // right after.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(record.icon.data(), record.iconWidth, record.iconHeight, 32,
                                                        record.iconWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s)
        return;
    SDL_SetWindowIcon(sdl(record.native), s);
    SDL_FreeSurface(s);
}

void CSdlWindowSystem::nativeRaise(SWindowRecord& record)
{
    if (record.native)
        SDL_RaiseWindow(sdl(record.native));
}

void CSdlWindowSystem::nativeCapture(bool on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

bool CSdlWindowSystem::nativePresent(SWindowRecord& record)
{
    if (!record.native || record.frame.empty())
        return false;
    // Fetched for each present, as SDL invalidates the surface when the window is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(sdl(record.native));
    if (!surface)
        return false;
    // During a resize the surface and the record may differ in size; only the area they share is
    // copied.
    const int w = std::min(surface->w, record.clientWidth);
    const int h = std::min(surface->h, record.clientHeight);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    // Source rows lie a full clientWidth apart even when fewer pixels are copied; the target's
    // format and pitch come from the surface.
    const int converted = SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, record.frame.data(), record.clientWidth * 4,
                                            surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return converted == 0 && SDL_UpdateWindowSurface(sdl(record.native)) == 0;
}

// Handles events until SDL has none left. State such as `focus` and `lastMouse` changes here at
// once, while windows learn of it through the posted messages.
void CSdlWindowSystem::pumpNative()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: postQuitMessage(0); break;

        case SDL_WINDOWEVENT: {
            SWindowRecord* r = recordOfSdlId(e.window.windowID);
            if (!r)
                break;
            switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED: resizeClient(*r, e.window.data1, e.window.data2, true); break;
            case SDL_WINDOWEVENT_MOVED:
                // Only the record follows the move; no message is posted here for it.
                r->outer = core::recti(core::position2di(e.window.data1, e.window.data2),
                                       core::size2di(r->clientWidth, r->clientHeight));
                break;
            // A minimised window counts as a client area of 0 by 0, so the restore case below has
            // to bring the real size back.
            case SDL_WINDOWEVENT_MINIMIZED: resizeClient(*r, 0, 0, true); break;
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_RESTORED: {
                // These events carry no size, so SDL is asked for it.
                int w = 0, h = 0;
                SDL_GetWindowSize(sdl(r->native), &w, &h);
                resizeClient(*r, w, h, true);
                break;
            }
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                active = focus = r->handle;
                postMessage(r->handle, EWM_ACTIVATE, 1, 0);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // Cleared only if still this window's: when another window's gain arrives first,
                // its focus must survive.
                if (active == r->handle)
                    active = nullptr;
                if (focus == r->handle)
                    focus = nullptr;
                postMessage(r->handle, EWM_ACTIVATE, 0, 0);
                break;
            // The request is only posted; the SDL window and its record stay as they are.
            case SDL_WINDOWEVENT_CLOSE: postMessage(r->handle, EWM_SYSCOMMAND, ESC_CLOSE, 0); break;
            case SDL_WINDOWEVENT_EXPOSED:
                // Shows the last frame again at once, without waiting for the paint message to be
                // handled.
                nativePresent(*r);
                postMessage(r->handle, EWM_PAINT, 0, 0);
                break;
            default: break;
            }
            break;
        }

        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            SWindowRecord* r = recordOfSdlId(e.key.windowID);
            const u32 vk = virtualKeyOf(e.key.keysym.scancode);
            if (!r || !vk)
                break;
            const bool down = e.type == SDL_KEYDOWN;
            const Uint16 mod = e.key.keysym.mod;
            // Alt makes a key a system key unless control is down too. Alt itself is named because
            // SDL has already cleared its modifier on release; EVK_F1 + 9 is F10.
            const bool system = ((mod & KMOD_ALT) && !(mod & KMOD_CTRL)) || vk == EVK_MENU || vk == EVK_F1 + 9;
            const u32 message = system ? (down ? EWM_SYSKEYDOWN : EWM_SYSKEYUP) : (down ? EWM_KEYDOWN : EWM_KEYUP);
            // Repeat count 1, then the scancode from bit 16, then bit 30 for a key that was
            // already down and bit 31 for a release. For A, scancode 4, a first press gives
            // 0x00040001 and the release 0xC0040001.
            const s64 lParam = 1 | (static_cast<s64>(e.key.keysym.scancode & 0xFF) << 16) |
                               (e.key.repeat || !down ? (s64(1) << 30) : 0) | (down ? 0 : (s64(1) << 31));
            postMessage(r->handle, message, vk, lParam);
            break;
        }

        case SDL_MOUSEMOTION: {
            SWindowRecord* r = recordOfSdlId(e.motion.windowID);
            if (!r)
                break;
            lastMouse = core::position2di(e.motion.x, e.motion.y);
            u64 buttons = 0;
            if (e.motion.state & SDL_BUTTON_LMASK) buttons |= EMKF_LBUTTON;
            if (e.motion.state & SDL_BUTTON_RMASK) buttons |= EMKF_RBUTTON;
            if (e.motion.state & SDL_BUTTON_MMASK) buttons |= EMKF_MBUTTON;
            // Posted ahead of the move, so the window can choose its cursor first.
            postMessage(r->handle, EWM_SETCURSOR, reinterpret_cast<u64>(r->handle), 1);
            postMessage(r->handle, EWM_MOUSEMOVE, buttons, makeLParam(e.motion.x, e.motion.y));
            break;
        }

        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            SWindowRecord* r = recordOfSdlId(e.button.windowID);
            if (!r)
                break;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            u32 message = 0;
            u32 key = 0;
            switch (e.button.button) {
            case SDL_BUTTON_LEFT: message = down ? EWM_LBUTTONDOWN : EWM_LBUTTONUP; key = 0x01; break;
            case SDL_BUTTON_RIGHT: message = down ? EWM_RBUTTONDOWN : EWM_RBUTTONUP; key = 0x02; break;
            case SDL_BUTTON_MIDDLE: message = down ? EWM_MBUTTONDOWN : EWM_MBUTTONUP; key = 0x04; break;
            default: break;
            }
            // Further buttons have no message here and leave the key states and `lastMouse`
            // untouched.
            if (!message)
                break;
            setKeyDown(key, down);
            lastMouse = core::position2di(e.button.x, e.button.y);
            postMessage(r->handle, message, 0, makeLParam(e.button.x, e.button.y));
            break;
        }

        case SDL_MOUSEWHEEL: {
            SWindowRecord* r = recordOfSdlId(e.wheel.windowID);
            // A purely horizontal turn has y 0 and is ignored.
            if (!r || e.wheel.y == 0)
                break;
            s32 notches = e.wheel.y;
            // A flipped wheel reports the opposite sign; negating brings back the usual direction.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                notches = -notches;
            // The position comes from the last motion or button event, in client coordinates, and
            // is turned into a screen one: (100, 50) in a window at (300, 200) gives (400, 250).
            core::position2di screen = lastMouse;
            clientToScreen(r->handle, screen);
            // The 16-bit cast keeps a negative turn within bits 16 to 31 of wParam.
            const u64 wParam = static_cast<u64>(static_cast<u16>(notches * WHEEL_NOTCH)) << 16;
            postMessage(r->handle, EWM_MOUSEWHEEL, wParam, makeLParam(screen.X, screen.Y));
            break;
        }

        default: break;
        }
    }
}

} // namespace ulx::os
