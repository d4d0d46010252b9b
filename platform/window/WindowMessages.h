#pragma once
// The numbers of the window services the device was designed against: the
// Windows message ids, virtual-key codes, window styles, show states and
// display-change results. Backends produce and accept exactly these, so the
// device's window procedure reads as it would on Windows.

#include "foundation/core/ulxTypes.h"

namespace ulx::os {

enum EWindowMessage : u32 {
    EWM_NULL = 0x0000,
    EWM_DESTROY = 0x0002,
    EWM_SIZE = 0x0005,
    EWM_ACTIVATE = 0x0006, // wParam 0 inactive, 1 active
    EWM_SETFOCUS = 0x0007,
    EWM_KILLFOCUS = 0x0008,
    EWM_PAINT = 0x000F,
    EWM_CLOSE = 0x0010,
    EWM_QUIT = 0x0012,
    EWM_ERASEBKGND = 0x0014,
    EWM_SETCURSOR = 0x0020,
    EWM_KEYDOWN = 0x0100,
    EWM_KEYUP = 0x0101,
    EWM_CHAR = 0x0102,
    EWM_SYSKEYDOWN = 0x0104,
    EWM_SYSKEYUP = 0x0105,
    EWM_SYSCHAR = 0x0106,
    EWM_SYSCOMMAND = 0x0112,
    EWM_MOUSEMOVE = 0x0200,
    EWM_LBUTTONDOWN = 0x0201,
    EWM_LBUTTONUP = 0x0202,
    EWM_LBUTTONDBLCLK = 0x0203,
    EWM_RBUTTONDOWN = 0x0204,
    EWM_RBUTTONUP = 0x0205,
    EWM_MBUTTONDOWN = 0x0207,
    EWM_MBUTTONUP = 0x0208,
    EWM_MOUSEWHEEL = 0x020A,
    EWM_USER = 0x0400
};

// System commands (wParam of EWM_SYSCOMMAND, low four bits are the system's).
enum ESystemCommand : u32 {
    ESC_MINIMIZE = 0xF020,
    ESC_MAXIMIZE = 0xF030,
    ESC_CLOSE = 0xF060,
    ESC_SCREENSAVE = 0xF140,
    ESC_MONITORPOWER = 0xF170
};

// Mouse-button flags carried in wParam of the mouse messages.
enum EMouseKeyFlags : u32 {
    EMKF_LBUTTON = 0x0001,
    EMKF_RBUTTON = 0x0002,
    EMKF_SHIFT = 0x0004,
    EMKF_CONTROL = 0x0008,
    EMKF_MBUTTON = 0x0010
};

// One notch of the wheel (the signed high word of EWM_MOUSEWHEEL's wParam).
constexpr s32 WHEEL_NOTCH = 120;

enum EVirtualKey : u32 {
    EVK_BACK = 0x08,
    EVK_TAB = 0x09,
    EVK_CLEAR = 0x0C,
    EVK_RETURN = 0x0D,
    EVK_SHIFT = 0x10,
    EVK_CONTROL = 0x11,
    EVK_MENU = 0x12, // Alt
    EVK_PAUSE = 0x13,
    EVK_CAPITAL = 0x14,
    EVK_ESCAPE = 0x1B,
    EVK_SPACE = 0x20,
    EVK_PRIOR = 0x21,
    EVK_NEXT = 0x22,
    EVK_END = 0x23,
    EVK_HOME = 0x24,
    EVK_LEFT = 0x25,
    EVK_UP = 0x26,
    EVK_RIGHT = 0x27,
    EVK_DOWN = 0x28,
    EVK_SNAPSHOT = 0x2C,
    EVK_INSERT = 0x2D,
    EVK_DELETE = 0x2E,
    EVK_0 = 0x30, // '0'..'9' are 0x30..0x39
    EVK_A = 0x41, // 'A'..'Z' are 0x41..0x5A
    EVK_LWIN = 0x5B,
    EVK_RWIN = 0x5C,
    EVK_APPS = 0x5D,
    EVK_NUMPAD0 = 0x60, // ..0x69
    EVK_MULTIPLY = 0x6A,
    EVK_ADD = 0x6B,
    EVK_SEPARATOR = 0x6C,
    EVK_SUBTRACT = 0x6D,
    EVK_DECIMAL = 0x6E,
    EVK_DIVIDE = 0x6F,
    EVK_F1 = 0x70, // ..F24 = 0x87
    EVK_NUMLOCK = 0x90,
    EVK_SCROLL = 0x91,
    EVK_LSHIFT = 0xA0,
    EVK_RSHIFT = 0xA1,
    EVK_LCONTROL = 0xA2,
    EVK_RCONTROL = 0xA3,
    EVK_LMENU = 0xA4,
    EVK_RMENU = 0xA5,
    EVK_OEM_1 = 0xBA,      // ;:
    EVK_OEM_PLUS = 0xBB,   // =+
    EVK_OEM_COMMA = 0xBC,  // ,<
    EVK_OEM_MINUS = 0xBD,  // -_
    EVK_OEM_PERIOD = 0xBE, // .>
    EVK_OEM_2 = 0xBF,      // /?
    EVK_OEM_3 = 0xC0,      // `~
    EVK_OEM_4 = 0xDB,      // [{
    EVK_OEM_5 = 0xDC,      // \|
    EVK_OEM_6 = 0xDD,      // ]}
    EVK_OEM_7 = 0xDE,      // '"
    EVK_OEM_102 = 0xE2     // the extra key of European keyboards: \|
};

// Window styles.
enum EWindowStyle : u32 {
    EWS_POPUP = 0x80000000u,
    EWS_CLIPSIBLINGS = 0x04000000u,
    EWS_CLIPCHILDREN = 0x02000000u,
    EWS_CAPTION = 0x00C00000u,
    EWS_SYSMENU = 0x00080000u,
    EWS_THICKFRAME = 0x00040000u,
    EWS_MINIMIZEBOX = 0x00020000u,
    EWS_MAXIMIZEBOX = 0x00010000u,
    // Caption and system menu: the framed window.
    EWS_FRAMED = 0x06C80000u,
    // The framed window with sizing border and minimise and maximise boxes.
    EWS_FRAMED_RESIZABLE = 0x06CF0000u
};

// Show commands, as given to showWindow and read back from the placement.
enum EShowState : s32 {
    ESS_HIDE = 0,
    ESS_NORMAL = 1,
    ESS_MINIMIZED = 2,
    ESS_MAXIMIZED = 3,
    ESS_SHOW = 5,
    ESS_MINIMIZE = 6,
    ESS_SHOWMINNOACTIVE = 7
};

// Answers of a display-mode change.
enum EDisplayChangeResult : s32 {
    EDCR_SUCCESSFUL = 0,
    EDCR_RESTART = 1,
    EDCR_FAILED = -1,   // the display driver failed the mode
    EDCR_BADMODE = -2,  // the mode is not supported
    EDCR_NOTUPDATED = -3,
    EDCR_BADFLAGS = -4,
    EDCR_BADPARAM = -5
};

// System metrics the device reads.
enum ESystemMetric : s32 {
    ESM_CXSCREEN = 0,
    ESM_CYSCREEN = 1,
    ESM_CXDLGFRAME = 7,
    ESM_CYDLGFRAME = 8,
    ESM_CYCAPTION = 4,
    ESM_CXFRAME = 32, // sizing border
    ESM_CYFRAME = 33
};

// The word halves of message parameters.
constexpr u16 lowWord(u64 value) { return static_cast<u16>(value & 0xFFFFu); }
constexpr u16 highWord(u64 value) { return static_cast<u16>((value >> 16) & 0xFFFFu); }
constexpr s64 makeLParam(s32 low, s32 high)
{
    return static_cast<s64>(static_cast<s32>((static_cast<u32>(high) << 16) | (static_cast<u32>(low) & 0xFFFFu)));
}

} // namespace ulx::os
