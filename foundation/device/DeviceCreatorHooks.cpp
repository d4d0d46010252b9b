/*
 * Holds the two creator hooks as plain process-wide pointers that start null. A setter stores
 * whatever it is given, null included, and returns the earlier hook, so a caller can put that one
 * back later.
 */
#include "foundation/device/DeviceCreatorHooks.h"

namespace ulx {

namespace {
GUIEnvironmentCreator guiCreator = nullptr;
SceneManagerCreator sceneCreator = nullptr;
} // namespace

GUIEnvironmentCreator setGUIEnvironmentCreator(GUIEnvironmentCreator creator)
{
    const GUIEnvironmentCreator previous = guiCreator;
    guiCreator = creator;
    return previous;
}

GUIEnvironmentCreator guiEnvironmentCreator()
{
    return guiCreator;
}

bool guiEnvironmentCreatorInstalled()
{
    return guiCreator != nullptr;
}

SceneManagerCreator setSceneManagerCreator(SceneManagerCreator creator)
{
    const SceneManagerCreator previous = sceneCreator;
    sceneCreator = creator;
    return previous;
}

SceneManagerCreator sceneManagerCreator()
{
    return sceneCreator;
}

} // namespace ulx
