#pragma once
// Hands out world-space triangles of some scene geometry for collision and
// picking. out, size and count: the output array, its capacity and the
// number of triangles written.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/aabbox3d.h"
#include "foundation/core/line3d.h"
#include "foundation/core/triangle3d.h"

namespace ulx::scene {

class ISceneNode;

class ITriangleSelector : public virtual IReferenceCounted
{
public:
    // 0 while a plain, box or octree selector is disabled.
    virtual s32 triangleCount() const = 0;

    virtual void trianglesOnLine(core::triangle3df* out, s32 size, s32& count, const core::line3d& line,
                                 const core::matrix4* transform) const = 0;
    virtual void trianglesInBox(core::triangle3df* out, s32 size, s32& count, const core::aabbox3df& box,
                                const core::matrix4* transform) const = 0;
    virtual void allTriangles(core::triangle3df* out, s32 size, s32& count, const core::matrix4* transform) const = 0;

    // Null for the meta kind.
    virtual ISceneNode* sceneNode() const = 0;
    // Only the meta kind stores it.
    virtual void setNodeToSkip(ISceneNode* node) = 0;
    // True also forgets the node for good (plain, box and octree kinds).
    virtual void setDisabled(bool disabled) = 0;
    // A new selector of the same kind bound to the node, or null.
    virtual ITriangleSelector* clone(ISceneNode* newNode) const = 0;
};

} // namespace ulx::scene
