#pragma once
// A terrain node's triangles by patch, already in world space; queries skip
// whole patches by their boxes.

#include "foundation/core/ulxArray.h"
#include "scene/ITriangleSelector.h"
#include "scene/SceneNodeLink.h"

namespace ulx::scene {

class ITerrainSceneNode;

class CTerrainTriangleSelector : public ITriangleSelector
{
public:
    CTerrainTriangleSelector(ITerrainSceneNode* terrain, s32 levelOfDetail);

    s32 triangleCount() const override { return TotalTriangles; }
    void trianglesOnLine(core::triangle3df* out, s32 size, s32& count, const core::line3d& line,
                         const core::matrix4* transform) const override;
    void trianglesInBox(core::triangle3df* out, s32 size, s32& count, const core::aabbox3df& box,
                        const core::matrix4* transform) const override;
    void allTriangles(core::triangle3df* out, s32 size, s32& count, const core::matrix4* transform) const override;
    ISceneNode* sceneNode() const override;
    void setNodeToSkip(ISceneNode* node) override { (void)node; }
    void setDisabled(bool disabled) override { (void)disabled; }
    ITriangleSelector* clone(ISceneNode* newNode) const override
    {
        (void)newNode;
        return nullptr;
    }

    // Rebuilds the patches from the terrain at the level of detail.
    virtual void setTriangleData(ITerrainSceneNode* terrain, s32 levelOfDetail);

    struct SGeoMipMapTrianglePatch
    {
        core::array<core::triangle3df> Triangles;
        s32 TriangleCount = 0;
        core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    };

    s32 patchCount() const { return PatchCount; }

private:
    template <class Test>
    void gather(core::triangle3df* out, s32 size, s32& count, const core::matrix4* transform,
                const Test& accepts) const;

    SceneNodeLink Terrain;
    core::array<SGeoMipMapTrianglePatch> Patches;
    s32 PatchCount = 0;
    s32 TotalTriangles = 0;
};

} // namespace ulx::scene
