#pragma once
// The storage under the vertex and index lists of the dynamic mesh buffer:
// an array whose count can be set within its capacity without touching the
// elements, which the terrain does around every draw call.

#include "foundation/core/ulxArray.h"

namespace ulx::scene {

template <class T>
class DynamicBufferStorage
{
public:
    u32 size() const { return Count; }
    u32 capacity() const { return Elements.getCapacity(); }
    T* data() { return Elements.pointer(); }
    const T* data() const { return Elements.constPointer(); }
    T& operator[](u32 i) { return Elements[i]; }
    const T& operator[](u32 i) const { return Elements[i]; }

    void append(const T& element)
    {
        // Places below the array's own count are constructed already; the
        // array grows the block as its append does.
        if (Count < Elements.size())
            Elements[Count] = element;
        else
            Elements.append(element);
        ++Count;
    }

    void setCount(u32 n)
    {
        if (Elements.getCapacity() < n)
            Elements.resizeBuffer(n);
        // Places never used before start as zero records; places between
        // the count and the array's count keep what they held.
        while (Elements.size() < n)
            Elements.append(T());
        Count = n;
    }

    void reserve(u32 n)
    {
        Elements.resizeBuffer(n);
        if (Count > n)
            Count = n;
    }

private:
    // Holds at least Count constructed elements.
    core::array<T> Elements;
    u32 Count = 0;
};

} // namespace ulx::scene
