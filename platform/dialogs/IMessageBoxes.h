#pragma once
// Modal message boxes as the player asks for them: a title, a text, a set of
// buttons and an icon, answered by the button the user chose. The values are
// those of the Windows message box so callers read like the original design.
// One implementation serves the process at a time; a windowed one replaces
// the headless default, and tests install their own.

#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace os {

enum EMessageBoxButtons : s32 {
    EMBB_OK = 0,
    EMBB_CANCEL_TRY_CONTINUE = 6
};

enum EMessageBoxIcon : s32 {
    EMBI_NONE = 0,
    EMBI_WARNING = 0x30
};

enum EMessageBoxAnswer : s32 {
    EMBA_OK = 1,
    EMBA_CANCEL = 2,
    EMBA_TRY_AGAIN = 10,
    EMBA_CONTINUE = 11
};

class IMessageBoxes
{
public:
    virtual ~IMessageBoxes() = default;

    // Shows the box without an owner window and returns the answer, always
    // one of the buttons offered. Title and text are UTF-8; null is empty.
    virtual EMessageBoxAnswer showMessageBox(const char* title, const char* text,
                                             EMessageBoxButtons buttons, EMessageBoxIcon icon) = 0;
};

// The message boxes in use: the headless ones unless others are installed.
// Main thread only.
IMessageBoxes& messageBoxes();

// Installs a replacement (not owned; null restores the headless one).
// Returns the one installed before, null for the headless one.
IMessageBoxes* setMessageBoxes(IMessageBoxes* boxes);

} // namespace os
} // namespace ulx
