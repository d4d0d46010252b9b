#pragma once
// Wires the GUI environment into the device base's GUI creator hook and the
// scene manager's built-in font query. Header-only on purpose: the program
// (or a test), which links the device, the scene manager and this library,
// calls it at start-up, so the GUI library links neither of them.

#include "foundation/device/DeviceCreatorHooks.h"
#include "gui/CGUIEnvironment.h"
#include "scene/SceneCreatorHooks.h"

namespace ulx::gui {

// The environment's built-in font, for the scene manager's text nodes.
inline IGUIFont* builtInFontOf(IGUIEnvironment* environment)
{
    return environment ? environment->builtInFont() : nullptr;
}

// Fills both hooks; the device then creates this environment once its
// driver exists. Main thread only.
inline void installGUIEnvironmentCreator()
{
    setGUIEnvironmentCreator(&createGUIEnvironment);
    scene::setBuiltInFontQuery(&builtInFontOf);
}

} // namespace ulx::gui
