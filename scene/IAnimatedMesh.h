#pragma once
// A mesh made of frame meshes. Main thread only.

#include "scene/IMesh.h"

namespace ulx::scene {

// The mesh type numbers; loaders set theirs, generated meshes use the one
// they are given.
enum EAnimatedMeshType : s32 {
    EAMT_UNKNOWN = 0,
    EAMT_MD2 = 1,
    EAMT_MD3 = 2,
    EAMT_OBJ = 3,
    EAMT_BSP = 4,
    EAMT_OGRE = 5,
    EAMT_LMTS = 7,
    EAMT_CSM = 8,
    EAMT_OCT = 9,
    EAMT_SKINNED = 10
};

class IAnimatedMesh : public IMesh
{
public:
    virtual u32 frameCount() const = 0;
    // The mesh of the frame, kept by the animated mesh; null when there is
    // none.
    virtual IMesh* meshForFrame(s32 frame, s32 detailLevel = 255, s32 startFrame = -1, s32 endFrame = -1) = 0;
    virtual s32 meshType() const = 0;
};

} // namespace ulx::scene
