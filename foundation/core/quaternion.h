#pragma once
// Rotation quaternion; (0, 0, 0, 1) is no rotation.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/ulxMath.h"
#include "foundation/core/vector3d.h"

#include <algorithm>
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

    // The Euler angles in radians that setFromEulerRadians turns into this
    // rotation (the quaternion is taken as normalised). Near ±90 degrees
    // about Y the X and Z turns share one axis: all of it goes to Z.
    void toEulerRadians(vector3df& euler) const
    {
        const f64 sqw = f64(W) * W, sqx = f64(X) * X, sqy = f64(Y) * Y, sqz = f64(Z) * Z;
        const f64 unit = sqx + sqy + sqz + sqw;
        const f64 test = 2.0 * (f64(Y) * W - f64(X) * Z);
        if (unit == 0.0) {
            euler = vector3df(0, 0, 0);
        } else if (test >= 0.999999 * unit) {
            euler = vector3df(0, f32(1.5707963267948966), f32(-2.0 * std::atan2(f64(X), f64(W))));
        } else if (test <= -0.999999 * unit) {
            euler = vector3df(0, f32(-1.5707963267948966), f32(2.0 * std::atan2(f64(X), f64(W))));
        } else {
            euler.X = f32(std::atan2(2.0 * (f64(Y) * Z + f64(X) * W), -sqx - sqy + sqz + sqw));
            euler.Y = f32(std::asin(std::clamp(test / unit, -1.0, 1.0)));
            euler.Z = f32(std::atan2(2.0 * (f64(X) * Y + f64(Z) * W), sqx - sqy - sqz + sqw));
        }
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

    // The shortest rotation between the directions of from and to. The
    // layout of writeMatrix is the transpose of the common one, so its
    // matrix turns to onto from. Opposite directions have no single answer
    // and must not be passed.
    quaternion& rotationFromTo(vector3df from, vector3df to)
    {
        from.normalize();
        to.normalize();
        const f32 d = from.dot(to);
        if (d >= 1.0f) {
            *this = quaternion();
            return *this;
        }
        const f32 s = squareRoot((1.0f + d) * 2.0f);
        const f32 inverse = 1.0f / s;
        const vector3df c = from.cross(to);
        *this = quaternion(c.X * inverse, c.Y * inverse, c.Z * inverse, s * 0.5f);
        return *this;
    }

    // Writes the rotation part into m; the translation and the fourth row
    // become those of the identity.
    void writeMatrix(matrix4& m) const
    {
        m.M[0] = 1.0f - 2.0f * Y * Y - 2.0f * Z * Z;
        m.M[1] = 2.0f * X * Y - 2.0f * Z * W;
        m.M[2] = 2.0f * X * Z + 2.0f * Y * W;
        m.M[3] = 0.0f;
        m.M[4] = 2.0f * X * Y + 2.0f * Z * W;
        m.M[5] = 1.0f - 2.0f * X * X - 2.0f * Z * Z;
        m.M[6] = 2.0f * Z * Y - 2.0f * X * W;
        m.M[7] = 0.0f;
        m.M[8] = 2.0f * X * Z - 2.0f * Y * W;
        m.M[9] = 2.0f * Z * Y + 2.0f * X * W;
        m.M[10] = 1.0f - 2.0f * X * X - 2.0f * Y * Y;
        m.M[11] = 0.0f;
        m.M[12] = m.M[13] = m.M[14] = 0.0f;
        m.M[15] = 1.0f;
        m.knownIdentity = false;
    }

    matrix4 toMatrix() const
    {
        matrix4 m;
        writeMatrix(m);
        return m;
    }

    // The unit quaternion of the matrix's rotation part (trace method); the
    // inverse of writeMatrix for a pure rotation.
    quaternion& fromRotationMatrix(const matrix4& matrix)
    {
        const f32* m = matrix.M;
        const f32 t = m[0] + m[5] + m[10] + 1.0f;
        if (t > 0.0f) {
            const f32 s = 2.0f * squareRoot(t);
            *this = quaternion((m[9] - m[6]) / s, (m[2] - m[8]) / s, (m[4] - m[1]) / s, s * 0.25f);
        } else if (m[0] > m[5] && m[0] > m[10]) {
            const f32 s = 2.0f * squareRoot(1.0f + m[0] - m[5] - m[10]);
            *this = quaternion(s * 0.25f, (m[4] + m[1]) / s, (m[8] + m[2]) / s, (m[9] - m[6]) / s);
        } else if (m[5] > m[10]) {
            const f32 s = 2.0f * squareRoot(1.0f + m[5] - m[0] - m[10]);
            *this = quaternion((m[4] + m[1]) / s, s * 0.25f, (m[9] + m[6]) / s, (m[2] - m[8]) / s);
        } else {
            const f32 s = 2.0f * squareRoot(1.0f + m[10] - m[0] - m[5]);
            *this = quaternion((m[8] + m[2]) / s, (m[9] + m[6]) / s, s * 0.25f, (m[4] - m[1]) / s);
        }
        return normalize();
    }
};

} // namespace ulx::core
