#pragma once
// Element type ids of the standard GUI elements and their names, the names
// GUI files store elements under.

#include "foundation/core/ulxTypes.h"

namespace ulx::gui {

enum EGUIElementType : s32 {
    EGUIET_BUTTON = 0,
    EGUIET_CHECK_BOX = 1,
    EGUIET_COMBO_BOX = 2,
    EGUIET_CONTEXT_MENU = 3,
    EGUIET_MENU = 4,
    EGUIET_EDIT_BOX = 5,
    EGUIET_FILE_OPEN_DIALOG = 6,
    EGUIET_COLOR_SELECT_DIALOG = 7,
    EGUIET_IN_OUT_FADER = 8,
    EGUIET_IMAGE = 9,
    EGUIET_LIST_BOX = 10,
    EGUIET_MESH_VIEWER = 11,
    EGUIET_MESSAGE_BOX = 12,
    EGUIET_MODAL_SCREEN = 13,
    EGUIET_SCROLL_BAR = 14,
    EGUIET_SPIN_BOX = 15,
    EGUIET_STATIC_TEXT = 16,
    EGUIET_TAB = 17,
    EGUIET_TAB_CONTROL = 18,
    EGUIET_TABLE = 19,
    EGUIET_TOOL_BAR = 20,
    EGUIET_WINDOW = 21,
    // 22 is never used.
    // The root element, and the answer for a name no standard type has.
    EGUIET_ELEMENT = 23
};

// The number of standard types, which have names.
inline constexpr s32 guiStandardElementTypeCount = 22;

// Indexed by type id; null-terminated after "window".
inline constexpr const char* const guiElementTypeNames[] = {
    "button", "checkBox", "comboBox", "contextMenu", "menu", "editBox",
    "fileOpenDialog", "colorSelectDialog", "inOutFader", "image", "listBox", "meshViewer",
    "messageBox", "modalScreen", "scrollBar", "spinBox", "staticText", "tab",
    "tabControl", "table", "toolBar", "window", nullptr};

static_assert(sizeof(guiElementTypeNames) / sizeof(guiElementTypeNames[0]) == guiStandardElementTypeCount + 1);

// How an edge of an element follows its parent when the parent is resized.
enum EGUIAlignment : s32 {
    EGUIA_UPPERLEFT = 0,  // stays where it is
    EGUIA_LOWERRIGHT = 1, // moves by the parent's change in size
    EGUIA_CENTER = 2,     // moves by half of it
    EGUIA_SCALE = 3       // stays at the same fraction of the parent's size
};

// Null-terminated literal list of the alignment attributes.
inline constexpr const char* const guiAlignmentNames[] = {"upperLeft", "lowerRight", "center", "scale", nullptr};

} // namespace ulx::gui
