/*
 * The constructor only forwards its arguments to ISceneNode with neutral transformation values;
 * relativeMatrix stays pure virtual, so a derived class must hold the matrix.
 */
#include "scene/IDummyTransformationSceneNode.h"

namespace ulx::scene {

IDummyTransformationSceneNode::IDummyTransformationSceneNode(ISceneNode* parent, ISceneManager* sceneManager,
                                                             const s32 id, ISceneNodeChangeNotifier* notifier)
    : ISceneNode(parent, sceneManager, id, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                 core::vector3df(1, 1, 1), notifier)
{
}

} // namespace ulx::scene
