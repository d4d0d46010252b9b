#pragma once
// Growable array owning a contiguous block of elements by value.
//
// Places 0 .. count - 1 hold constructed elements, the rest of the block is
// raw storage. Appends grow the block to 2 * count + 1 places. Pointers to
// elements go stale on growth, resizeBuffer, assignment and clearAll.

#include "foundation/core/heapsort.h"
#include "foundation/core/ulxAllocator.h"
#include "foundation/core/ulxTypes.h"

#include <cassert>
#include <cstring>
#include <new>
#include <type_traits>

namespace ulx {
namespace core {

template <typename T>
class array
{
public:
    array() = default;

    array(const array& other) { assign(other); }

    ~array()
    {
        if (ownsElements) {
            destroyRange(elements, count);
            allocator.freeBlock(elements);
        }
    }

    // ---- access ------------------------------------------------------------

    u32 size() const { return count; }
    u32 getCapacity() const { return capacity; }
    bool empty() const { return count == 0; }
    T* pointer() { return elements; }
    const T* constPointer() const { return elements; }
    T& operator[](u32 index)
    {
        assert(index < count);
        return elements[index];
    }
    const T& operator[](u32 index) const
    {
        assert(index < count);
        return elements[index];
    }
    T& getLast()
    {
        assert(count > 0);
        return elements[count - 1];
    }
    const T& getLast() const
    {
        assert(count > 0);
        return elements[count - 1];
    }
    T* begin() { return elements; }
    T* end() { return elements + count; }
    const T* begin() const { return elements; }
    const T* end() const { return elements + count; }

    // ---- changes -----------------------------------------------------------

    void append(const T& element)
    {
        if (count + 1 <= capacity) {
            new (elements + count) T(element);
            ++count;
        } else {
            // The element may live in this very block, which is about to move.
            const T copy(element);
            if (count > (UINT32_MAX - 1) / 2)
                throw std::bad_alloc();
            resizeBuffer(2 * count + 1);
            new (elements + count) T(copy);
            ++count;
        }
        sortedFlag = false;
    }

    // Adds copies of `n` elements at the end, leaving the array as `n`
    // appends would (the same block size too), with at most one new block.
    // The elements may live in this very array.
    void appendRange(const T* values, u32 n)
    {
        if (n == 0)
            return;
        if (n > capacity - count) {
            const u32 grown = grownCapacity(n);
            T* block = allocate(grown);
            copyConstruct(block, elements, count);
            // The old block is still whole, so values inside it are too.
            copyConstruct(block + count, values, n);
            destroyRange(elements, count);
            allocator.freeBlock(elements);
            elements = block;
            capacity = grown;
        } else {
            copyConstruct(elements + count, values, n);
        }
        count += n;
        sortedFlag = false;
    }

    // Room for `n` more plain values at the end, uninitialised, which the
    // caller fills (a file read straight into the array, say): the count,
    // block size and sorted flag become what appendRange of `n` values
    // would leave. The room goes stale as pointers do.
    T* appendUninitialised(u32 n)
        requires std::is_trivially_copyable_v<T>
    {
        if (n == 0)
            return elements + count;
        if (n > capacity - count) {
            const u32 grown = grownCapacity(n);
            T* block = allocate(grown);
            copyConstruct(block, elements, count);
            allocator.freeBlock(elements);
            elements = block;
            capacity = grown;
        }
        T* const room = elements + count;
        count += n;
        sortedFlag = false;
        return room;
    }

    // A block of exactly `n` places; below the count only the first n
    // elements survive.
    void resizeBuffer(u32 n)
    {
        T* block = allocate(n);
        const u32 keep = count < n ? count : n;
        copyConstruct(block, elements, keep);
        destroyRange(elements, count);
        allocator.freeBlock(elements);
        elements = block;
        capacity = n;
        count = keep;
    }

