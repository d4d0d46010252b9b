#pragma once
// A labelled box that toggles when clicked or when Return or Space is
// released over it, and reports CheckBoxChanged to its parent. Main thread
// only.

#include "gui/IGUIElement.h"

namespace ulx::gui {

class IGUICheckBox : public IGUIElement
{
public:
    IGUICheckBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_CHECK_BOX, environment, parent, id, rectangle)
    {
    }

    // Reports nothing.
    virtual void setChecked(bool checked) = 0;
    virtual bool isChecked() const = 0;
};

} // namespace ulx::gui
