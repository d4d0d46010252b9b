#pragma once
// The window the environment's addWindow makes: a frame dragged by the
// mouse, brought in front of its siblings when it or a child gets the focus,
// with a close button and (invisible) minimise and restore buttons at the
// right end of its title bar.

#include "gui/IGUIWindow.h"

namespace ulx::gui {

class CGUIButton;

class CGUIWindow : public IGUIWindow
{
public:
    // A tab group and tab stop ordered after the last one of its group.
    CGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle,
               EGUIElementType type = EGUIET_WINDOW);
    ~CGUIWindow() override;

    bool handleEvent(const SEngineEvent& event) override;
    // Without a skin only the children.
    void draw() override;

    IGUIButton* closeButton() const override;
    IGUIButton* minimizeButton() const override;
    IGUIButton* restoreButton() const override;

private:
    // Sends Closed to the parent and, unless it answers true, leaves it.
    void close();

    core::position2di DragStart;
    bool Dragging = false;
    // Each also held by the child list.
    CGUIButton* CloseButton = nullptr;
    CGUIButton* MinimizeButton = nullptr;
    CGUIButton* RestoreButton = nullptr;
};

} // namespace ulx::gui
