#pragma once
// A font of the GUI environment: draws one line of text, measures texts and
// finds the character under a pixel. Fonts belong to the environment's font
// cache; skins and elements that keep one hold a reference. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/rect.h"
#include "foundation/core/size2d.h"
#include "video/SColor.h"

namespace ulx::gui {

enum EGUIFontType : s32 {
    EGFT_BITMAP = 0,
    // Fonts that do not tell their kind.
    EGFT_CUSTOM = 3
};

class IGUIFont : public virtual IReferenceCounted
{
public:
    // Draws the text into the rectangle, centred as asked, clipped to the
    // clip rectangle when one is given.
    virtual void draw(const wchar* text, const core::recti& rect, video::SColor colour, bool centreHorizontally,
                      bool centreVertically, const core::recti* clip) = 0;

    // Width of the widest line and height of all lines; a line ends at
    // "\r", "\n" or "\r\n".
    virtual core::size2du dimension(const wchar* text) const = 0;

    // The index of the character under the pixel offset from the text's
    // start; -1 past the end.
    virtual s32 characterAt(const wchar* text, s32 pixelX) const = 0;

    virtual EGUIFontType fontType() const { return EGFT_CUSTOM; }

    // Extra pixels after every character.
    virtual void setCharacterSpacing(s32 spacing) = 0;
    // Extra pixels between lines.
    virtual void setLineSpacing(s32 spacing) = 0;

    // The space that follows the character when it comes after previous;
    // either may be null.
    virtual s32 pairSpacing(const wchar* character = nullptr, const wchar* previous = nullptr) const = 0;
    virtual s32 lineSpacing() const = 0;
};

} // namespace ulx::gui
