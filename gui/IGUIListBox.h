#pragma once
// A vertical, scrollable list of one-line texts, of which at most one is
// selected. The player's debug console is one. Only the operations the
// player uses are declared so far, in their slot order; the list box
// completes the interface.

#include "gui/IGUIElement.h"

namespace ulx::gui {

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
    // Appends a line and answers its index.
    virtual s32 addItem(const wchar* text) = 0;
    // Ignored when the index is not below the count.
    virtual void removeItem(u32 index) = 0;
    // -1 when the index is not below the count; with automatic scrolling on
    // the list keeps the line in view.
    virtual void setSelected(s32 index) = 0;
    virtual void setAutoScroll(bool on) = 0;
};

} // namespace ulx::gui
