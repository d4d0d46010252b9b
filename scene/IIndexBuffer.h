#pragma once
// A reference-counted index array of 16-bit or 32-bit values, whose width
// can change while its values are carried over. It carries its own
// hardware-mapping hint and change id. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "video/IVideoDriver.h"

namespace ulx::scene {

class IIndexBuffer : public virtual IReferenceCounted
{
public:
    virtual void* data() = 0;
    virtual const void* data() const = 0;
    virtual video::EIndexType indexType() const = 0;
    // Converts the values held (a 16-bit list keeps the low 16 bits); an
    // unknown type changes nothing.
    virtual void setIndexType(video::EIndexType type) = 0;
    virtual u32 stride() const = 0;
    virtual u32 size() const = 0;
    virtual void append(const u32& value) = 0;
    // i must be below size.
    virtual u32 at(u32 i) const = 0;
    virtual u32 last() const = 0;
    virtual void setAt(u32 i, u32 value) = 0;
    // Grows the storage to exactly n when it is smaller, then makes n the
    // count; values past the old count keep what the storage held.
    virtual void setCount(u32 n) = 0;
    // Storage of exactly n values; the count is clamped to it.
    virtual void reserve(u32 n) = 0;
    virtual u32 capacity() const = 0;
    virtual void* pointer() = 0;
    virtual s32 mappingHint() const = 0;
    virtual void setMappingHint(s32 hint) = 0;
    virtual void markChanged() = 0;
    virtual u32 changeId() const = 0;
};

} // namespace ulx::scene
