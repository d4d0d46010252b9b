#pragma once
// A list of mesh buffers with one box. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/aabbox3d.h"
#include "video/SMaterial.h"

namespace ulx::scene {

class IMeshBuffer;

class IMesh : public virtual IReferenceCounted
{
public:
    virtual u32 meshBufferCount() const = 0;
    // The last buffer whose material equals the given one, or null; the mesh
    // keeps the reference.
    virtual IMeshBuffer* meshBufferWithMaterial(const video::SMaterial& material) const = 0;
    // i must be below meshBufferCount; the mesh keeps the reference.
    virtual IMeshBuffer* meshBuffer(u32 i) const = 0;

    virtual const core::aabbox3df& boundingBox() const = 0;
    virtual void setBoundingBox(const core::aabbox3df& box) = 0;

    // SMaterial::setFlag on the material of every buffer.
    virtual void setMaterialFlag(video::EMaterialFlag flag, bool value) = 0;
    virtual void setHardwareMappingHint(s32 hint, s32 which) = 0;
    virtual void setDirty(s32 which) = 0;

    // True only for SMesh.
    virtual bool isPlainMesh() const { return false; }
};

} // namespace ulx::scene
