#pragma once
// Plane: the points P with Normal . P + D = 0.

#include "foundation/core/vector3d.h"

namespace ulx::core {

template <class T>
class plane3d
{
public:
    vector3d<T> Normal{0, 1, 0};
    T D = 0;

    constexpr plane3d() = default;
    constexpr plane3d(const vector3d<T>& normal, const T d) : Normal(normal), D(d) {}
    // Plane through point with the given normal.
    constexpr plane3d(const vector3d<T>& point, const vector3d<T>& normal) : Normal(normal), D(-point.dot(normal)) {}
    plane3d(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& p3) { setFromPoints(p1, p2, p3); }

    // Normal from the winding p1 -> p2 -> p3.
    plane3d& setFromPoints(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& p3)
    {
        Normal = (p2 - p1).cross(p3 - p1);
        Normal.normalize();
        D = -p1.dot(Normal);
        return *this;
    }

    // Signed: positive on the side the normal points to.
    constexpr T distanceTo(const vector3d<T>& point) const { return Normal.dot(point) + D; }

    constexpr bool operator==(const plane3d& o) const { return equalsWithin(D, o.D) && Normal == o.Normal; }
    constexpr bool operator!=(const plane3d& o) const { return !(*this == o); }
};

using plane3df = plane3d<f32>;

} // namespace ulx::core
