#include "scene/CDummyTransformationSceneNode.h"

namespace ulx::scene {

CDummyTransformationSceneNode::CDummyTransformationSceneNode(ISceneNode* parent, ISceneManager* sceneManager,
                                                             const s32 id)
    : ISceneNode(parent, sceneManager, id)
{
    setDebugName("CDummyTransformationSceneNode");
}

ISceneNode* CDummyTransformationSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void*)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* node = new CDummyTransformationSceneNode(newParent, newSceneManager, Id);
    node->cloneMembers(this, newSceneManager);
    node->Box = Box;
    node->RelativeMatrix = RelativeMatrix;
    if (newParent)
        node->releaseReference();
    return node;
}

} // namespace ulx::scene
