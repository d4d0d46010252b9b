#pragma once
// Raw-block allocator of the sound library's containers. The containers
// construct and destroy their elements themselves; this only hands out and
// takes back memory. Containers hold their allocator by value.

#include <cstddef>
#include <new>

namespace sonavert {

template <typename T>
class ulxAllocator
{
public:
    // A block for count elements, not constructed.
    virtual T* allocate(size_t count) { return static_cast<T*>(::operator new(count * sizeof(T))); }

    virtual void deallocate(T* block) { ::operator delete(block); }
};

} // namespace sonavert
