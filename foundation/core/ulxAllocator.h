#pragma once
// Raw storage for strings and arrays.
//
// Every string and array embeds one of these. All allocators draw from the
// same global heap, so a block taken through one may be returned through any
// other. Construction and destruction of elements are the container's job.

#include "foundation/core/ulxTypes.h"

#include <new>

namespace ulx {
namespace core {

template <typename T>
class ulxAllocator
{
public:
    virtual ~ulxAllocator() = default;

    // A new, uninitialised block of `byteCount` bytes; an exhausted heap
    // raises std::bad_alloc like any standard allocation.
    virtual void* allocateBytes(u32 byteCount) { return ::operator new(byteCount); }

    // Null is accepted and does nothing.
    virtual void freeBlock(void* block) { ::operator delete(block); }
};

} // namespace core
} // namespace ulx
