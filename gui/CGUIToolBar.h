#pragma once
// The tool bar the environment's addToolBar makes.

#include "gui/IGUIToolBar.h"

namespace ulx::gui {

class CGUIToolBar : public IGUIToolBar
{
public:
    // The rectangle is replaced: the bar spans its parent (100 pixels wide
    // without one) below the full-width strips made before it and is as
    // high as the skin's menu height.
    CGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);

    // Takes a left press inside it, so that it does not reach what lies
    // beneath.
    bool handleEvent(const SEngineEvent& event) override;
    // Keeps the parent's width.
    void updateAbsoluteRect() override;
    // Without a skin nothing, children included.
    void draw() override;

    IGUIButton* addButton(s32 id = -1, const wchar* text = nullptr, const wchar* toolTipText = nullptr,
                          video::ITexture* image = nullptr, video::ITexture* pressedImage = nullptr,
                          bool isPushButton = false, bool useAlphaChannel = false) override;

private:
    // Where the next button's position is worked out from.
    s32 ButtonX = 5;
};

} // namespace ulx::gui
