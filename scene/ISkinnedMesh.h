#pragma once
// The animated mesh of jointed models: buffers of its own, a joint tree with
// bind matrices and position, scale and rotation keys, and vertex weights.
// Builders add everything, then call finalize once.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/quaternion.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "scene/IAnimatedMesh.h"

namespace ulx::scene {

class SSkinMeshBuffer;

// Interpolation between keys.
enum EInterpolationMode : s32 {
    EIM_CONSTANT = 0,
    EIM_LINEAR = 1
};

class ISkinnedMesh : public IAnimatedMesh
{
public:
    struct SPositionKey
    {
        f32 frame = 0;
        core::vector3df position;
    };

    struct SScaleKey
    {
        f32 frame = 0;
        core::vector3df scale;
    };

    struct SRotationKey
    {
        f32 frame = 0;
        core::quaternion rotation;
    };

    struct SWeight
    {
        u16 buffer_id = 0;
        u32 vertex_id = 0;
        f32 strength = 0;
        // The vertex's flag in the mesh's moved flags; set by the mesh when
        // it prepares the weights and whenever the flags are rebuilt.
        bool* Moved = nullptr;
        core::vector3df StaticPos;
        core::vector3df StaticNormal;
    };

    struct SJoint
    {
        core::stringc Name;
        core::matrix4 LocalMatrix;
        core::array<SJoint*> Children;
        core::array<u32> AttachedMeshes;
        core::array<SPositionKey> PositionKeys;
        core::array<SScaleKey> ScaleKeys;
        core::array<SRotationKey> RotationKeys;
        core::array<SWeight> Weights;
        core::matrix4 GlobalMatrix;
        core::matrix4 GlobalAnimatedMatrix;
        core::matrix4 LocalAnimatedMatrix;
        core::vector3df Animatedposition;
        core::vector3df Animatedscale;
        core::quaternion Animatedrotation;
        core::matrix4 GlobalInversedMatrix;
        // The joint whose keys animate this one.
        SJoint* UseAnimationFrom = nullptr;
        // Only copied.
        bool UserFlag = false;
        // Set: the global animated matrix is the local animated one.
        bool GlobalSkinningSpace = false;
        s32 positionHint = -1;
        s32 scaleHint = -1;
        s32 rotationHint = -1;
    };

    struct SNamedAnimationRange
    {
        core::stringc Name;
        f32 StartFrame = 0;
        f32 EndFrame = 0;
        f32 Speed = 0;
    };

    virtual u32 jointCount() const = 0;
    virtual const char* jointName(u32 i) const = 0;
    // Exact match; -1 when none or for null.
    virtual s32 jointIndex(const char* name) const = 0;
    // True when every joint found a joint of its name in the other mesh.
    virtual bool takeAnimationFrom(ISkinnedMesh* other) = 0;
    virtual void setNormalsSkinned(bool on) = 0;
    virtual void setInterpolationMode(s32 mode) = 0;
    virtual void animateMesh(f32 frame, f32 blend) = 0;
    virtual void skinMesh() = 0;
    virtual void recalculateTangents() = 0;
    // On: the vertices go back to the bind pose and frames only update the
    // joint matrices.
    virtual void setDriverSkinning(bool on) = 0;
    virtual core::array<SSkinMeshBuffer*>& meshBuffers() = 0;
    virtual const core::array<SJoint*>& allJoints() const = 0;
    virtual core::array<SJoint*>& allJoints() = 0;
    virtual void finalize() = 0;
    virtual SSkinMeshBuffer* addMeshBuffer() = 0;
    virtual SJoint* addJoint(SJoint* parent = nullptr) = 0;
    // Null for a null joint.
    virtual SWeight* addWeight(SJoint* joint) = 0;
    virtual SPositionKey* addPositionKey(SJoint* joint) = 0;
    virtual SScaleKey* addScaleKey(SJoint* joint) = 0;
    virtual SRotationKey* addRotationKey(SJoint* joint) = 0;
    virtual bool isStatic() const = 0;
    virtual u32 animationRangeCount() const = 0;
    virtual SNamedAnimationRange* animationRange(u32 i) = 0;
    virtual SNamedAnimationRange* findAnimationRange(const char* name, bool ignoreCase) = 0;
    virtual SNamedAnimationRange* addAnimationRange(const char* name, f32 start, f32 end) = 0;
    virtual void removeAnimationRange(s32 i) = 0;
    virtual f32 animationSpeed() const = 0;
    virtual void setAnimationSpeed(f32 framesPerSecond) = 0;
    virtual void copyFrom(ISkinnedMesh* other) = 0;
    virtual const core::aabbox3df& auxiliaryBoundingBox() const = 0;
    virtual void setAuxiliaryBoundingBox(const core::aabbox3df& box) = 0;
    virtual void buildGlobalMatrices() = 0;
};

} // namespace ulx::scene
