#pragma once
// The context menu the environment's addContextMenu makes, and the base of
// the menu bar.

#include "foundation/core/ulxString.h"
#include "gui/IGUIContextMenu.h"

#include <vector>

namespace ulx::gui {

class IGUIFont;

class CGUIContextMenu : public IGUIContextMenu
{
public:
    // getFocus takes the environment's focus at once; allowFocus false
    // makes a menu that refuses the focus (a sub-menu). It draws beyond
    // its parent.
    CGUIContextMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle,
                    bool getFocus = true, bool allowFocus = true);
    // Releases the sub-menus' references; the children list lets them go.
    ~CGUIContextMenu() override;

    bool handleEvent(const SEngineEvent& event) override;
    // Nothing, children included, without a skin.
    void draw() override;
    // Clears the highlight and hides every sub-menu as well.
    void setVisible(bool visible) override;

    u32 itemCount() const override { return static_cast<u32>(Items.size()); }
    s32 addItem(const wchar* text, s32 commandId = -1, bool enabled = true, bool hasSubMenu = false,
                bool checked = false) override;
    void addSeparator() override;
    const wchar* itemText(u32 index) const override;
    void setItemText(u32 index, const wchar* text) override;
    bool isItemEnabled(u32 index) const override;
    void setItemEnabled(u32 index, bool enabled) override;
    void setItemChecked(u32 index, bool checked) override;
    bool isItemChecked(u32 index) const override;
    void removeItem(u32 index) override;
    void removeAllItems() override;
    s32 selectedItem() const override { return Highlighted; }
    s32 itemCommandId(u32 index) const override;
    void setItemCommandId(u32 index, s32 id) override;
    IGUIContextMenu* subMenu(u32 index) const override;

    // The item references the new menu, which is hidden and refuses the
    // focus from now on; null leaves the item without one.
    virtual void setSubMenu(u32 index, CGUIContextMenu* menu);
    // Sizes the items, the menu and the sub-menus beside their items.
    virtual void recalculateSize();
    // Highlights the item under the point, opening its sub-menu when asked;
    // an open sub-menu is asked first. False when no item is under it.
    virtual bool highlight(const core::position2di& point, bool canOpenSubMenu);
    // 0: no item there, 1: an item was chosen and reported, 2: the item
    // cannot be chosen.
    virtual s32 sendClick(const core::position2di& point);
    // The item's highlight and text rectangles under the menu's absolute
    // rectangle.
    virtual core::recti itemHRect(u32 index, const core::recti& absolute) const;
    virtual core::recti itemRect(u32 index, const core::recti& absolute) const;

    // Also for every sub-menu, at any depth; not referenced.
    void setEventParent(IGUIElement* parent);
    bool hasOpenSubMenu() const;
    void closeAllSubMenus();

    // "ParentItem" ties a sub-menu to its parent's item. At most
    // maxStoredItems items are read.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // The most items a GUI file can ask for.
    static constexpr s32 maxStoredItems = 100000;

    // ---- for tests and owners --------------------------------------------------------
    bool allowsFocus() const { return AllowFocus; }
    IGUIElement* eventParent() const { return EventParent; }
    // The item's size and offset as the last size calculation left them.
    core::size2di itemSize(u32 index) const;
    s32 itemOffset(u32 index) const;
    bool isSeparator(u32 index) const;
    core::position2di position() const { return Pos; }

protected:
    struct SItem
    {
        core::stringw text;
        bool isSeparator = false;
        bool enabled = true;
        bool checked = false;
        core::size2di dim{0, 0};
        // From the top edge in a context menu, from the left in a bar.
        s32 posY = 0;
        CGUIContextMenu* subMenu = nullptr;
        s32 commandId = -1;
    };

    // The item whose sub-menu is open; -1 for none.
    s32 openSubMenuItem() const;
    // MenuItemSelected to the parent, or else to the event parent.
    void reportSelection();
    // A new menu font: the old one released, the new one kept, the size
    // calculated again.
    void followMenuFont(IGUIFont* font);

    s32 Highlighted = -1;
    std::vector<SItem> Items;
    core::position2di Pos;
    u32 ChangeTime = 0;
    IGUIElement* EventParent = nullptr;
    bool AllowFocus;
    IGUIFont* LastFont = nullptr;
};

} // namespace ulx::gui
