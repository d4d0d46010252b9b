#pragma once
// The twelve triangles of a box: the node's local bounding box, rebuilt on
// every query, or a box given once.

#include "scene/CTriangleSelector.h"

namespace ulx::scene {

class CTriangleBBSelector : public CTriangleSelector
{
public:
    // Null without a node.
    static CTriangleBBSelector* create(ISceneNode* node);
    static CTriangleBBSelector* create(ISceneNode* node, const core::aabbox3df& box);

    explicit CTriangleBBSelector(ISceneNode* node);
    CTriangleBBSelector(ISceneNode* node, const core::aabbox3df& box);

    s32 triangleCount() const override;
    void allTriangles(core::triangle3df* out, s32 size, s32& count, const core::matrix4* transform) const override;
    ITriangleSelector* clone(ISceneNode* newNode) const override;

    // The twelve triangles of a box, in the order the selector writes them.
    static void boxTriangles(const core::aabbox3df& box, core::triangle3df out[12]);

private:
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    bool FixedBox = false;
};

} // namespace ulx::scene
