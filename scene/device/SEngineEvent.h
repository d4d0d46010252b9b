#pragma once
// The record in which every input, log and user event travels to receivers.

#include "foundation/core/ulxTypes.h"
#include "foundation/os/ILogger.h"

namespace ulx {

namespace gui {

class IGUIElement;

// What happened to the caller of a GUI event.
enum class EGUIEventKind : s32 {
    // Sent by the environment.
    FocusLost = 0,
    Focused = 1,
    Hovered = 2,
    HoverLeft = 3,
    // Sent by the elements themselves.
    Closed = 4,
    ButtonClicked = 5,
    ScrollBarChanged = 6,
    CheckBoxChanged = 7,
    ListBoxChanged = 8,
    ListBoxSelectedAgain = 9,
    DialogAccepted = 10,
    DialogCancelled = 11,
    MessageBoxYes = 12,
    MessageBoxNo = 13,
    MessageBoxOk = 14,
    MessageBoxCancel = 15,
    EditBoxEnter = 16,
    TabChanged = 17,
    MenuItemSelected = 18,
    ComboBoxChanged = 19,
    SpinBoxChanged = 20,
    TableChanged = 21,
    TableHeaderChanged = 22,
    TableSelectedAgain = 23
};

} // namespace gui

enum EEventKind : s32 {
    EEK_GUI = 0,
    EEK_MOUSE = 1,
    EEK_KEY = 2,
    EEK_RESERVED = 3, // never produced
    EEK_LOG_TEXT = 4,
    EEK_USER = 5
};

enum EMouseEventKind : s32 {
    EMK_LEFT_PRESSED = 0,
    EMK_RIGHT_PRESSED = 1,
    EMK_MIDDLE_PRESSED = 2,
    EMK_LEFT_RELEASED = 3,
    EMK_RIGHT_RELEASED = 4,
    EMK_MIDDLE_RELEASED = 5,
    EMK_MOVED = 6,
    EMK_WHEEL = 7
};

struct SEngineEvent
{
    struct SGUIEvent
    {
        gui::IGUIElement* caller;
        gui::IGUIElement* element; // the other element involved, or null
        gui::EGUIEventKind guiKind;
    };

    struct SMouseEvent
    {
        s32 x; // client coordinates
        s32 y;
        f32 wheel; // notches; set only for EMK_WHEEL
        EMouseEventKind mouseKind;
    };

    struct SKeyEvent
    {
        // Low byte of the first character the key translates to; 0 for none.
        wchar character;
        // The Windows virtual-key code, unchanged (27 escape, 13 return, ...).
        s32 keyCode;
        bool pressed;
        bool shift;
        bool control;
    };

    struct SLogEvent
    {
        const char* text; // valid only during the call
        ELogLevel level;
    };

    struct SUserEvent
    {
        // The window message's first and second parameter.
        s32 param1;
        s32 param2;
    };

    EEventKind kind;
    union {
        SGUIEvent gui;
        SMouseEvent mouse;
        SKeyEvent key;
        SLogEvent log;
        SUserEvent user;
    };
};

} // namespace ulx
