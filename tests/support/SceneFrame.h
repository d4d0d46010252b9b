#pragma once
// Runs scene frames on the recording null driver: places the engine camera
// and draws one frame through the scene manager's real drawAll, so a test
// reads the driver calls pass by pass.

#include "scene/CCameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "support/RecordingNullDriver.h"

namespace ulx::test {

struct SCameraPlacement
{
    core::vector3df position{0, 0, 0};
    core::vector3df target{0, 0, 100};
    core::vector3df up{0, 1, 0};
    f32 nearValue = 1.0f;
    f32 farValue = 3000.0f;
    bool orthogonal = false;
};

// A new engine camera under the root, placed as given and made the active
// camera; the root holds it.
inline scene::CCameraSceneNode* placeCamera(scene::ISceneManager* manager, const SCameraPlacement& placement)
{
    auto* camera = new scene::CCameraSceneNode(manager->rootNode(), manager, -1, placement.position, placement.target);
    camera->setUpVector(placement.up);
    camera->setNearValue(placement.nearValue);
    camera->setFarValue(placement.farValue);
    if (placement.orthogonal)
        camera->setProjectionMatrix(camera->projectionMatrix(), true);
    manager->setActiveCamera(camera);
    camera->releaseReference();
    return camera;
}

// Clears the driver's records and draws one frame; every record made during
// it carries the pass the scene manager was drawing.
inline void drawFrame(scene::ISceneManager* manager, RecordingNullDriver* driver)
{
    driver->clearRecords();
    driver->passOf = [manager] { return manager->currentPass(); };
    manager->drawAll(nullptr, nullptr);
    driver->passOf = nullptr;
}

} // namespace ulx::test
