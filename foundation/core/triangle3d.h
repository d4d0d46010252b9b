#pragma once
// Triangle of three corner points, with the intersection tests collision uses.

#include "foundation/core/vector3d.h"

#include <cmath>

namespace ulx::core {

template <class T>
class triangle3d
{
public:
    vector3d<T> A;
    vector3d<T> B;
    vector3d<T> C;

    constexpr triangle3d() = default;
    constexpr triangle3d(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c) : A(a), B(b), C(c) {}

    // Not normalised; its length is twice the area.
    constexpr vector3d<T> normal() const { return (B - A).cross(C - A); }

    // Hit of the infinite line point + t * direction with the triangle's plane.
    bool planeLineIntersection(const vector3d<T>& point, const vector3d<T>& direction, vector3d<T>& out) const
    {
        vector3d<T> n = normal();
        n.normalize();
        const T t2 = n.dot(direction);
        if (isNearZero(t2))
            return false;
        const T t = -(n.dot(point) - n.dot(A)) / t2;
        out = point + direction * t;
        return true;
    }

    // True when p1 and p2 lie on the same side of the edge a-b (or on it).
    static bool sameSideOfEdge(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& a,
                               const vector3d<T>& b)
    {
        const vector3d<T> edge = b - a;
        return edge.cross(p1 - a).dot(edge.cross(p2 - a)) >= 0;
    }

    // out is written whenever the plane is hit, even when the triangle is missed.
    bool lineIntersection(const vector3d<T>& point, const vector3d<T>& direction, vector3d<T>& out) const
    {
        if (!planeLineIntersection(point, direction, out))
            return false;
        return sameSideOfEdge(out, A, B, C) && sameSideOfEdge(out, B, A, C) && sameSideOfEdge(out, C, A, B);
    }

    // Barycentric test for a point already on the triangle's plane. The signs
    // are read from the sign bits, so -0.0 counts as negative.
    bool containsPointFast(const vector3d<T>& p) const
    {
        const vector3d<T> e10 = B - A;
        const vector3d<T> e20 = C - A;
        const T a = e10.dot(e10);
        const T b = e10.dot(e20);
        const T c = e20.dot(e20);
        const vector3d<T> vp = p - A;
        const T d = vp.dot(e10);
        const T e = vp.dot(e20);
        const T x = d * c - e * b;
        const T y = e * a - d * b;
        const T z = x + y - (a * c - b * b);
        return std::signbit(z) && !std::signbit(x) && !std::signbit(y);
    }

    constexpr bool operator==(const triangle3d& o) const { return A == o.A && B == o.B && C == o.C; }
    constexpr bool operator!=(const triangle3d& o) const { return !(*this == o); }
};

using triangle3df = triangle3d<f32>;

} // namespace ulx::core
