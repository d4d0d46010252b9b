#pragma once
// A reference-counted vertex array of one of the three vertex kinds, whose
// kind can change while its contents are carried over. It carries its own
// hardware-mapping hint and change id. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "video/S3DVertex.h"

namespace ulx::scene {

class IVertexBuffer : public virtual IReferenceCounted
{
public:
    virtual void* data() = 0;
    virtual const void* data() const = 0;
    virtual video::EVertexType vertexType() const = 0;
    // Converts the vertices held to the new kind (fields the old kind lacks
    // are zero); an unknown kind changes nothing.
    virtual void setVertexType(video::EVertexType type) = 0;
    virtual u32 stride() const = 0;
    virtual u32 size() const = 0;
    // vertex must be a whole record of this buffer's kind.
    virtual void append(const video::S3DVertex& vertex) = 0;
    // The front part every kind shares; i must be below size.
    virtual video::S3DVertex& at(u32 i) = 0;
    virtual const video::S3DVertex& at(u32 i) const = 0;
    virtual video::S3DVertex& last() = 0;
    // Grows the storage to exactly n when it is smaller, then makes n the
    // count; vertices past the old count keep what the storage held.
    virtual void setCount(u32 n) = 0;
    // Storage of exactly n vertices; the count is clamped to it.
    virtual void reserve(u32 n) = 0;
    virtual u32 capacity() const = 0;
    virtual void* pointer() = 0;
    virtual s32 mappingHint() const = 0;
    virtual void setMappingHint(s32 hint) = 0;
    virtual void markChanged() = 0;
    virtual u32 changeId() const = 0;
};

} // namespace ulx::scene
