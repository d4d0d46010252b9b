/*
 * Pairs a width with a height, both zero by default, and scales or compares them together.
 */
#pragma once
// 2D size: window, screen and image dimensions.

#include "foundation/core/ulxTypes.h"

namespace ulx::core {

template <class T>
class size2d
{
public:
    T Width = 0;
    T Height = 0;

    constexpr size2d() = default;
    constexpr size2d(const T width, const T height) : Width(width), Height(height) {}

    constexpr size2d operator*(const T s) const { return {Width * s, Height * s}; }
    // Integer types truncate, so 5 by 3 divided by 2 gives 2 by 1; their divisor must not be zero.
    constexpr size2d operator/(const T s) const { return {Width / s, Height / s}; }
    // Computed in T's own arithmetic: 65536 by 65536 wraps to 0 with u32.
    constexpr T area() const { return Width * Height; }

    constexpr bool operator==(const size2d& o) const { return Width == o.Width && Height == o.Height; }
    constexpr bool operator!=(const size2d& o) const { return !(*this == o); }
};

using size2du = size2d<u32>;
using size2di = size2d<s32>;
using size2df = size2d<f32>;

} // namespace ulx::core
