#pragma once
// A tab control: a strip of tab buttons along its top or bottom edge over a
// body in which one page, the active tab, is visible. A click on a button
// activates its page and reports TabChanged to the parent; two arrow
// buttons scroll the strip when the buttons do not fit. Main thread only.

#include "gui/IGUIElement.h"
#include "video/SColor.h"

namespace ulx::gui {

// A page of a tab control: a container that may fill itself with a colour
// and carries the colour of its caption on the tab button.
class IGUITab : public IGUIElement
{
public:
    IGUITab(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_TAB, environment, parent, id, rectangle)
    {
    }

    // The page's slot in its tab control; -1 for "the next free one".
    virtual s32 number() const = 0;
    virtual void setDrawBackground(bool draw = true) = 0;
    // Does not switch the fill on.
    virtual void setBackgroundColor(video::SColor color) = 0;
    virtual bool isDrawingBackground() const = 0;
    virtual video::SColor backgroundColor() const = 0;
    virtual void setTextColor(video::SColor color) = 0;
    virtual video::SColor textColor() const = 0;
    virtual void setNumber(s32 number) = 0;
};

// Slots may be empty: inserting a page numbered past the count leaves the
// slots between empty, and tab() answers null for them.
class IGUITabControl : public IGUIElement
{
public:
    IGUITabControl(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_TAB_CONTROL, environment, parent, id, rectangle)
    {
    }

    // A new hidden page after the last slot, shown when none is active;
    // null without a skin. The control keeps it.
    virtual IGUITab* addTab(const wchar* caption, s32 id = -1) = 0;
    virtual s32 tabCount() const = 0;
    // Null for an index out of range or an empty slot.
    virtual IGUITab* tab(s32 index) const = 0;
    // False when the page is not in the control.
    virtual bool setActiveTab(IGUITab* tab) = 0;
    // Shows only that page; reports TabChanged when the index changes.
    // False for an index out of range.
    virtual bool setActiveTab(s32 index) = 0;
    // -1 for none.
    virtual s32 activeTab() const = 0;
    // A negative height gives 0.
    virtual void setTabHeight(s32 height) = 0;
    virtual s32 tabHeight() const = 0;
    // EGUIA_UPPERLEFT puts the strip at the top, any other value at the
    // bottom.
    virtual void setTabVerticalAlignment(EGUIAlignment alignment) = 0;
    virtual EGUIAlignment tabVerticalAlignment() const = 0;
    // Added to each caption's width; a negative width gives 0.
    virtual void setTabExtraWidth(s32 width) = 0;
    virtual s32 tabExtraWidth() const = 0;
    // Puts a page that is already a child into the slot its number names,
    // moving a page found there to the end; null and pages already in the
    // control are ignored.
    virtual void insertTab(IGUITab* tab) = 0;
};

} // namespace ulx::gui
