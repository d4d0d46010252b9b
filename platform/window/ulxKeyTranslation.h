#pragma once
// Key translation as the US keyboard layout gives it: the character a
// virtual key makes with the given keyboard state, or none.

#include "foundation/core/ulxTypes.h"

namespace ulx::os {

// The character (1..127) of the key with shift, control and caps lock taken
// from the state (high bit down, low bit toggled); 0 when the key gives none.
// Control with a letter gives its control character (Ctrl+A is 1).
u8 translateKeyToAscii(u32 virtualKey, const u8 keyboardState[256]);

} // namespace ulx::os
