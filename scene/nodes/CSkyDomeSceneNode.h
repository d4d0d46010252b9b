#pragma once
// A textured part of a sphere made of rings around the active camera, drawn
// in the sky box pass; not drawn in orthogonal views. It cannot be cloned.

#include "scene/CMeshBuffer.h"
#include "scene/ISceneNode.h"

namespace ulx::video {
class ITexture;
}

namespace ulx::scene {

class CSkyDomeSceneNode : public ISceneNode
{
public:
    // horizontal and vertical resolutions of 0 are taken as 1, and both are
    // kept small enough for 16-bit indices; the sphere percentage (1 a
    // hemisphere) is taken as its absolute value, at most 2.
    CSkyDomeSceneNode(video::ITexture* texture, u32 horizontalResolution, u32 verticalResolution,
                      f64 texturePercentage, f64 spherePercentage, ISceneNode* parent, ISceneManager* sceneManager,
                      s32 id);
    ~CSkyDomeSceneNode() override;

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Buffer->BoundingBox; }
    video::SMaterial* material(u32) override { return &Buffer->Material; }
    u32 materialCount() const override { return 1; }
    u32 typeId() const override { return ESNT_SKY_BOX; }

    const CMeshBuffer<video::S3DVertex>* buffer() const { return Buffer; }

private:
    CMeshBuffer<video::S3DVertex>* Buffer = nullptr;
};

} // namespace ulx::scene
