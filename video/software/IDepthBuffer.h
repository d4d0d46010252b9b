#pragma once
// The Tessel driver's depth buffer: one float per render-target pixel, holding
// 1/w (larger is nearer, 0 is the cleared value).

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/size2d.h"

namespace ulx::video {

class IDepthBuffer : public virtual IReferenceCounted
{
public:
    // Every value = 0.
    virtual void clear() = 0;
    // Nothing at the current size; otherwise a new block of zeros.
    virtual void setSize(const core::size2du& size) = 0;
    virtual const core::size2du& size() const = 0;
    // The values (null for a 0 × 0 buffer). Unlock when done.
    virtual void* lock() = 0;
    virtual void unlock() = 0;
    // Bytes per row.
    virtual u32 pitch() const = 0;
};

// A new buffer of that size with one reference, or null when memory runs out.
IDepthBuffer* createDepthBuffer(const core::size2du& size);

} // namespace ulx::video
