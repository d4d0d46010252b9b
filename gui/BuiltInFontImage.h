#pragma once
// The image of the GUI's built-in font as the program carries it: a Windows
// BMP of 256 x 256 pixels, 8 bits per pixel, whose glyph boxes for the
// characters 32 to 380 are marked by corner pixels; characters 257 to 278
// are the skin's icons. The environment opens it as a read file over this
// block. Made by tools/builtinfont.

#include "foundation/core/ulxTypes.h"

namespace ulx::gui {

inline constexpr u32 builtInFontImageSize = 66614;
extern const u8 builtInFontImage[builtInFontImageSize];

} // namespace ulx::gui
