#pragma once
// The program's mesh node ("kmsh"), as far as the scene reader, the scene
// writer, the collision set-up and the panorama scene use it. The mesh node
// itself completes the class; sky box and water nodes derive from it.

#include "scene/ISceneNode.h"

namespace ulx::scene {
class IMesh;
}

class IKestoMetaDataContainer;

class CKestoMeshSceneNode : public ulx::scene::ISceneNode
{
public:
    using ulx::scene::ISceneNode::ISceneNode;

    // The mesh shown, or null; the node keeps the reference.
    virtual ulx::scene::IMesh* getMesh() = 0;
    // "Collision": the scene's world selector takes the mesh's triangles.
    virtual bool isCollisionEnabled() const = 0;
    // The node's metadata entries; never null.
    virtual IKestoMetaDataContainer* metaDataContainer() = 0;
    // True when the node's own material copies are stored (no own mesh, and
    // no mesh or read-only materials).
    virtual bool shouldWriteMaterials() const = 0;
    // On: an empty own mesh, also the mesh shown, unless one exists.
    virtual void setUseOwnMesh(bool on) = 0;
};
