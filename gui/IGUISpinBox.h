#pragma once
// A number in an edit box with a button above and one below at its right
// edge that add or subtract a step. The value exists only as the edit box's
// text, formatted with a number of decimal places and clamped into a range
// when set. Button clicks and Return report SpinBoxChanged to the parent.
// Main thread only.

#include "gui/IGUIElement.h"

namespace ulx::gui {

class IGUIEditBox;

class IGUISpinBox : public IGUIElement
{
public:
    IGUISpinBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_SPIN_BOX, environment, parent, id, rectangle)
    {
    }

    // The text field, a child of the spin box.
    virtual IGUIEditBox* editBox() const = 0;
    // Formats the value, then clamps it into the range.
    virtual void setValue(f32 value) = 0;
    // The edit box's text read as a number; 0 when it starts with none.
    virtual f32 value() const = 0;
    // Clamps the value into the new range.
    virtual void setRange(f32 min, f32 max) = 0;
    virtual f32 min() const = 0;
    virtual f32 max() const = 0;
    virtual void setStep(f32 step) = 0;
    // -1 formats as "%f" would; other values give that many places (below
    // -1 formats as -1 does). Reformats the value.
    virtual void setDecimalPlaces(s32 places) = 0;
    virtual f32 step() const = 0;
    // A value below the range becomes its minimum, one above its maximum;
    // one that compares with nothing (not a number) stays.
    virtual void clampValue() = 0;
};

} // namespace ulx::gui
