/*
 * Derives width, height and size from two stored corners on demand, so changing a corner leaves
 * nothing else to update. The corners are public and no constructor orders them: a signed
 * rectangle with swapped corners reports a negative width or height, and containsPoint then
 * rejects every point. clipTo modifies the rectangle in place and returns it for chaining, while
 * operator+ returns a moved copy.
 */
#pragma once
// Axis-aligned rectangle between its upper-left and lower-right corners.

#include "foundation/core/position2d.h"
#include "foundation/core/size2d.h"

namespace ulx::core {

template <class T>
class rect
{
public:
    position2d<T> UpperLeftCorner;
    position2d<T> LowerRightCorner;

    constexpr rect() = default;
    constexpr rect(const T x1, const T y1, const T x2, const T y2) : UpperLeftCorner(x1, y1), LowerRightCorner(x2, y2) {}
    constexpr rect(const position2d<T>& upperLeft, const position2d<T>& lowerRight)
        : UpperLeftCorner(upperLeft), LowerRightCorner(lowerRight)
    {
    }
    // Position (10, 20) with size 30 by 40 puts the lower-right corner at (40, 60).
    constexpr rect(const position2d<T>& upperLeft, const size2d<T>& size)
        : UpperLeftCorner(upperLeft), LowerRightCorner(upperLeft.X + size.Width, upperLeft.Y + size.Height)
    {
    }

    constexpr T width() const { return LowerRightCorner.X - UpperLeftCorner.X; }
    constexpr T height() const { return LowerRightCorner.Y - UpperLeftCorner.Y; }
    constexpr size2d<T> size() const { return {width(), height()}; }

    // Edges included.
    constexpr bool containsPoint(const position2d<T>& p) const
    {
        // With integers, a span from 0 to 10 has width 10 yet accepts 11 values.
        return UpperLeftCorner.X <= p.X && p.X <= LowerRightCorner.X && UpperLeftCorner.Y <= p.Y &&
               p.Y <= LowerRightCorner.Y;
    }

    // Intersection with other; no overlap gives a valid zero-size rectangle.
    constexpr rect& clipTo(const rect& other)
    {
        if (LowerRightCorner.X > other.LowerRightCorner.X) LowerRightCorner.X = other.LowerRightCorner.X;
        if (LowerRightCorner.Y > other.LowerRightCorner.Y) LowerRightCorner.Y = other.LowerRightCorner.Y;
        if (UpperLeftCorner.X < other.UpperLeftCorner.X) UpperLeftCorner.X = other.UpperLeftCorner.X;
        if (UpperLeftCorner.Y < other.UpperLeftCorner.Y) UpperLeftCorner.Y = other.UpperLeftCorner.Y;
        // Must follow the four steps above. Clipping (0, 0)-(10, 10) to (20, 20)-(30, 30) first
        // moves the upper-left corner to (20, 20), past the lower-right one; pulling it back
        // leaves an empty rectangle at (10, 10).
        if (UpperLeftCorner.X > LowerRightCorner.X) UpperLeftCorner.X = LowerRightCorner.X;
        if (UpperLeftCorner.Y > LowerRightCorner.Y) UpperLeftCorner.Y = LowerRightCorner.Y;
        return *this;
    }

    constexpr rect operator+(const position2d<T>& offset) const
    {
        return {UpperLeftCorner + offset, LowerRightCorner + offset};
    }

    constexpr bool operator==(const rect& o) const
    {
        return UpperLeftCorner == o.UpperLeftCorner && LowerRightCorner == o.LowerRightCorner;
    }
    constexpr bool operator!=(const rect& o) const { return !(*this == o); }
};

using recti = rect<s32>;
using rectf = rect<f32>;

} // namespace ulx::core
