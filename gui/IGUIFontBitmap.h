#pragma once
// A font whose glyphs are sprites of a sprite bank, for elements that draw a
// glyph on their own (the skin's icons are glyphs of the built-in font).

#include "gui/IGUIFont.h"

namespace ulx::gui {

class IGUISpriteBank;

class IGUIFontBitmap : public IGUIFont
{
public:
    // The bank holding the glyphs; not referenced for the caller.
    virtual IGUISpriteBank* spriteBank() const = 0;
    // The glyph's sprite in the bank; unknown characters give the fallback
    // glyph's, and a font without glyphs -1.
    virtual s32 spriteNumber(wchar character) const = 0;
};

} // namespace ulx::gui
