/*
 * Keeps two single-precision points as a directed segment: vector() runs from Start to End, and
 * comparison pairs Start with Start, so swapping distinct ends yields a different line.
 */
#pragma once
// Line segment between two points in the plane.

#include "foundation/core/vector2d.h"

namespace ulx::core {

class line2d
{
public:
    vector2df Start;
    vector2df End;

    constexpr line2d() = default;
    constexpr line2d(const vector2df& start, const vector2df& end) : Start(start), End(end) {}
    constexpr line2d(const f32 x1, const f32 y1, const f32 x2, const f32 y2) : Start(x1, y1), End(x2, y2) {}

    constexpr vector2df vector() const { return End - Start; }

    constexpr bool operator==(const line2d& o) const { return Start == o.Start && End == o.End; }
    constexpr bool operator!=(const line2d& o) const { return !(*this == o); }
};

using line2df = line2d;

} // namespace ulx::core
