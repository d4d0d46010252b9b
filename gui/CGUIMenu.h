#pragma once
// The menu bar the environment's addMenu makes: a context menu laid out
// along the top of its parent whose items open their sub-menus below them.
// It never closes itself; losing the focus closes its sub-menus.

#include "gui/CGUIContextMenu.h"

namespace ulx::gui {

class CGUIMenu : public CGUIContextMenu
{
public:
    CGUIMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);

    bool handleEvent(const SEngineEvent& event) override;
    void draw() override;
    // Spans the parent's width.
    void updateAbsoluteRect() override;

    void recalculateSize() override;
    core::recti itemHRect(u32 index, const core::recti& absolute) const override;
    core::recti itemRect(u32 index, const core::recti& absolute) const override;
};

} // namespace ulx::gui
