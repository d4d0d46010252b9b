#pragma once
// A movable dialog that lists the file system's working directory. It tells
// its parent DialogAccepted or DialogCancelled once and then removes itself.
// Main thread only.

#include "gui/IGUIElement.h"

namespace ulx::gui {

class IGUIFileOpenDialog : public IGUIElement
{
public:
    IGUIFileOpenDialog(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_FILE_OPEN_DIALOG, environment, parent, id, rectangle)
    {
    }

    // The full path of the chosen file; empty while a folder or nothing is
    // chosen. Valid until the choice changes.
    virtual const wchar* fileName() const = 0;
};

} // namespace ulx::gui
