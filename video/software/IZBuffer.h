#pragma once
// The simple software driver's depth buffer: one signed 16-bit value per
// pixel, 0 the farthest, larger nearer. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/size2d.h"

namespace ulx::video {

class IZBuffer : public virtual IReferenceCounted
{
public:
    // Every value to 0.
    virtual void clearDepth() = 0;
    // A new size gets new values; the same size keeps them.
    virtual void resize(const core::size2di& size) = 0;
    virtual const core::size2di& size() const = 0;
    // Row-major values, width per row; null while the buffer holds none.
    virtual s16* lock() = 0;
    virtual void unlock() = 0;
};

// A new buffer with one reference.
IZBuffer* makeZBuffer(const core::size2di& size);

} // namespace ulx::video
