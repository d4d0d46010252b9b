#pragma once
// A one-line field showing the selected one of a list of texts, with a
// drop-down button at its right end. A click, Return or Space opens a list
// under the field; a choice there selects the text, closes the list and
// reports ComboBoxChanged to the parent, as do the navigation keys and the
// wheel, which select without opening. Main thread only.

#include "gui/IGUIElement.h"

namespace ulx::gui {

class IGUIComboBox : public IGUIElement
{
public:
    IGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_COMBO_BOX, environment, parent, id, rectangle)
    {
    }

    virtual u32 itemCount() const = 0;
    // Null when the index is not below the count.
    virtual const wchar* item(u32 index) const = 0;
    // Appends the text, selecting it when nothing is selected; answers its
    // index.
    virtual s32 addItem(const wchar* text) = 0;
    // Removing the selected text selects nothing; removing one before it
    // leaves the index where it is.
    virtual void removeItem(u32 index) = 0;
    virtual void clear() = 0;
    // -1 for none.
    virtual s32 selected() const = 0;
    // -1 selects nothing; other indices out of range are ignored. Sends no
    // event.
    virtual void setSelected(s32 index) = 0;
    virtual void setTextAlignment(EGUIAlignment horizontal, EGUIAlignment vertical) = 0;
};

} // namespace ulx::gui
