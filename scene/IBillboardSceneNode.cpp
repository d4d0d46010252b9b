/*
 * Constructs the shared scene node base for camera-facing quads.
 */
#include "scene/IBillboardSceneNode.h"

namespace ulx::scene {

// Sets no size or colours: this class has no fields for them, so deriving classes must.
IBillboardSceneNode::IBillboardSceneNode(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                         const core::vector3df& position, ISceneNodeChangeNotifier* notifier)
    : ISceneNode(parent, sceneManager, id, position, core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), notifier)
{
}

} // namespace ulx::scene
