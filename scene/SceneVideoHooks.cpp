/*
 * Registers a function that makes a new CMeshManipulator at each call, so drivers need not name
 * the class.
 */
#include "scene/SceneVideoHooks.h"

#include "scene/CMeshManipulator.h"
#include "video/VideoCreatorHooks.h"

namespace ulx::scene {

namespace {
IMeshManipulator* makeMeshManipulator()
{
    return new CMeshManipulator();
}
} // namespace

void installMeshManipulatorCreator()
{
    video::setMeshManipulatorCreator(&makeMeshManipulator);
}

} // namespace ulx::scene
