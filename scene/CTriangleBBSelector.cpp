#include "scene/CTriangleBBSelector.h"

#include "scene/ISceneNode.h"

namespace ulx::scene {

CTriangleBBSelector* CTriangleBBSelector::create(ISceneNode* node)
{
    return node ? new CTriangleBBSelector(node) : nullptr;
}

CTriangleBBSelector* CTriangleBBSelector::create(ISceneNode* node, const core::aabbox3df& box)
{
    return node ? new CTriangleBBSelector(node, box) : nullptr;
}

CTriangleBBSelector::CTriangleBBSelector(ISceneNode* node) : CTriangleSelector(node)
{
    for (u32 i = 0; i < 12; ++i)
        Triangles.append(core::triangle3df());
}

CTriangleBBSelector::CTriangleBBSelector(ISceneNode* node, const core::aabbox3df& box)
    : CTriangleSelector(node), Box(box), FixedBox(true)
{
    core::triangle3df t[12];
    boxTriangles(Box, t);
    for (u32 i = 0; i < 12; ++i)
        Triangles.append(t[i]);
}

void CTriangleBBSelector::boxTriangles(const core::aabbox3df& box, core::triangle3df out[12])
{
    core::vector3df c[8];
    box.corners(c);
    static constexpr u8 order[12][3] = {{3, 0, 2}, {3, 1, 0}, {3, 2, 7}, {7, 2, 6}, {7, 6, 4}, {5, 7, 4},
                                        {5, 4, 0}, {5, 0, 1}, {1, 3, 7}, {1, 7, 5}, {0, 6, 2}, {0, 4, 6}};
    for (u32 i = 0; i < 12; ++i)
        out[i] = core::triangle3df(c[order[i][0]], c[order[i][1]], c[order[i][2]]);
}

s32 CTriangleBBSelector::triangleCount() const
{
    return Disabled ? 0 : 12;
}

void CTriangleBBSelector::allTriangles(core::triangle3df* out, const s32 size, s32& count,
                                       const core::matrix4* transform) const
{
    ISceneNode* node = Node.get();
    if (!node || Disabled)
        return;
    if (!FixedBox) {
        // Queries are const to callers; the box follows the node's.
        auto* self = const_cast<CTriangleBBSelector*>(this);
        self->Box = node->localBoundingBox();
        boxTriangles(self->Box, self->Triangles.pointer());
    }
    CTriangleSelector::allTriangles(out, size, count, transform);
}

ITriangleSelector* CTriangleBBSelector::clone(ISceneNode* newNode) const
{
    if (!newNode)
        return nullptr;
    return new CTriangleBBSelector(newNode);
}

} // namespace ulx::scene
