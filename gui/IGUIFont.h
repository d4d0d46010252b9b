#pragma once
// A font of the GUI environment. Only the drawing the player's loading
// screen uses is declared so far; the fonts complete the interface.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/rect.h"
#include "video/SColor.h"

namespace ulx::gui {

class IGUIFont : public virtual IReferenceCounted
{
public:
    // Draws the text into the rectangle, centred as asked, clipped to the
    // clip rectangle when one is given.
    virtual void draw(const wchar* text, const core::recti& rect, video::SColor colour, bool centreHorizontally,
                      bool centreVertically, const core::recti* clip) = 0;
};

} // namespace ulx::gui
