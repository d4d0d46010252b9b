#pragma once
// A pop-up list of menu items: texts with an optional check mark, disabled
// items, separators and items that open a cascading sub-menu. A click on an
// enabled item without a sub-menu sends MenuItemSelected to the menu's
// parent (or, without one, to its event parent), which reads the item
// through selectedItem and itemCommandId. One the environment makes closes
// itself as soon as the focus goes elsewhere. The menu bar is one laid out
// along the top of its parent. Main thread only.
//
// Out-of-range indices are ignored by the setters; the getters answer null,
// -1 or false for them.

#include "gui/IGUIElement.h"

namespace ulx::gui {

class IGUIContextMenu : public IGUIElement
{
public:
    IGUIContextMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_CONTEXT_MENU, environment, parent, id, rectangle)
    {
    }

    virtual u32 itemCount() const = 0;
    // A null text makes a separator. With hasSubMenu the item gets a new
    // empty sub-menu whose id is the command id. Answers the item's index.
    virtual s32 addItem(const wchar* text, s32 commandId = -1, bool enabled = true, bool hasSubMenu = false,
                        bool checked = false) = 0;
    virtual void addSeparator() = 0;
    // Valid until the item changes.
    virtual const wchar* itemText(u32 index) const = 0;
    virtual void setItemText(u32 index, const wchar* text) = 0;
    virtual bool isItemEnabled(u32 index) const = 0;
    virtual void setItemEnabled(u32 index, bool enabled) = 0;
    virtual void setItemChecked(u32 index, bool checked) = 0;
    virtual bool isItemChecked(u32 index) const = 0;
    // The item's sub-menu stays a hidden child of the menu.
    virtual void removeItem(u32 index) = 0;
    virtual void removeAllItems() = 0;
    // The highlighted item: during MenuItemSelected, the one chosen; -1 for
    // none.
    virtual s32 selectedItem() const = 0;
    virtual s32 itemCommandId(u32 index) const = 0;
    virtual void setItemCommandId(u32 index, s32 id) = 0;
    // Not referenced for the caller.
    virtual IGUIContextMenu* subMenu(u32 index) const = 0;
};

} // namespace ulx::gui
