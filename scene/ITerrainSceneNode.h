#pragma once
// A height-map terrain drawn as a square grid of patches, each at its own
// level of detail. The triangle selector reads its patch grid, its render
// buffer (two-coordinate vertices, world-space positions) and the triangle
// list of one patch. Main thread only.

#include "foundation/core/ulxArray.h"
#include "scene/ISceneNode.h"
#include "video/SColor.h"

namespace ulx::io {
class IReadFile;
}

namespace ulx::scene {

class IDynamicMeshBuffer;
class IMesh;
class IMeshBuffer;

inline constexpr u32 ESNT_TERRAIN = makeNodeTypeId('t', 'e', 'r', 'r');

class ITerrainSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;

    // Patches per side n; patch (row, column) has index row * n + column.
    virtual s32 patchCount() const = 0;
    // Owned by the terrain.
    virtual IMeshBuffer* renderBuffer() = 0;
    // Same space as the render buffer's positions; no range check.
    virtual core::aabbox3df patchBoundingBox(s32 row, s32 column) const = 0;
    // Writes the patch's triangle list at the level of detail (-1: the
    // patch's current one) from the start of indices, whose count becomes
    // patchSize * patchSize * 6 (entries behind the ones written keep what
    // they held), and returns the number written; -1 for a patch or level
    // out of range, -2 when the level to use is negative (not drawn).
    virtual s32 indicesForPatch(core::array<u32>& indices, s32 row, s32 column, s32 levelOfDetail) = 0;

    // The operations below answer as a terrain without a grid does, so a
    // kind that only serves the selector needs nothing more.

    // Indices drawn in the last frame.
    virtual u32 indexCount() const { return 0; }
    // The untransformed grid of the last load; owned by the terrain.
    virtual IMesh* heightMapMesh() { return nullptr; }
    // Appends the whole grid at one level of detail, stitched against the
    // patches' current levels, to buffer.
    virtual void fillMeshBufferForLod(IDynamicMeshBuffer& buffer, s32 levelOfDetail)
    {
        (void)buffer;
        (void)levelOfDetail;
    }
    // Empties out, appends every patch's level in index order, answers the
    // count.
    virtual s32 currentPatchLods(core::array<s32>& out)
    {
        out.clearAll();
        return 0;
    }
    // No range check.
    virtual void setPatchLod(s32 row, s32 column, s32 levelOfDetail)
    {
        (void)row;
        (void)column;
        (void)levelOfDetail;
    }
    virtual core::vector3df terrainCenter() const { return {}; }
    // The height of the terrain surface at a world x and z; 0 without a
    // grid.
    virtual f32 heightAt(f32 x, f32 z) const
    {
        (void)x;
        (void)z;
        return 0;
    }
    virtual void setCameraMovementDelta(f32 delta) { (void)delta; }
    virtual void setCameraRotationDelta(f32 delta) { (void)delta; }
    virtual void setSelectorUpdate(bool update) { (void)update; }
    // Fixes the switching distance of one level; from then on placement no
    // longer recomputes the distances. False for a level out of range.
    virtual bool overrideLodDistance(s32 levelOfDetail, f64 distance)
    {
        (void)levelOfDetail;
        (void)distance;
        return false;
    }
    // How often the texture repeats across the terrain, per coordinate pair.
    virtual void scaleTextureCoordinates(f32 scale1, f32 scale2)
    {
        (void)scale1;
        (void)scale2;
    }
    // The file stays the caller's. False, with a logged message, when
    // nothing was loaded; the node then draws nothing.
    virtual bool loadHeightMapImage(io::IReadFile* file, video::SColor vertexColour, s32 smoothFactor)
    {
        (void)file;
        (void)vertexColour;
        (void)smoothFactor;
        return false;
    }
    // width 0 takes the grid side from the file size.
    virtual bool loadHeightMapRaw(io::IReadFile* file, s32 bitsPerSample, bool signedSamples, bool floatSamples,
                                  s32 width, video::SColor vertexColour, s32 smoothFactor)
    {
        (void)file;
        (void)bitsPerSample;
        (void)signedSamples;
        (void)floatSamples;
        (void)width;
        (void)vertexColour;
        (void)smoothFactor;
        return false;
    }
};

} // namespace ulx::scene
