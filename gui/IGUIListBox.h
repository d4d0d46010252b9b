#pragma once
// A vertical, scrollable list of one-line texts, each with an optional icon
// of the list box's sprite bank, of which at most one is selected. It tells
// its parent of a new selection (ListBoxChanged) and of one repeated within
// 500 ms or confirmed by Return or Space (ListBoxSelectedAgain). The
// player's debug console is one. Main thread only.
//
// Out-of-range indices are ignored by the setters; the getters answer null,
// -1, false or 0 for them.

#include "gui/IGUIElement.h"
#include "video/SColor.h"

namespace ulx::gui {

class IGUISpriteBank;

// The colours an item may override; without an override the skin's colour
// of the kind is used.
enum EGUIListBoxColor : s32 {
    EGUI_LBC_TEXT = 0,           // skin "ButtonText"
    EGUI_LBC_TEXT_HIGHLIGHT = 1, // skin "HighlightText"
    EGUI_LBC_ICON = 2,           // skin "Icon"
    EGUI_LBC_ICON_HIGHLIGHT = 3, // skin "IconHighlight"
    EGUI_LBC_COUNT = 4
};

class IGUIListBox : public IGUIElement
{
public:
    IGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_LIST_BOX, environment, parent, id, rectangle)
    {
    }

    virtual u32 itemCount() const = 0;
    // The item's text, or null when the index is not below the count.
    virtual const wchar* listItem(u32 index) const = 0;
    // Appends a line with an icon (-1 for none) and answers its index.
    virtual s32 addItem(const wchar* text, s32 icon) = 0;
    // Appends a line without icon and answers its index.
    virtual s32 addItem(const wchar* text) = 0;
    virtual void removeItem(u32 index) = 0;
    virtual s32 icon(u32 index) const = 0;
    // The list box references the bank; null is allowed.
    virtual void setSpriteBank(IGUISpriteBank* bank) = 0;
    virtual void clear() = 0;
    // -1 for none.
    virtual s32 selected() const = 0;
    // An index out of range selects nothing. With automatic scrolling on the
    // list keeps the line in view. Sends no event.
    virtual void setSelected(s32 index) = 0;
    virtual void setAutoScroll(bool on) = 0;
    virtual bool isAutoScroll() const = 0;
    virtual void setItemOverrideColor(u32 index, EGUIListBoxColor kind, video::SColor color) = 0;
    // All four kinds.
    virtual void setItemOverrideColor(u32 index, video::SColor color) = 0;
    virtual void clearItemOverrideColor(u32 index, EGUIListBoxColor kind) = 0;
    virtual void clearItemOverrideColor(u32 index) = 0;
    virtual bool hasItemOverrideColor(u32 index, EGUIListBoxColor kind) const = 0;
    // The stored colour, whether or not it is in use.
    virtual video::SColor itemOverrideColor(u32 index, EGUIListBoxColor kind) const = 0;
    // The skin's colour of the kind; 0 without a skin.
    virtual video::SColor itemDefaultColor(EGUIListBoxColor kind) const = 0;
    // Replaces text and icon; the overrides stay.
    virtual void setItem(u32 index, const wchar* text, s32 icon) = 0;
    // Before index, or at the end when it lies past the count; answers the
    // new item's index. The selection index is not adjusted.
    virtual s32 insertItem(u32 index, const wchar* text, s32 icon) = 0;
    virtual void swapItems(u32 index1, u32 index2) = 0;
};

} // namespace ulx::gui
