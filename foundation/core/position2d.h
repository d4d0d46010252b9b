/*
 * Carries a coordinate pair with componentwise arithmetic. The binary operators return new
 * positions while += and -= change the left one, and comparison is exact, without tolerance even
 * for f32.
 */
#pragma once
// 2D position: screen pixels, GUI coordinates.

#include "foundation/core/ulxTypes.h"

namespace ulx::core {

template <class T>
class position2d
{
public:
    T X = 0;
    T Y = 0;

    constexpr position2d() = default;
    constexpr position2d(const T x, const T y) : X(x), Y(y) {}

    constexpr position2d operator+(const position2d& o) const { return {X + o.X, Y + o.Y}; }
    constexpr position2d operator-(const position2d& o) const { return {X - o.X, Y - o.Y}; }
    // Negating a type narrower than int yields int, which the braces would refuse to narrow back
    // without the cast.
    constexpr position2d operator-() const { return {static_cast<T>(-X), static_cast<T>(-Y)}; }
    constexpr position2d& operator+=(const position2d& o) { X += o.X; Y += o.Y; return *this; }
    constexpr position2d& operator-=(const position2d& o) { X -= o.X; Y -= o.Y; return *this; }

    constexpr bool operator==(const position2d& o) const { return X == o.X && Y == o.Y; }
    constexpr bool operator!=(const position2d& o) const { return !(*this == o); }
};

using position2di = position2d<s32>;
using position2df = position2d<f32>;

} // namespace ulx::core
