#pragma once
// The MD2 mesh: every key frame kept as a full vertex array (three vertices
// per triangle, triangle by triangle), and one buffer that meshForFrame
// fills by linear interpolation between two key frames.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "scene/CMeshBuffer.h"
#include "scene/IAnimatedMeshMD2.h"

namespace ulx::io {
class IReadFile;
}

namespace ulx::scene {

class CAnimatedMeshMD2 : public IAnimatedMeshMD2
{
public:
    CAnimatedMeshMD2();
    ~CAnimatedMeshMD2() override;

    // False, with a logged message, for a file that is not a sound MD2.
    bool loadFile(io::IReadFile* file);

    u32 meshBufferCount() const override { return 1; }
    IMeshBuffer* meshBufferWithMaterial(const video::SMaterial& material) const override;
    // The interpolation buffer, whatever i.
    IMeshBuffer* meshBuffer(u32 i) const override;
    const core::aabbox3df& boundingBox() const override;
    void setBoundingBox(const core::aabbox3df& box) override;
    void setMaterialFlag(video::EMaterialFlag flag, bool value) override;
    void setHardwareMappingHint(s32 hint, s32 which) override;
    void setDirty(s32 which) override;

    // Key frames × 4.
    u32 frameCount() const override;
    // The mesh itself, interpolated for the quarter frame; the detail level
    // is ignored.
    IMesh* meshForFrame(s32 frame, s32 detailLevel = 255, s32 startFrame = -1, s32 endFrame = -1) override;
    s32 meshType() const override { return EAMT_MD2; }

    bool frameLoopByName(const char* name, s32& outBegin, s32& outEnd, s32& outFps) const override;
    void frameLoopByType(u32 type, s32& outBegin, s32& outEnd, s32& outFps) const override;
    s32 animationCount() const override;
    const char* animationName(s32 i) const override;

private:
    struct SFrameData
    {
        core::stringc Name;
        s32 Begin = 0;
        s32 End = 0;
        s32 Fps = 0;
    };

    void calculateBoundingBox();
    void updateInterpolationBuffer(s32 frame, s32 startFrame, s32 endFrame);
    s32 limitKeyFrame(s32 keyFrame) const;

    SMeshBuffer* InterpolationBuffer;
    core::array<core::array<video::S3DVertex>> FrameList;
    core::array<core::aabbox3df> BoxList;
    core::array<SFrameData> FrameData;
    s32 KeyFrameCount = 0;
    s32 TriangleCount = 0;
};

} // namespace ulx::scene
