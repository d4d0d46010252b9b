#pragma once

#include "gui/IGUIElement.h"
#include "scene/device/SEngineEvent.h"

namespace ulx::gui {

// A GUI event of the given kind that caller raises about itself, as an
// element hands it to its parent.
inline SEngineEvent guiEventFrom(IGUIElement* caller, const EGUIEventKind kind)
{
    SEngineEvent event{};
    event.kind = EEK_GUI;
    event.gui.caller = caller;
    event.gui.element = nullptr;
    event.gui.guiKind = kind;
    return event;
}

} // namespace ulx::gui
