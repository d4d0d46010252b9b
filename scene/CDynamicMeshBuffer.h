#pragma once
// The dynamic mesh buffer: a material and a box over a vertex buffer and an
// index buffer it holds a reference to. The driver draws it as any other
// mesh buffer; indices() holds 32-bit values when indexType says so.
// Appending and removing geometry through the mesh buffer interface does
// nothing: users fill the two buffers directly.

#include "scene/IDynamicMeshBuffer.h"

namespace ulx::scene {

class CDynamicMeshBuffer : public IDynamicMeshBuffer
{
public:
    CDynamicMeshBuffer(video::EVertexType vertexType, video::EIndexType indexType);
    ~CDynamicMeshBuffer() override;
    CDynamicMeshBuffer(const CDynamicMeshBuffer&) = delete;
    CDynamicMeshBuffer& operator=(const CDynamicMeshBuffer&) = delete;

    IVertexBuffer& vertexBuffer() const override { return *Vertices; }
    IIndexBuffer& indexBuffer() const override { return *Indices; }
    void setVertexBuffer(IVertexBuffer* buffer) override;
    void setIndexBuffer(IIndexBuffer* buffer) override;

    const video::SMaterial& material() const override { return Material; }
    video::SMaterial& material() override { return Material; }

    video::EVertexType vertexType() const override { return Vertices->vertexType(); }
    const void* vertices() const override { return Vertices->data(); }
    void* vertices() override { return Vertices->data(); }
    u32 vertexCount() const override { return Vertices->size(); }

    video::EIndexType indexType() const override { return Indices->indexType(); }
    const u16* indices() const override { return static_cast<const u16*>(Indices->data()); }
    u16* indices() override { return static_cast<u16*>(Indices->data()); }
    u32 indexCount() const override { return Indices->size(); }

    const core::aabbox3df& boundingBox() const override { return BoundingBox; }
    void setBoundingBox(const core::aabbox3df& box) override { BoundingBox = box; }
    void recalculateBoundingBox() override;

    const core::vector3df& position(u32 i) const override { return Vertices->at(i).position; }
    core::vector3df& position(u32 i) override { return Vertices->at(i).position; }
    const core::vector3df& normal(u32 i) const override { return Vertices->at(i).normal; }
    core::vector3df& normal(u32 i) override { return Vertices->at(i).normal; }
    const core::vector2df& texCoords(u32 i) const override { return Vertices->at(i).texCoords; }
    core::vector2df& texCoords(u32 i) override { return Vertices->at(i).texCoords; }

    void appendBuffer(const IMeshBuffer*) override {}
    void append(const void*, u32, const u16*, u32) override {}

    s32 vertexMappingHint() const override { return Vertices->mappingHint(); }
    s32 indexMappingHint() const override { return Indices->mappingHint(); }
    void setHardwareMappingHint(s32 hint, s32 which) override;
    void setDirty(s32 which) override;
    u32 vertexChangeId() const override { return Vertices->changeId(); }
    u32 indexChangeId() const override { return Indices->changeId(); }

    video::SMaterial Material;
    core::aabbox3df BoundingBox{-1, -1, -1, 1, 1, 1};

private:
    IVertexBuffer* Vertices;
    IIndexBuffer* Indices;
};

} // namespace ulx::scene
