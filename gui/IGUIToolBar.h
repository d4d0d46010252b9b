#pragma once
// A strip as wide as its parent, below the full-width strips already there
// (a menu bar, other tool bars), holding buttons laid out from left to
// right and sized to their images. Main thread only.

#include "gui/IGUIElement.h"

namespace ulx::video {
class ITexture;
}

namespace ulx::gui {

class IGUIButton;

class IGUIToolBar : public IGUIElement
{
public:
    IGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_TOOL_BAR, environment, parent, id, rectangle)
    {
    }

    // A button after the last one, 8 pixels wider and higher than its image;
    // one without an image has no size. Null texts and images mean none.
    // The bar's child list holds the button.
    virtual IGUIButton* addButton(s32 id = -1, const wchar* text = nullptr, const wchar* toolTipText = nullptr,
                                  video::ITexture* image = nullptr, video::ITexture* pressedImage = nullptr,
                                  bool isPushButton = false, bool useAlphaChannel = false) = 0;
};

} // namespace ulx::gui