    // Assigning an array to itself changes nothing.
    array& assign(const array& other)
    {
        if (this == &other)
            return *this;
        if (elements) {
            destroyRange(elements, count);
            allocator.freeBlock(elements);
            elements = nullptr;
            count = 0;
            capacity = 0;
        }
        elements = allocate(other.capacity);
        capacity = other.capacity;
        ownsElements = other.ownsElements;
        sortedFlag = other.sortedFlag;
        copyConstruct(elements, other.elements, other.count);
        count = other.count;
        return *this;
    }

    array& operator=(const array& other) { return assign(other); }

    void removeAt(u32 index)
    {
        assert(index < count);
        if constexpr (std::is_trivially_copyable_v<T>) {
            for (u32 i = index + 1; i < count; ++i)
                elements[i - 1] = elements[i];
        } else {
            for (u32 i = index + 1; i < count; ++i) {
                elements[i - 1].~T();
                new (elements + i - 1) T(elements[i]);
            }
            elements[count - 1].~T();
        }
        --count;
    }

    // Removes `m` elements from `start` on.
    void erase(u32 start, u32 m)
    {
        assert(start <= count && m <= count - start);
        if (m == 0)
            return;  // a record would otherwise be copied from itself after its destruction
        if constexpr (std::is_trivially_copyable_v<T>) {
            for (u32 i = start + m; i < count; ++i)
                elements[i - m] = elements[i];
        } else {
            for (u32 i = start + m; i < count; ++i) {
                elements[i - m].~T();
                new (elements + i - m) T(elements[i]);
            }
            // The tail past the new end was copied down (or erased) already.
            destroyRange(elements + count - m, m);
        }
        count -= m;
    }

    void clearAll()
    {
        destroyRange(elements, count);
        allocator.freeBlock(elements);
        elements = nullptr;
        count = 0;
        capacity = 0;
        sortedFlag = true;
    }

    void sort()
    {
        if (!sortedFlag && count > 1) {
            heapsort(elements, static_cast<s32>(count));
            sortedFlag = true;
        }
    }

    bool isSorted() const { return sortedFlag; }

    // Binary search within [low, high]; the index of an equal element or -1.
    // Users sort first.
    s32 searchSorted(const T& element, s32 low, s32 high) const
    {
        if (count == 0 || low > high)
            return -1;
        s32 mid;
        do {
            mid = static_cast<s32>((static_cast<s64>(low) + high) >> 1);
            if (element < elements[mid])
                high = mid - 1;
            else
                low = mid + 1;
        } while ((element < elements[mid] || elements[mid] < element) && low <= high);
        return (element < elements[mid] || elements[mid] < element) ? -1 : mid;
    }

    s32 searchSorted(const T& element) const { return searchSorted(element, 0, static_cast<s32>(count) - 1); }

private:
    T* allocate(u32 n)
    {
        if (n == 0)
            return nullptr;
        if (n > UINT32_MAX / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(allocator.allocateBytes(n * static_cast<u32>(sizeof(T))));
    }

    // The block size that `n` more appends leave: each append that finds
    // the block full grows it to 2 * count + 1.
    u32 grownCapacity(u32 n) const
    {
        if (n > UINT32_MAX - count)
            throw std::bad_alloc();
        u32 grown = capacity;
        while (grown < count + n) {
            if (grown > (UINT32_MAX - 1) / 2)
                throw std::bad_alloc();
            grown = 2 * grown + 1;
        }
        return grown;
    }

    // Into raw places that do not overlap the source.
    static void copyConstruct(T* target, const T* source, u32 n)
    {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (n > 0)
                std::memcpy(static_cast<void*>(target), source, static_cast<size_t>(n) * sizeof(T));
        } else {
            for (u32 i = 0; i < n; ++i)
                new (target + i) T(source[i]);
        }
    }

    static void destroyRange(T* first, u32 n)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (u32 i = 0; i < n; ++i)
                first[i].~T();
    }

    T* elements = nullptr;
    u32 capacity = 0;
    u32 count = 0;
    bool ownsElements = true;
    bool sortedFlag = true;
    ulxAllocator<T> allocator;
};

} // namespace core
} // namespace ulx
