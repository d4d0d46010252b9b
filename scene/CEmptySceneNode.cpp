/*
 * Registers the node for drawing while it is visible and copies it on request.
 */
#include "scene/CEmptySceneNode.h"

#include "scene/ISceneManager.h"

namespace ulx::scene {

CEmptySceneNode::CEmptySceneNode(ISceneNode* parent, ISceneManager* sceneManager, const s32 id)
    : ISceneNode(parent, sceneManager, id)
{
    setDebugName("CEmptySceneNode");
    setAutomaticCulling(EAC_OFF);
}

void CEmptySceneNode::registerForDrawing()
{
    // Returning here skips the base class's registration as well.
    if (!Visible)
        return;
    SceneManager->registerNodeForPass(this, ESNRP_AUTOMATIC);
    ISceneNode::registerForDrawing();
}

ISceneNode* CEmptySceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void*)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* node = new CEmptySceneNode(newParent, newSceneManager, Id);
    node->cloneMembers(this, newSceneManager);
    node->Box = Box;
    // The parent keeps its own reference, so the one from creation is dropped. Without a parent
    // the caller receives that reference and must release it.
    if (newParent)
        node->releaseReference();
    return node;
}

} // namespace ulx::scene
