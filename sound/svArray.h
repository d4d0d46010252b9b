#pragma once
// The sound library's growable array: grows to 2n + 1 when full, sorts
// lazily (heap sort by operator<) and searches sorted contents by halving.

#include "sound/svAllocator.h"
#include "sound/svHeapSort.h"

#include <cassert>
#include <new>

namespace sonavert {

template <typename T, typename TAlloc = ulxAllocator<T>>
class array
{
public:
    array() = default;
    array(const array&) = delete;
    array& operator=(const array&) = delete;

    ~array() { clear(); }

    // The element may live in this array: it is copied before the block
    // moves.
    void pushBack(const T& element)
    {
        if (count + 1 > capacity) {
            const T aside(element);
            reallocate(count * 2 + 1);
            new (&elements[count]) T(aside);
        } else {
            new (&elements[count]) T(element);
        }
        ++count;
        sorted = false;
    }

    // A block of n elements keeping the first min(count, n). The count
    // never exceeds the block.
    void reallocate(int n)
    {
        if (n < 0)
            n = 0;
        const int kept = count < n ? count : n;
        T* block = allocator.allocate(static_cast<size_t>(n));
        for (int i = 0; i < kept; ++i)
            new (&block[i]) T(elements[i]);
        destroyElements();
        if (elements)
            allocator.deallocate(elements);
        elements = block;
        capacity = n;
        count = kept;
    }

    void erase(int index)
    {
        assert(index >= 0 && index < count);
        if (index < 0 || index >= count)
            return;
        for (int i = index + 1; i < count; ++i)
            elements[i - 1] = elements[i];
        elements[count - 1].~T();
        --count;
    }

    void clear()
    {
        if (freeWhenDestroyed) {
            destroyElements();
            if (elements)
                allocator.deallocate(elements);
        }
        elements = nullptr;
        capacity = 0;
        count = 0;
        sorted = true;
    }

    void sort()
    {
        if (!sorted && count > 1)
            heapSort(elements, count);
        sorted = true;
    }

    // Index of an element neither less nor greater than the given one in
    // [low, high] (clamped to the array), or -1. Sorts first.
    int binarySearch(const T& element, int low, int high)
    {
        if (count == 0)
            return -1;
        sort();
        if (low < 0)
            low = 0;
        if (high > count - 1)
            high = count - 1;
        while (low <= high) {
            const int middle = low + (high - low) / 2;
            if (element < elements[middle])
                high = middle - 1;
            else if (elements[middle] < element)
                low = middle + 1;
            else
                return middle;
        }
        return -1;
    }

    int binarySearch(const T& element) { return binarySearch(element, 0, count - 1); }

    // First index whose element equals the given one, or -1; no sorting.
    int linearSearch(const T& element) const
    {
        for (int i = 0; i < count; ++i)
            if (elements[i] == element)
                return i;
        return -1;
    }

    // When clear, clear and destruction leave the block and its elements to
    // whoever took them over through pointer().
    void setFreeWhenDestroyed(bool free) { freeWhenDestroyed = free; }

    T& operator[](int index)
    {
        assert(index >= 0 && index < count);
        return elements[index];
    }
    const T& operator[](int index) const
    {
        assert(index >= 0 && index < count);
        return elements[index];
    }

    int size() const { return count; }
    int getCapacity() const { return capacity; }
    bool isSorted() const { return sorted; }
    T* pointer() { return elements; }
    const T* pointer() const { return elements; }

private:
    void destroyElements()
    {
        for (int i = 0; i < count; ++i)
            elements[i].~T();
    }

    T* elements = nullptr;
    int capacity = 0;
    int count = 0;
    bool freeWhenDestroyed = true;
    bool sorted = true;
    TAlloc allocator;
};

} // namespace sonavert
