/*
 * Builds a max-heap bottom-up, then swaps the root behind the shrinking heap until the array
 * ascends; equal elements may change their order.
 */
#pragma once
// In-place heap sort by operator<, the order the containers sort in.

namespace sonavert {

namespace detail {

template <typename T>
void siftDown(T* data, int element, int count)
{
    for (;;) {
        int child = element * 2 + 1;
        if (child >= count)
            return;
        if (child + 1 < count && data[child] < data[child + 1])
            ++child;
        if (!(data[element] < data[child]))
            return;
        T swapped(data[element]);
        data[element] = data[child];
        data[child] = swapped;
        element = child;
    }
}

} // namespace detail

template <typename T>
void heapSort(T* data, int count)
{
    if (!data || count < 2)
        return;
    // Starts at the last parent, since later indices are leaves: with 5 elements that is index 1,
    // whose children are 3 and 4.
    for (int i = count / 2 - 1; i >= 0; --i)
        detail::siftDown(data, i, count);
    for (int end = count - 1; end > 0; --end) {
        T swapped(data[0]);
        data[0] = data[end];
        data[end] = swapped;
        detail::siftDown(data, 0, end);
    }
}

} // namespace sonavert
