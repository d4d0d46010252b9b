#pragma once
// A node that shows one static mesh. Main thread only.

#include "scene/ISceneNode.h"

namespace ulx::scene {

class IMesh;

class IMeshSceneNode : public ISceneNode
{
public:
    IMeshSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                   const core::vector3df& position = core::vector3df(0, 0, 0),
                   const core::vector3df& rotation = core::vector3df(0, 0, 0),
                   const core::vector3df& scale = core::vector3df(1, 1, 1),
                   ISceneNodeChangeNotifier* notifier = nullptr)
        : ISceneNode(parent, sceneManager, id, position, rotation, scale, notifier)
    {
    }

    // The node takes a reference to the mesh; null is ignored.
    virtual void setMesh(IMesh* mesh) = 0;
    // No reference for the caller; null when the node has none.
    virtual IMesh* getMesh() = 0;
    // With read-only materials the node draws with the mesh's own materials
    // instead of its copies.
    virtual void setReadOnlyMaterials(bool readOnly) = 0;
    virtual bool isReadOnlyMaterials() const = 0;
};

} // namespace ulx::scene
