#pragma once
// The program's animated mesh node ("kanm"), as far as the scene's
// collision set-up uses it. The animated mesh node itself completes the
// class.

#include "scene/ISceneNode.h"

namespace ulx::scene {

class IAnimatedMesh;

class CKestoAnimatedMeshSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;

    // The animated mesh shown, or null; the node keeps the reference.
    virtual IAnimatedMesh* getMesh() = 0;
    // True when the mesh is a skinned mesh that reports itself static.
    virtual bool hasStaticSkinnedMesh() const = 0;
};

} // namespace ulx::scene
