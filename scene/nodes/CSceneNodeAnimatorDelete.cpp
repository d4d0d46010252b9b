/*
 * Checks the scene time on each call and, once it is late enough, passes the node to the scene
 * manager's deletion queue.
 */
#include "scene/nodes/CSceneNodeAnimatorDelete.h"

#include "foundation/io/IAttributes.h"
#include "scene/ISceneManager.h"

namespace ulx::scene {

CSceneNodeAnimatorDelete::CSceneNodeAnimatorDelete(ISceneManager* sceneManager, const u32 deleteTimeMs)
    : DeleteTime(deleteTimeMs), SceneManager(sceneManager)
{
    setDebugName("CSceneNodeAnimatorDelete");
}

void CSceneNodeAnimatorDelete::animateNode(ISceneNode* node, const u32 timeMs)
{
    // The time must be strictly later: with a DeleteTime of 1000, the node is queued from 1001 on.
    if (timeMs <= DeleteTime || !node || !SceneManager)
        return;
    io::IAttributes* parameters = SceneManager->parameters();
    if (parameters && parameters->fetchBool("ULX_Editor"))
        return;
    SceneManager->queueNodeDeletion(node, 0);
}

ISceneNodeAnimator* CSceneNodeAnimatorDelete::clone(ISceneNode*, ISceneManager*, void*)
{
    // The delete time is absolute, so the copy expires at the same moment however late it was
    // made.
    return new CSceneNodeAnimatorDelete(SceneManager, DeleteTime);
}

} // namespace ulx::scene
