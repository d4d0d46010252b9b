/*
 * Declares a scene node that holds the merged mesh, an edge list and one point array per volume;
 * rebuildShadowVolumes fills them, and draw and the volume accessors read them.
 */
#pragma once
// Stencil shadow volumes of the parent's mesh, one per shadow-casting light
// near the parent, drawn in the shadow pass. Arrays and volumes are reused
// from frame to frame and only grow.

#include "foundation/core/ulxArray.h"
#include "scene/ESceneNodeTypes.h"
#include "scene/IShadowVolumeSceneNode.h"

namespace ulx::scene {

inline constexpr u32 ESNT_SHADOW_VOLUME = makeNodeTypeId('s', 'h', 'd', 'w');

class CShadowVolumeSceneNode : public IShadowVolumeSceneNode
{
public:
    CShadowVolumeSceneNode(IMesh* shadowMesh, ISceneNode* parent, ISceneManager* sceneManager, s32 id, bool zFail,
                           f32 extrusionDistance);
    ~CShadowVolumeSceneNode() override;

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    u32 typeId() const override { return ESNT_SHADOW_VOLUME; }

    void setShadowMesh(IMesh* mesh) override;
    void rebuildShadowVolumes() override;

    struct SShadowVolume
    {
        // Owned by the node, which frees it in its destructor. Count is the number of points in
        // use, and Capacity the number allocated.
        core::vector3df* Points = nullptr;
        s32 Count = 0;
        s32 Capacity = 0;
    };

    s32 volumeCount() const { return VolumesUsed; }
    // Not range checked: i must be from 0 to volumeCount() - 1. Slots beyond that may hold points
    // of an earlier rebuild.
    const SShadowVolume& volume(s32 i) const { return Volumes[static_cast<u32>(i)]; }

private:
    void createShadowVolume(const core::vector3df& localLight);
    void buildEdgesAndCaps(s32 triangleCount, const core::vector3df& extrusion, SShadowVolume& volume);

    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    core::array<SShadowVolume> Volumes;
    core::vector3df* Vertices = nullptr;
    u16* Indices = nullptr;
    u16* Edges = nullptr;
    // Holds a reference, released on replacement and on destruction.
    IMesh* ShadowMesh = nullptr;
    s32 IndexCapacity = 0;
    s32 VertexCapacity = 0;
    s32 IndexCount = 0;
    s32 VertexCount = 0;
    s32 EdgeCapacity = 0;
    // Counts edges, not values: Edges holds two vertex indices for each.
    s32 EdgeCount = 0;
    s32 VolumesUsed = 0;
    f32 ExtrusionDistance;
    bool ZFail;
};

} // namespace ulx::scene
