#pragma once
// A movable frame with a title bar and a close button. A window closes by
// removing itself unless its parent answers Closed with true. Main thread
// only.

#include "gui/IGUIElement.h"

namespace ulx::gui {

class IGUIButton;

class IGUIWindow : public IGUIElement
{
public:
    // Windows of other kinds (message boxes, dialogs) give their own type.
    IGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle,
               EGUIElementType type = EGUIET_WINDOW)
        : IGUIElement(type, environment, parent, id, rectangle)
    {
    }

    // The title-bar buttons, sub-elements of the window; not referenced for
    // the caller. Minimise and restore are made invisible.
    virtual IGUIButton* closeButton() const = 0;
    virtual IGUIButton* minimizeButton() const = 0;
    virtual IGUIButton* restoreButton() const = 0;
};

} // namespace ulx::gui
