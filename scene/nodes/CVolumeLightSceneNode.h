#pragma once
// The light shaft as one mesh buffer, rebuilt whenever a parameter changes
// and drawn in the transparent pass with the one-texture blend.

#include "scene/CMeshBuffer.h"
#include "scene/IVolumeLightSceneNode.h"

namespace ulx::scene {

class CVolumeLightSceneNode : public IVolumeLightSceneNode
{
public:
    // Subdivisions of 0 are taken as 1, and both are kept within
    // largestSubdivision.
    CVolumeLightSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id, u32 subdivideU, u32 subdivideV,
                          video::SColor foot, video::SColor tail,
                          const core::vector3df& position = core::vector3df(0, 0, 0),
                          const core::vector3df& rotation = core::vector3df(0, 0, 0),
                          const core::vector3df& scale = core::vector3df(1, 1, 1));
    ~CVolumeLightSceneNode() override;

    // The shaft's indices stay 16-bit, and the shared-vertex search is
    // quadratic in the slices: more gives nothing visible.
    static constexpr u32 largestSubdivision = 256;

    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Buffer->BoundingBox; }
    video::SMaterial* material(u32) override { return &Buffer->Material; }
    u32 materialCount() const override { return 1; }
    u32 typeId() const override { return ESNT_CUBE; }
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override;

    void setSubDivideU(u32 count) override;
    void setSubDivideV(u32 count) override;
    u32 subDivideU() const override { return SubdivideU; }
    u32 subDivideV() const override { return SubdivideV; }
    void setFootColour(video::SColor colour) override;
    void setTailColour(video::SColor colour) override;
    video::SColor footColour() const override { return FootColour; }
    video::SColor tailColour() const override { return TailColour; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    const CMeshBuffer<video::S3DVertex>* buffer() const { return Buffer; }
    f32 lightPointDistance() const { return LightPointDistance; }
    const core::vector3df& lightDimensions() const { return LightDimensions; }

private:
    void rebuild();
    void addVertex(const video::S3DVertex& vertex);

    CMeshBuffer<video::S3DVertex>* Buffer = nullptr;
    f32 LightPointDistance = 8.0f;
    u32 SubdivideU;
    u32 SubdivideV;
    video::SColor FootColour;
    video::SColor TailColour;
    core::vector3df LightDimensions{1.0f, 1.2f, 1.0f};
};

} // namespace ulx::scene
