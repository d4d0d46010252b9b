/*
 * Manages the vertex and index buffers behind a mesh buffer: it creates both, swaps them by
 * reference count, and passes hints and change marks on to them. The bounding box is kept here and
 * follows the vertices when recalculateBoundingBox is called.
 */
#include "scene/CDynamicMeshBuffer.h"

#include "scene/CIndexBuffer.h"
#include "scene/CVertexBuffer.h"

namespace ulx::scene {

CDynamicMeshBuffer::CDynamicMeshBuffer(const video::EVertexType vertexType, const video::EIndexType indexType)
    : Vertices(new CVertexBuffer(vertexType)), Indices(new CIndexBuffer(indexType))
{
    setDebugName("CDynamicMeshBuffer");
}

CDynamicMeshBuffer::~CDynamicMeshBuffer()
{
    Vertices->releaseReference();
    Indices->releaseReference();
}

// Every mesh buffer operation forwards to the two buffers, so a null one
// is never stored.
void CDynamicMeshBuffer::setVertexBuffer(IVertexBuffer* buffer)
{
    if (!buffer)
        return;
    // Taken before the old one is released, so that setting the buffer already held is harmless:
    // its count goes from 1 to 2 and back, never to 0.
    buffer->addReference();
    Vertices->releaseReference();
    Vertices = buffer;
}

void CDynamicMeshBuffer::setIndexBuffer(IIndexBuffer* buffer)
{
    if (!buffer)
        return;
    buffer->addReference();
    Indices->releaseReference();
    Indices = buffer;
}

void CDynamicMeshBuffer::recalculateBoundingBox()
{
    const u32 count = Vertices->size();
    if (count == 0) {
        BoundingBox.reset(0, 0, 0);
        return;
    }
    // Starts from the first vertex, since starting from the origin or the old box would keep space
    // no vertex occupies.
    BoundingBox.reset(Vertices->at(0).position);
    for (u32 i = 1; i < count; ++i)
        BoundingBox.includePoint(Vertices->at(i).position);
}

void CDynamicMeshBuffer::setHardwareMappingHint(const s32 hint, const s32 which)
{
    // The values are compared, not tested as bits; one that matches no name here changes neither
    // buffer.
    if (which == EBT_VERTEX || which == EBT_VERTEX_AND_INDEX)
        Vertices->setMappingHint(hint);
    if (which == EBT_INDEX || which == EBT_VERTEX_AND_INDEX)
        Indices->setMappingHint(hint);
}

void CDynamicMeshBuffer::setDirty(const s32 which)
{
    if (which == EBT_VERTEX || which == EBT_VERTEX_AND_INDEX)
        Vertices->markChanged();
    if (which == EBT_INDEX || which == EBT_VERTEX_AND_INDEX)
        Indices->markChanged();
}

} // namespace ulx::scene
