#pragma once
// In-place heap sort, ascending by the element type's less-than.
//
// The block is treated as a one-based heap: heap place i is block[i - 1].
// Only one temporary element is used at a time.
//
// Elements change places through heapSwap. An element type whose copies are
// costly may give its own heapSwap beside it (found by argument lookup); it
// must leave both places as the copying exchange would.

#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace core {

template <typename T>
inline void heapSwap(T& a, T& b)
{
    T t = a;
    a = b;
    b = t;
}

// Sifts heap place `element` down within heap places 1 .. max - 1.
template <typename T>
inline void heapSiftDown(T* block, s32 element, s32 max)
{
    while (element * 2 < max) {
        s32 j = element * 2;
        if (j + 1 < max && block[j - 1] < block[j])
            j = j + 1;
        if (block[element - 1] < block[j - 1]) {
            heapSwap(block[j - 1], block[element - 1]);
            element = j;
        } else {
            return;
        }
    }
}

template <typename T>
inline void heapsort(T* block, s32 n)
{
    for (s32 i = (n - 1) / 2; i >= 0; --i)
        heapSiftDown(block, i + 1, n + 1);

    for (s32 k = n - 1; k >= 0; --k) {
        heapSwap(block[0], block[k]);
        heapSiftDown(block, 1, k + 1);
    }
}

} // namespace core
} // namespace ulx
