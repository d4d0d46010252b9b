#pragma once
// A horizontal or vertical bar with an arrow button at each end and a slider
// showing an integer value between 0 and a maximum. Changes the user makes
// are reported to the parent as ScrollBarChanged; the setters report
// nothing. Main thread only.

#include "gui/IGUIElement.h"

namespace ulx::gui {

class IGUIScrollBar : public IGUIElement
{
public:
    IGUIScrollBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_SCROLL_BAR, environment, parent, id, rectangle)
    {
    }

    virtual s32 max() const = 0;
    // Below 1 gives 0, which disables both buttons and hides the slider; the
    // value is clamped again.
    virtual void setMax(s32 max) = 0;
    virtual s32 smallStep() const = 0;
    // Below 1 gives 10.
    virtual void setSmallStep(s32 step) = 0;
    virtual s32 largeStep() const = 0;
    // Below 1 gives 50.
    virtual void setLargeStep(s32 step) = 0;
    virtual s32 value() const = 0;
    // Clamped to 0 ... max.
    virtual void setValue(s32 value) = 0;
};

} // namespace ulx::gui
