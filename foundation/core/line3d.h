/*
 * Stores a directed single-precision segment and derives its midpoint, offset and length from the
 * two ends on each call, so Start and End may be changed freely. The segment test of aabbox3d
 * builds on these values.
 */
#pragma once
// Line segment between two points.

#include "foundation/core/vector3d.h"

namespace ulx::core {

class line3d
{
public:
    vector3df Start;
    vector3df End;

    constexpr line3d() = default;
    constexpr line3d(const vector3df& start, const vector3df& end) : Start(start), End(end) {}
    constexpr line3d(const f32 x1, const f32 y1, const f32 z1, const f32 x2, const f32 y2, const f32 z2)
        : Start(x1, y1, z1), End(x2, y2, z2)
    {
    }

    constexpr vector3df middle() const { return (Start + End) / 2.0f; }
    constexpr vector3df vector() const { return End - Start; }
    f32 length() const { return Start.distanceTo(End); }
    constexpr f32 lengthSquared() const { return Start.distanceSquaredTo(End); }

    // Direction counts: the same segment with distinct ends swapped compares unequal.
    constexpr bool operator==(const line3d& o) const { return Start == o.Start && End == o.End; }
    constexpr bool operator!=(const line3d& o) const { return !(*this == o); }
};

using line3df = line3d;

} // namespace ulx::core
