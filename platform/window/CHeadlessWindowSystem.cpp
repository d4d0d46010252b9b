/*
 * Drives the shared window system from injected input instead of a display. Key, mouse and wheel
 * injections become posted messages, with button state kept in the shared `keys` table, while
 * `held` tracks injected keys separately so that Alt combinations are classified at injection
 * time. Setters replace desktop values directly, and the inspection calls read window records or
 * the counts of messages that reached the default procedure.
 */
#include "platform/window/CHeadlessWindowSystem.h"

namespace ulx::os {

void CHeadlessWindowSystem::injectKey(u32 virtualKey, bool down, WindowHandle window)
{
    // The keys as the desktop has them now, ahead of the queue.
    const bool alt = held[EVK_MENU] || virtualKey == EVK_MENU;
    const bool control = held[EVK_CONTROL];
    // Updated after `alt` and `control` are read, so a release is still judged with its key down.
    held[virtualKey & 0xFF] = down;
    // Alt without control turns keys into system keys; F10 is one too.
    const bool system = (alt && !control) || virtualKey == EVK_F1 + 9;
    // With Alt held, X gives EWM_SYSKEYDOWN; with Alt and control held it gives EWM_KEYDOWN.
    const u32 message = system ? (down ? EWM_SYSKEYDOWN : EWM_SYSKEYUP) : (down ? EWM_KEYDOWN : EWM_KEYUP);
    // The repeat count is 1; a release also sets bits 30 and 31, giving 0xC0000001.
    const s64 lParam = 1 | (down ? 0 : (s64(3) << 30));
    postMessage(window ? window : focus, message, virtualKey, lParam);
}

u64 CHeadlessWindowSystem::heldButtons() const
{
    u64 flags = 0;
    // Bit 0x80 of a state byte means down; the other bits must not count here.
    if (keys[0x01] & 0x80) flags |= EMKF_LBUTTON;
    if (keys[0x02] & 0x80) flags |= EMKF_RBUTTON;
    if (keys[0x04] & 0x80) flags |= EMKF_MBUTTON;
    if (keys[EVK_SHIFT] & 0x80) flags |= EMKF_SHIFT;
    if (keys[EVK_CONTROL] & 0x80) flags |= EMKF_CONTROL;
    return flags;
}

void CHeadlessWindowSystem::injectMouse(WindowHandle window, u32 message, s32 x, s32 y)
{
    // The mouse buttons are keys 1, 2 and 4 of the keyboard state.
    switch (message) {
    case EWM_LBUTTONDOWN: setKeyDown(0x01, true); break;
    case EWM_LBUTTONUP: setKeyDown(0x01, false); break;
    case EWM_RBUTTONDOWN: setKeyDown(0x02, true); break;
    case EWM_RBUTTONUP: setKeyDown(0x02, false); break;
    case EWM_MBUTTONDOWN: setKeyDown(0x04, true); break;
    case EWM_MBUTTONUP: setKeyDown(0x04, false); break;
    default: break;
    }
    core::position2di screen(x, y);
    if (clientToScreen(window, screen))
        cursor = screen;
    // The button's state is already updated, so a press carries its own flag in wParam and a
    // release does not.
    postMessage(window, message, heldButtons(), makeLParam(x, y));
}

void CHeadlessWindowSystem::injectWheel(WindowHandle window, s32 delta, s32 screenX, s32 screenY)
{
    // The cast to 16 bits keeps a negative turn out of the higher bits: -120 becomes 0xFF88, so
    // wParam is 0xFF880000 plus the held flags.
    const u64 wParam = (static_cast<u64>(static_cast<u16>(delta)) << 16) | heldButtons();
    postMessage(window, EWM_MOUSEWHEEL, wParam, makeLParam(screenX, screenY));
}

void CHeadlessWindowSystem::setScreenSize(s32 width, s32 height)
{
    screenWidth = width;
    screenHeight = height;
}

void CHeadlessWindowSystem::setFrameMetrics(s32 dialogX, s32 dialogY, s32 sizingX, s32 sizingY, s32 caption)
{
    dialogFrameX = dialogX;
    dialogFrameY = dialogY;
    sizingFrameX = sizingX;
    sizingFrameY = sizingY;
    captionHeight = caption;
}

void CHeadlessWindowSystem::setDisplayModes(const std::vector<SDisplayMode>& list, const SDisplayMode& desktop)
{
    modes = list;
    desktopMode = desktop;
    // The desktop mode is also the one in use until a change succeeds.
    current = desktop;
}

std::vector<u32> CHeadlessWindowSystem::frame(WindowHandle window) const
{
    const SWindowRecord* record = findWindow(window);
    return record ? record->frame : std::vector<u32>();
}

std::string CHeadlessWindowSystem::windowTitle(WindowHandle window) const
{
    const SWindowRecord* record = findWindow(window);
    return record ? record->title : std::string();
}

bool CHeadlessWindowSystem::hasIcon(WindowHandle window) const
{
    const SWindowRecord* record = findWindow(window);
    return record && !record->icon.empty();
}

s32 CHeadlessWindowSystem::defaultHandled(u32 message) const
{
    const auto it = defaults.find(message);
    return it == defaults.end() ? 0 : it->second;
}

s64 CHeadlessWindowSystem::defaultWindowProc(WindowHandle window, u32 message, u64 wParam, s64 lParam)
{
    ++defaults[message];
    return CWindowSystemBase::defaultWindowProc(window, message, wParam, lParam);
}

s32 CHeadlessWindowSystem::changeDisplayMode(const SDisplayMode& mode)
{
    if (forcedChange) {
        // A forced success adopts the mode without looking it up in the list; other forced answers
        // leave `current` alone.
        if (*forcedChange == EDCR_SUCCESSFUL)
            current = mode;
        return *forcedChange;
    }
    return CWindowSystemBase::changeDisplayMode(mode);
}

} // namespace ulx::os
