#pragma once
// Skinned mesh: keyframe interpolation, joint matrices and software skinning
// of its own buffers.

#include "scene/ISkinnedMesh.h"
#include "scene/SSkinMeshBuffer.h"

namespace ulx::io {
class IWriteFile;
}

namespace ulx::scene {

class CSkinnedMesh : public ISkinnedMesh
{
public:
    CSkinnedMesh();
    ~CSkinnedMesh() override;

    u32 meshBufferCount() const override { return LocalBuffers.size(); }
    // The first buffer with that material.
    IMeshBuffer* meshBufferWithMaterial(const video::SMaterial& material) const override;
    IMeshBuffer* meshBuffer(u32 i) const override;
    const core::aabbox3df& boundingBox() const override { return BoundingBox; }
    void setBoundingBox(const core::aabbox3df& box) override { BoundingBox = box; }
    void setMaterialFlag(video::EMaterialFlag flag, bool value) override;
    void setHardwareMappingHint(s32 hint, s32 which) override;
    void setDirty(s32 which) override;
    bool isPlainMesh() const override { return false; }

    u32 frameCount() const override;
    IMesh* meshForFrame(s32 frame, s32 detailLevel = 255, s32 startFrame = -1, s32 endFrame = -1) override;
    s32 meshType() const override { return EAMT_SKINNED; }

    u32 jointCount() const override { return AllJoints.size(); }
    const char* jointName(u32 i) const override;
    s32 jointIndex(const char* name) const override;
    bool takeAnimationFrom(ISkinnedMesh* other) override;
    void setNormalsSkinned(bool on) override { SkinNormals = on; }
    void setInterpolationMode(s32 mode) override { InterpolationMode = mode; }
    void animateMesh(f32 frame, f32 blend) override;
    void skinMesh() override;
    void recalculateTangents() override;
    void setDriverSkinning(bool on) override;
    core::array<SSkinMeshBuffer*>& meshBuffers() override { return LocalBuffers; }
    const core::array<SJoint*>& allJoints() const override { return AllJoints; }
    core::array<SJoint*>& allJoints() override { return AllJoints; }
    void finalize() override;
    SSkinMeshBuffer* addMeshBuffer() override;
    SJoint* addJoint(SJoint* parent = nullptr) override;
    SWeight* addWeight(SJoint* joint) override;
    SPositionKey* addPositionKey(SJoint* joint) override;
    SScaleKey* addScaleKey(SJoint* joint) override;
    SRotationKey* addRotationKey(SJoint* joint) override;
    bool isStatic() const override { return !HasAnimation; }
    u32 animationRangeCount() const override { return AnimationRanges.size(); }
    SNamedAnimationRange* animationRange(u32 i) override;
    SNamedAnimationRange* findAnimationRange(const char* name, bool ignoreCase) override;
    SNamedAnimationRange* addAnimationRange(const char* name, f32 start, f32 end) override;
    void removeAnimationRange(s32 i) override;
    f32 animationSpeed() const override { return AnimationSpeed; }
    void setAnimationSpeed(f32 framesPerSecond) override { AnimationSpeed = framesPerSecond; }
    void copyFrom(ISkinnedMesh* other) override;
    const core::aabbox3df& auxiliaryBoundingBox() const override { return AuxiliaryBoundingBox; }
    void setAuxiliaryBoundingBox(const core::aabbox3df& box) override { AuxiliaryBoundingBox = box; }
    void buildGlobalMatrices() override;

    void recalculateBoundingBoxFromBuffers();
    void resetToStaticPose();
    // Writes "debugout.txt" into the current folder.
    void writeDebugDump();
    static void writeText(io::IWriteFile* file, const char* text);

    const core::array<SJoint*>& rootJoints() const { return RootJoints; }
    bool driverSkinning() const { return HardwareSkinning; }
    s32 interpolationMode() const { return InterpolationMode; }
    bool normalsSkinned() const { return SkinNormals; }

private:
    void keysAtFrame(f32 frame, SJoint* joint, core::vector3df& position, core::vector3df& scale,
                     core::quaternion& rotation) const;
    void buildLocalMatrices();
    void buildGlobalMatrices(SJoint* joint, const SJoint* parent);
    void computeGlobalMatrices(SJoint* joint, const SJoint* parent);
    void skinJointVertices(SJoint* joint);
    void detectAnimation();
    void prepareWeights();
    void normaliseWeights();
    void rebuildMovedFlags();
    // All weights when they are prepared; afterwards only those that were.
    void linkWeightsToMovedFlags(bool preparedOnly);
    void destroyJoints();
    void setAnimationSourceMesh(ISkinnedMesh* mesh);
    bool isValidTarget(u32 bufferId, u32 vertexId) const;

    core::array<SSkinMeshBuffer*> LocalBuffers;
    core::array<SJoint*> AllJoints;
    core::array<SJoint*> RootJoints;
    bool HasAnimation = false;
    bool PreparedForSkinning = false;
    f32 FrameCount = 0;
    f32 AnimationSpeed = 0.25f;
    f32 LastAnimatedFrame = 0;
    f32 LastSkinnedFrame = 0;
    bool BoneControlUsed = false;
    bool SkinNormals = true;
    bool HardwareSkinning = false;
    s32 InterpolationMode = EIM_LINEAR;
    core::aabbox3df BoundingBox{0, 0, 0, 0, 0, 0};
    core::aabbox3df AuxiliaryBoundingBox{0, 0, 0, 0, 0, 0};
    core::array<core::array<bool>> Vertices_Moved;
    core::array<SNamedAnimationRange> AnimationRanges;
    // The mesh whose joints animate ours after takeAnimationFrom; held so
    // that the joint pointers into it stay valid.
    ISkinnedMesh* AnimationSourceMesh = nullptr;
};

} // namespace ulx::scene
