#pragma once
// What the terrain triangle selector reads of a terrain node: its patch grid,
// its render buffer (two-coordinate vertices, world-space positions) and the
// triangle list of one patch.

#include "foundation/core/ulxArray.h"
#include "scene/ISceneNode.h"

namespace ulx::scene {

class IMeshBuffer;

class ITerrainSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;

    // Patches per side n; patch (x, z) has index x * n + z.
    virtual s32 patchCount() const = 0;
    // Owned by the terrain.
    virtual IMeshBuffer* renderBuffer() = 0;
    // Same space as the render buffer's positions.
    virtual core::aabbox3df patchBoundingBox(s32 patchX, s32 patchZ) const = 0;
    // Fills indices (resized to the number written) with the patch's triangle
    // list at the level of detail (-1: the patch's current one) and returns
    // their number; -1 for a patch or level out of range, -2 when the level
    // to use is negative.
    virtual s32 indicesForPatch(core::array<u32>& indices, s32 patchX, s32 patchZ, s32 levelOfDetail) = 0;
};

} // namespace ulx::scene
