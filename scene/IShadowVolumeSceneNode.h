#pragma once
// A stencil shadow of its parent's mesh, drawn in the shadow pass.

#include "scene/ISceneNode.h"

namespace ulx::scene {

class IMesh;

class IShadowVolumeSceneNode : public ISceneNode
{
public:
    IShadowVolumeSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id)
        : ISceneNode(parent, sceneManager, id, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                     core::vector3df(1, 1, 1))
    {
    }

    // Holds a reference to the new mesh, releases the old one; null allowed.
    virtual void setShadowMesh(IMesh* mesh) = 0;
    // Called by the owner while it draws, once per frame, after its mesh for
    // the frame is ready.
    virtual void rebuildShadowVolumes() = 0;
};

} // namespace ulx::scene
