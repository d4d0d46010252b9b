#pragma once
// Ties one mesh buffer to a driver's own vertex and index buffers. The link
// holds a reference to the mesh buffer. Drivers derive their links from it
// and add their buffer handles.

#include "foundation/core/ulxTypes.h"
#include "scene/IMeshBuffer.h"

namespace ulx::video {

struct SHWBufferLink
{
    explicit SHWBufferLink(const scene::IMeshBuffer* meshBuffer) : MeshBuffer(meshBuffer)
    {
        if (MeshBuffer) {
            MeshBuffer->addReference();
            VertexMappingHint = MeshBuffer->vertexMappingHint();
            IndexMappingHint = MeshBuffer->indexMappingHint();
        }
    }

    virtual ~SHWBufferLink()
    {
        if (MeshBuffer)
            MeshBuffer->releaseReference();
    }

    SHWBufferLink(const SHWBufferLink&) = delete;
    SHWBufferLink& operator=(const SHWBufferLink&) = delete;

    const scene::IMeshBuffer* MeshBuffer;
    // Change ids of the mesh buffer at the last upload.
    u32 VertexChangeId = 0;
    u32 IndexChangeId = 0;
    // Frames since the link was last drawn; the driver ages unused links out.
    u32 FramesSinceUse = 0;
    s32 VertexMappingHint = 0;
    s32 IndexMappingHint = 0;
};

} // namespace ulx::video
