/*
 * Constructs the node and turns its automatic culling off, as its constant box says nothing about
 * where its children lie.
 */
#include "scene/CDummyTransformationSceneNode.h"

namespace ulx::scene {

CDummyTransformationSceneNode::CDummyTransformationSceneNode(ISceneNode* parent, ISceneManager* sceneManager,
                                                             const s32 id)
    : IDummyTransformationSceneNode(parent, sceneManager, id)
{
    setDebugName("CDummyTransformationSceneNode");
    setAutomaticCulling(EAC_OFF);
}

} // namespace ulx::scene
