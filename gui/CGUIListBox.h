#pragma once
// The list box the environment's addListBox makes; combo boxes and file
// dialogs show their lists in one.

#include "foundation/core/ulxString.h"
#include "gui/IGUIListBox.h"

#include <vector>

namespace ulx::gui {

class CGUIScrollBar;
class IGUIFont;

class CGUIListBox : public IGUIListBox
{
public:
    // clip false lets the list box and its scroll bar draw beyond the
    // parent; moveOverSelect selects the item under the pointer without a
    // button held. A tab stop ordered after the last one of its group.
    CGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle,
                bool clip = true, bool drawBackground = false, bool moveOverSelect = false);
    ~CGUIListBox() override;

    bool handleEvent(const SEngineEvent& event) override;
    void updateAbsoluteRect() override;
    void draw() override;

    u32 itemCount() const override { return static_cast<u32>(Items.size()); }
    const wchar* listItem(u32 index) const override;
    s32 addItem(const wchar* text, s32 icon) override;
    s32 addItem(const wchar* text) override { return addItem(text, -1); }
    void removeItem(u32 index) override;
    s32 icon(u32 index) const override;
    void setSpriteBank(IGUISpriteBank* bank) override;
    void clear() override;
    s32 selected() const override { return Selected; }
    void setSelected(s32 index) override;
    void setAutoScroll(bool on) override { AutoScroll = on; }
    bool isAutoScroll() const override { return AutoScroll; }
    void setItemOverrideColor(u32 index, EGUIListBoxColor kind, video::SColor color) override;
    void setItemOverrideColor(u32 index, video::SColor color) override;
    void clearItemOverrideColor(u32 index, EGUIListBoxColor kind) override;
    void clearItemOverrideColor(u32 index) override;
    bool hasItemOverrideColor(u32 index, EGUIListBoxColor kind) const override;
    video::SColor itemOverrideColor(u32 index, EGUIListBoxColor kind) const override;
    video::SColor itemDefaultColor(EGUIListBoxColor kind) const override;
    void setItem(u32 index, const wchar* text, s32 icon) override;
    s32 insertItem(u32 index, const wchar* text, s32 icon) override;
    void swapItems(u32 index1, u32 index2) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // At most maxStoredItems items are read.
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // The most items a GUI file can ask for.
    static constexpr s32 maxStoredItems = 100000;

    // ---- for tests and owners --------------------------------------------------------
    CGUIScrollBar* scrollBar() const { return ScrollBar; }
    s32 itemHeight() const { return ItemHeight; }
    s32 iconsWidth() const { return ItemsIconWidth; }
    bool isMoveOverSelect() const { return MoveOverSelect; }
    bool drawsBackground() const { return DrawBackground; }

private:
    struct SOverride
    {
        bool use = false;
        video::SColor color;
    };
    struct ListItem
    {
        core::stringw text;
        s32 icon = -1;
        SOverride overrideColors[EGUI_LBC_COUNT];
    };

    // The skin's default font gives the item height; the scroll bar's range
    // and visibility follow the list's height.
    void recalculateItemHeight();
    void growIconWidth(s32 icon);
    // Scrolls the selected item into view while auto scroll is on.
    void keepSelectionInView();
    // Selects the item at the screen y; reports unless onlyHover.
    void selectNew(s32 y, bool onlyHover);
    void typeAhead(wchar character);
    // ListBoxChanged or ListBoxSelectedAgain to the parent, which may remove
    // this list box: callers that go on afterwards hold a reference.
    void report(EGUIEventKind kind);
    s32 scrollPosition() const;
    void scrollTo(s64 position);
    s64 height() const;
    video::SColor colorOf(const ListItem& item, EGUIListBoxColor kind) const;

    std::vector<ListItem> Items;
    s32 Selected = -1;
    s32 ItemHeight = 0;
    s32 TotalItemHeight = 0;
    s32 ItemsIconWidth = 0;
    IGUIFont* Font = nullptr;
    IGUISpriteBank* SpriteBank = nullptr;
    CGUIScrollBar* ScrollBar = nullptr;
    bool Selecting = false;
    bool DrawBackground;
    bool MoveOverSelect;
    u32 SelectTime = 0;
    bool AutoScroll = true;
    core::stringw KeyBuffer;
    u32 LastKeyTime = 0;
    bool HighlightWhenNotFocused = true;
};

} // namespace ulx::gui
