#pragma once
// A movable dialog with a colour ring and one row per colour channel. It
// keeps no colour: it tells its parent DialogAccepted or DialogCancelled once
// and then removes itself. Main thread only.

#include "gui/IGUIElement.h"

namespace ulx::gui {

class IGUIColorSelectDialog : public IGUIElement
{
public:
    IGUIColorSelectDialog(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_COLOR_SELECT_DIALOG, environment, parent, id, rectangle)
    {
    }
};

} // namespace ulx::gui
