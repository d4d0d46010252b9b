#pragma once
// The MD3 mesh: the file's data as read, and on request the static mesh of
// one frame (one standard-vertex buffer per surface, positions and normals
// interpolated between two file frames) with the tags of that frame.

#include "scene/CMeshBuffer.h"
#include "scene/IAnimatedMeshMD3.h"
#include "scene/SMesh.h"

namespace ulx::io {
class IReadFile;
}

namespace ulx::scene {

class CAnimatedMeshMD3 : public IAnimatedMeshMD3
{
public:
    CAnimatedMeshMD3();
    ~CAnimatedMeshMD3() override;

    // The model index is ignored. False, with a logged message, for a file
    // that is not a sound MD3.
    bool readFile(u32 modelIndex, io::IReadFile* file);

    // The buffers are reached through meshForFrame.
    u32 meshBufferCount() const override { return 0; }
    IMeshBuffer* meshBufferWithMaterial(const video::SMaterial&) const override { return nullptr; }
    IMeshBuffer* meshBuffer(u32) const override { return nullptr; }
    const core::aabbox3df& boundingBox() const override { return MeshIPol.boundingBox(); }
    void setBoundingBox(const core::aabbox3df&) override {}
    void setMaterialFlag(video::EMaterialFlag, bool) override {}
    void setHardwareMappingHint(s32 hint, s32 which) override { MeshIPol.setHardwareMappingHint(hint, which); }
    void setDirty(s32 which) override { MeshIPol.setDirty(which); }

    // File frames << interpolation shift.
    u32 frameCount() const override;
    // The output mesh, kept by this mesh; null before a file was read.
    IMesh* meshForFrame(s32 frame, s32 detailLevel = 255, s32 startFrame = -1, s32 endFrame = -1) override;
    s32 meshType() const override { return EAMT_MD3; }

    // Shifts above 16 are taken as 16.
    void setInterpolationShift(u32 shift, u32 loopMode) override;
    SMD3QuaterionTagList* tagList(s32 frame, s32 detailLevel, s32 startFrame, s32 endFrame) override;
    SMD3Mesh* fileData() override { return Mesh; }

private:
    bool buildFrame(s32 frame, s32 startFrame, s32 endFrame);
    void interpolateSurface(s32 a, s32 b, f32 t, const SMD3MeshBuffer& surface, SMeshBuffer& buffer) const;
    void interpolateTags(s32 a, s32 b, f32 t);

    SMD3Mesh* Mesh;
    bool FileRead = false;
    u32 InterpolationShift = 0;
    u32 LoopMode = 0;
    // Frame, begin and end of the frame built last.
    s32 Current[3] = {-1, -1, -1};
    SMesh MeshIPol;
    SMD3QuaterionTagList TagListIPol;
};

} // namespace ulx::scene
