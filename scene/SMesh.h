#pragma once
// The static mesh: buffers it holds one reference to each, and a box.

#include "foundation/core/ulxArray.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"

namespace ulx::scene {

class SMesh : public IMesh
{
public:
    // Each entry holds one reference. An owner may shorten the list after
    // releasing the entries it removes.
    core::array<IMeshBuffer*> MeshBuffers;
    core::aabbox3df BoundingBox{-1, -1, -1, 1, 1, 1};

    SMesh() { setDebugName("SMesh"); }

    ~SMesh() override
    {
        for (IMeshBuffer* buffer : MeshBuffers)
            buffer->releaseReference();
    }

    u32 meshBufferCount() const override { return MeshBuffers.size(); }
    IMeshBuffer* meshBuffer(u32 i) const override { return MeshBuffers[i]; }

    IMeshBuffer* meshBufferWithMaterial(const video::SMaterial& material) const override
    {
        for (u32 i = MeshBuffers.size(); i-- > 0;)
            if (MeshBuffers[i]->material() == material)
                return MeshBuffers[i];
        return nullptr;
    }

    // The last buffer with that material and vertex kind holding fewer than
    // vertexLimit vertices, or null.
    virtual IMeshBuffer* meshBufferWithMaterialAndType(const video::SMaterial& material,
                                                       video::EVertexType vertexType, u32 vertexLimit) const
    {
        for (u32 i = MeshBuffers.size(); i-- > 0;) {
            IMeshBuffer* b = MeshBuffers[i];
            if (b->material() == material && b->vertexType() == vertexType && b->vertexCount() < vertexLimit)
                return b;
        }
        return nullptr;
    }

    const core::aabbox3df& boundingBox() const override { return BoundingBox; }
    void setBoundingBox(const core::aabbox3df& box) override { BoundingBox = box; }

    void setMaterialFlag(video::EMaterialFlag flag, bool value) override
    {
        for (IMeshBuffer* buffer : MeshBuffers)
            buffer->material().setFlag(flag, value);
    }
    void setHardwareMappingHint(s32 hint, s32 which) override
    {
        for (IMeshBuffer* buffer : MeshBuffers)
            buffer->setHardwareMappingHint(hint, which);
    }
    void setDirty(s32 which) override
    {
        for (IMeshBuffer* buffer : MeshBuffers)
            buffer->setDirty(which);
    }

    bool isPlainMesh() const override { return true; }

    // Takes a reference; null is ignored. The box is not updated.
    void addMeshBuffer(IMeshBuffer* buffer)
    {
        if (!buffer)
            return;
        buffer->addReference();
        MeshBuffers.append(buffer);
    }

    // Releases the buffer and closes the gap; an index outside the list
    // does nothing.
    void removeMeshBuffer(u32 index)
    {
        if (index >= MeshBuffers.size())
            return;
        IMeshBuffer* buffer = MeshBuffers[index];
        MeshBuffers.removeAt(index);
        buffer->releaseReference();
    }

    // The union of the buffers' boxes as they stand; zero without buffers.
    void recalculateBoundingBox()
    {
        if (MeshBuffers.empty()) {
            BoundingBox.reset(0, 0, 0);
            return;
        }
        BoundingBox = MeshBuffers[0]->boundingBox();
        for (u32 i = 1; i < MeshBuffers.size(); ++i)
            BoundingBox.includeBox(MeshBuffers[i]->boundingBox());
    }
};

} // namespace ulx::scene
