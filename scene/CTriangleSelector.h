#pragma once
// A copy of a mesh's triangles in the mesh's own coordinates, handed out
// through the node's absolute transformation. Base of the bounding-box and
// octree selectors.

#include "foundation/core/ulxArray.h"
#include "scene/ITriangleSelector.h"
#include "scene/SceneNodeLink.h"

namespace ulx::scene {

class IMesh;

class CTriangleSelector : public ITriangleSelector
{
public:
    // Null unless both mesh and node are given.
    static CTriangleSelector* create(const IMesh* mesh, ISceneNode* node, bool skipAlphaRefBuffers);

    CTriangleSelector(const IMesh* mesh, ISceneNode* node, bool skipAlphaRefBuffers);

    s32 triangleCount() const override;
    void trianglesOnLine(core::triangle3df* out, s32 size, s32& count, const core::line3d& line,
                         const core::matrix4* transform) const override;
    void trianglesInBox(core::triangle3df* out, s32 size, s32& count, const core::aabbox3df& box,
                        const core::matrix4* transform) const override;
    void allTriangles(core::triangle3df* out, s32 size, s32& count, const core::matrix4* transform) const override;
    ISceneNode* sceneNode() const override { return Node.get(); }
    void setNodeToSkip(ISceneNode* node) override { (void)node; }
    void setDisabled(bool disabled) override;
    ITriangleSelector* clone(ISceneNode* newNode) const override;

    bool isDisabled() const { return Disabled; }

    // Appends the triangles of every buffer of the mesh, in order.
    static void collectTriangles(const IMesh* mesh, bool skipAlphaRefBuffers, core::array<core::triangle3df>& out);

protected:
    explicit CTriangleSelector(ISceneNode* node) : Node(node) {}

    // transform (or the identity) x the node's absolute transformation.
    core::matrix4 outputTransformation(const core::matrix4* transform) const;

    SceneNodeLink Node;
    core::array<core::triangle3df> Triangles;
    bool Disabled = false;
};

} // namespace ulx::scene
