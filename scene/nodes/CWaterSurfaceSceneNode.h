#pragma once
// A mesh node whose mesh rolls in waves: the mesh given is kept as the
// source, and a private copy of it is shown with its heights recomputed
// from the source every frame.

#include "scene/nodes/CMeshSceneNode.h"

namespace ulx::scene {

class CWaterSurfaceSceneNode : public CMeshSceneNode
{
public:
    // waveSpeed: virtual milliseconds per radian of phase. mesh may be null.
    CWaterSurfaceSceneNode(f32 waveHeight, f32 waveSpeed, f32 waveLength, IMesh* mesh, ISceneNode* parent,
                           ISceneManager* sceneManager, s32 id,
                           const core::vector3df& position = core::vector3df(0, 0, 0),
                           const core::vector3df& rotation = core::vector3df(0, 0, 0),
                           const core::vector3df& scale = core::vector3df(1, 1, 1));
    ~CWaterSurfaceSceneNode() override;

    void registerForDrawing() override;
    u32 typeId() const override { return ESNT_WATER_SURFACE; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // The mesh the waves are computed from; null without one.
    IMesh* sourceMesh() const { return Source; }

private:
    // Makes the shown mesh the source and shows a copy of it.
    void copyShownMesh();
    void animateSurface();

    f32 WaveLength;
    f32 WaveSpeed;
    f32 WaveHeight;
    IMesh* Source = nullptr;
};

} // namespace ulx::scene
