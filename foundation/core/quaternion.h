#pragma once
// Rotation quaternion; (0, 0, 0, 1) is no rotation.

#include "foundation/core/ulxMath.h"

#include <cmath>

namespace ulx::core {

class quaternion
{
public:
    f32 X = 0.0f;
    f32 Y = 0.0f;
    f32 Z = 0.0f;
    f32 W = 1.0f;

    constexpr quaternion() = default;
    constexpr quaternion(const f32 x, const f32 y, const f32 z, const f32 w) : X(x), Y(y), Z(z), W(w) {}

    constexpr quaternion operator+(const quaternion& o) const { return {X + o.X, Y + o.Y, Z + o.Z, W + o.W}; }
    constexpr quaternion operator*(const f32 s) const { return {X * s, Y * s, Z * s, W * s}; }
    constexpr f32 dot(const quaternion& o) const { return X * o.X + Y * o.Y + Z * o.Z + W * o.W; }

    constexpr bool equals(const quaternion& o, const f32 tolerance = defaultTolerance) const
    {
        return equalsWithin(X, o.X, tolerance) && equalsWithin(Y, o.Y, tolerance) &&
               equalsWithin(Z, o.Z, tolerance) && equalsWithin(W, o.W, tolerance);
    }
    constexpr bool operator==(const quaternion& o) const { return equals(o); }
    constexpr bool operator!=(const quaternion& o) const { return !equals(o); }

    // A unit quaternion is left bit for bit; a zero one is left as it is
    // instead of turning into NaNs.
    quaternion& normalize()
    {
        const f32 n = X * X + Y * Y + Z * Z + W * W;
        if (n == 1.0f || n == 0.0f)
            return *this;
        const f32 inverse = 1.0f / squareRoot(n);
        X *= inverse;
        Y *= inverse;
        Z *= inverse;
        W *= inverse;
        return *this;
    }

    quaternion& setFromEulerRadians(const f32 x, const f32 y, const f32 z)
    {
        const f32 sx = std::sin(x * 0.5f), cx = std::cos(x * 0.5f);
        const f32 sy = std::sin(y * 0.5f), cy = std::cos(y * 0.5f);
        const f32 sz = std::sin(z * 0.5f), cz = std::cos(z * 0.5f);
        X = cz * cy * sx - sy * sz * cx;
        Y = cz * sy * cx + cy * sz * sx;
        Z = cy * sz * cx - cz * sy * sx;
        W = sy * sz * sx + cz * cy * cx;
        return normalize();
    }

    // Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter
    // arc; nearly equal rotations blend linearly. Not normalised.
    quaternion& slerp(quaternion q1, const quaternion& q2, const f32 t)
    {
        f32 d = q1.dot(q2);
        if (d < 0.0f) {
            q1 = q1 * -1.0f;
            d = -d;
        }
        f32 s1 = 1.0f - t;
        f32 s2 = t;
        if (1.0f - d >= 0.05f) {
            const f32 theta = std::acos(d);
            const f32 sinTheta = std::sin(theta);
            s1 = std::sin((1.0f - t) * theta) / sinTheta;
            s2 = std::sin(t * theta) / sinTheta;
        }
        *this = q1 * s1 + q2 * s2;
        return *this;
    }
};

} // namespace ulx::core
