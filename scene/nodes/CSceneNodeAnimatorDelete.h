#pragma once
// Takes its node out of the scene once the scene time has passed the delete
// time; never in an editor's scene manager ("ULX_Editor").

#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class CSceneNodeAnimatorDelete : public ISceneNodeAnimator
{
public:
    // The scene manager is not counted.
    CSceneNodeAnimatorDelete(ISceneManager* sceneManager, u32 deleteTimeMs);

    // Queues the node again at every call until it is gone.
    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override { return ESNAT_DELETION; }

private:
    u32 DeleteTime;
    ISceneManager* SceneManager;
};

} // namespace ulx::scene
