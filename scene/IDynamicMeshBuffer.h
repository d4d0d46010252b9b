#pragma once
// A mesh buffer whose vertices and indices live in two shared buffer
// objects, each of a kind that can change at run time. Main thread only.

#include "scene/IIndexBuffer.h"
#include "scene/IMeshBuffer.h"
#include "scene/IVertexBuffer.h"

namespace ulx::scene {

class IDynamicMeshBuffer : public IMeshBuffer
{
public:
    // Owned by the mesh buffer; never null.
    virtual IVertexBuffer& vertexBuffer() const = 0;
    virtual IIndexBuffer& indexBuffer() const = 0;
    // The mesh buffer takes a reference to the new buffer and drops the old
    // one; null keeps the buffer it has.
    virtual void setVertexBuffer(IVertexBuffer* buffer) = 0;
    virtual void setIndexBuffer(IIndexBuffer* buffer) = 0;
};

} // namespace ulx::scene
