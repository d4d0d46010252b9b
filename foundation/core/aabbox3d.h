/*
 * Grows, measures and tests boxes held as two public corners. There is no empty state, so a box is
 * first seeded with one real point, by constructor or reset, and then widened with includePoint or
 * includeBox. The queries read the corners as they stand and rely on Minimum not exceeding Maximum
 * on each axis; nothing here sorts or checks them.
 */
#pragma once
// Axis-aligned bounding box given by its minimum and maximum corners.

#include "foundation/core/line3d.h"
#include "foundation/core/vector3d.h"

namespace ulx::core {

template <class T>
class aabbox3d
{
public:
    vector3d<T> Minimum;
    vector3d<T> Maximum;

    constexpr aabbox3d() = default;
    constexpr aabbox3d(const vector3d<T>& minimum, const vector3d<T>& maximum) : Minimum(minimum), Maximum(maximum) {}
    constexpr explicit aabbox3d(const vector3d<T>& point) : Minimum(point), Maximum(point) {}
    constexpr aabbox3d(const T minX, const T minY, const T minZ, const T maxX, const T maxY, const T maxZ)
        : Minimum(minX, minY, minZ), Maximum(maxX, maxY, maxZ)
    {
    }

    // Collapses the box to one point.
    constexpr void reset(const T x, const T y, const T z)
    {
        Minimum.set(x, y, z);
        Maximum.set(x, y, z);
    }
    constexpr void reset(const vector3d<T>& point) { reset(point.X, point.Y, point.Z); }

    // The two sides are tested independently, so one call on a freshly collapsed box can move
    // either. With X from 0 to 2, x = 5 raises only the maximum. A NaN coordinate fails both
    // comparisons and leaves its axis unchanged.
    constexpr void includePoint(const T x, const T y, const T z)
    {
        if (x > Maximum.X) Maximum.X = x;
        if (y > Maximum.Y) Maximum.Y = y;
        if (z > Maximum.Z) Maximum.Z = z;
        if (x < Minimum.X) Minimum.X = x;
        if (y < Minimum.Y) Minimum.Y = y;
        if (z < Minimum.Z) Minimum.Z = z;
    }
    constexpr void includePoint(const vector3d<T>& p) { includePoint(p.X, p.Y, p.Z); }

    constexpr void includeBox(const aabbox3d& other)
    {
        // Two opposite corners are enough, because the other six only recombine their coordinates.
        includePoint(other.Maximum);
        includePoint(other.Minimum);
    }

    constexpr vector3d<T> center() const { return (Minimum + Maximum) / static_cast<T>(2); }
    constexpr vector3d<T> extent() const { return Maximum - Minimum; }

    // Edges included.
    constexpr bool containsPoint(const vector3d<T>& p) const
    {
        return p.X >= Minimum.X && p.X <= Maximum.X && p.Y >= Minimum.Y && p.Y <= Maximum.Y &&
               p.Z >= Minimum.Z && p.Z <= Maximum.Z;
    }

    // Corner k: X from bit 2, Y from bit 0, Z from bit 1 (set = maximum side).
    constexpr void corners(vector3d<T> out[8]) const
    {
        // Corners are rebuilt as center plus or minus half extent, so rounding may make them
        // differ slightly from the stored ones. For example, k = 5 has bits 2 and 0 set, giving
        // maximum X, maximum Y and minimum Z.
        const vector3d<T> c = center();
        const vector3d<T> e = Maximum - c;
        for (u32 k = 0; k < 8; ++k) {
            out[k].set((k & 4) ? c.X + e.X : c.X - e.X,
                       (k & 1) ? c.Y + e.Y : c.Y - e.Y,
                       (k & 2) ? c.Z + e.Z : c.Z - e.Z);
        }
    }

    // This box × d + other × (1 − d), corner by corner; d is not clamped.
    constexpr aabbox3d interpolated(const aabbox3d& other, const T d) const
    {
        // The weight belongs to this box: d = 1 returns it and d = 0 returns the other. With
        // minimum X of 0 here and 8 there, d = 0.25 gives 8 × 0.75 + 0 × 0.25 = 6.
        const T inverse = static_cast<T>(1) - d;
        return aabbox3d(other.Minimum * inverse + Minimum * d, other.Maximum * inverse + Maximum * d);
    }

    // Touching boxes intersect.
    constexpr bool intersectsBox(const aabbox3d& other) const
    {
        return other.Maximum.X >= Minimum.X && other.Minimum.X <= Maximum.X &&
               other.Maximum.Y >= Minimum.Y && other.Minimum.Y <= Maximum.Y &&
               other.Maximum.Z >= Minimum.Z && other.Minimum.Z <= Maximum.Z;
    }

    // Separating-axis test of the segment against the box.
    bool intersectsLine(const line3d& line) const
    {
        const vector3d<T> m = line.middle();
        vector3d<T> d = line.vector();
        d.normalize();
        const T h = line.length() / static_cast<T>(2);
        const vector3d<T> e = (Maximum - Minimum) / static_cast<T>(2);
        const vector3d<T> t = center() - m;
        const vector3d<T> a(std::abs(d.X), std::abs(d.Y), std::abs(d.Z));

        // Box axes first: h * a is the segment's reach along each axis. For a box from -1 to 1 and
        // a segment from (2,0,0) to (4,0,0), the offset 3 exceeds 1 + 1, so they are apart. The
        // strict comparison lets touching count as a hit.
        if (std::abs(t.X) > e.X + h * a.X || std::abs(t.Y) > e.Y + h * a.Y || std::abs(t.Z) > e.Z + h * a.Z)
            return false;
        // The remaining axes are the segment direction crossed with each box axis. The segment
        // projects to a single point on these, so h drops out. They catch diagonal misses: with
        // the same box, (0,3,0) to (3,0,0) passes the first test but fails the last one, about
        // 2.12 against 1.41.
        if (std::abs(t.Y * d.Z - t.Z * d.Y) > e.Y * a.Z + e.Z * a.Y)
            return false;
        if (std::abs(t.Z * d.X - t.X * d.Z) > e.X * a.Z + e.Z * a.X)
            return false;
        if (std::abs(t.X * d.Y - t.Y * d.X) > e.X * a.Y + e.Y * a.X)
            return false;
        return true;
    }

    constexpr bool operator==(const aabbox3d& o) const { return Minimum == o.Minimum && Maximum == o.Maximum; }
    constexpr bool operator!=(const aabbox3d& o) const { return !(*this == o); }
};

using aabbox3df = aabbox3d<f32>;

} // namespace ulx::core
