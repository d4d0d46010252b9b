#pragma once
// An action list: the actions a behaviour, a script or a video end runs in
// order on a node of a scene. Only the run is declared so far; the action
// family completes the interface.

#include "foundation/core/IReferenceCounted.h"

namespace ulx {

namespace scene {
class ISceneNode;
class ISceneManager;
} // namespace scene

class IQBActionHandler : public IReferenceCounted
{
public:
    // Runs every action on the node of that scene manager's scene. Node and
    // scene manager are held for the whole run, so an action that switches or
    // reloads the scene leaves the rest of the list running on live objects.
    virtual void runAll(scene::ISceneNode* node, scene::ISceneManager* sceneManager) = 0;
};

} // namespace ulx
