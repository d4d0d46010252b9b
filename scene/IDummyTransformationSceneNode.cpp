#include "scene/IDummyTransformationSceneNode.h"

namespace ulx::scene {

IDummyTransformationSceneNode::IDummyTransformationSceneNode(ISceneNode* parent, ISceneManager* sceneManager,
                                                             const s32 id)
    : ISceneNode(parent, sceneManager, id, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                 core::vector3df(1, 1, 1))
{
}

} // namespace ulx::scene
