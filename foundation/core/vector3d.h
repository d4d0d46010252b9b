#pragma once
// 3D vector. Positions, directions, scales and Euler angles all use it.

#include "foundation/core/ulxMath.h"

namespace ulx::core {

template <class T>
class vector3d
{
public:
    T X = 0;
    T Y = 0;
    T Z = 0;

    constexpr vector3d() = default;
    constexpr vector3d(const T x, const T y, const T z) : X(x), Y(y), Z(z) {}
    constexpr explicit vector3d(const T all) : X(all), Y(all), Z(all) {}

    constexpr vector3d operator-() const { return {static_cast<T>(-X), static_cast<T>(-Y), static_cast<T>(-Z)}; }
    constexpr vector3d operator+(const vector3d& o) const { return {X + o.X, Y + o.Y, Z + o.Z}; }
    constexpr vector3d operator-(const vector3d& o) const { return {X - o.X, Y - o.Y, Z - o.Z}; }
    constexpr vector3d operator*(const vector3d& o) const { return {X * o.X, Y * o.Y, Z * o.Z}; }
    constexpr vector3d operator/(const vector3d& o) const { return {X / o.X, Y / o.Y, Z / o.Z}; }
    constexpr vector3d operator*(const T s) const { return {X * s, Y * s, Z * s}; }
    constexpr vector3d operator/(const T s) const { return {X / s, Y / s, Z / s}; }
    constexpr vector3d& operator+=(const vector3d& o) { X += o.X; Y += o.Y; Z += o.Z; return *this; }
    constexpr vector3d& operator-=(const vector3d& o) { X -= o.X; Y -= o.Y; Z -= o.Z; return *this; }
    constexpr vector3d& operator*=(const vector3d& o) { X *= o.X; Y *= o.Y; Z *= o.Z; return *this; }
    constexpr vector3d& operator*=(const T s) { X *= s; Y *= s; Z *= s; return *this; }
    constexpr vector3d& operator/=(const T s) { X /= s; Y /= s; Z /= s; return *this; }

    // Each component of o within [this - tolerance, this + tolerance].
    constexpr bool equals(const vector3d& o, const T tolerance = static_cast<T>(defaultTolerance)) const
    {
        return equalsWithin(X, o.X, tolerance) && equalsWithin(Y, o.Y, tolerance) &&
               equalsWithin(Z, o.Z, tolerance);
    }
    constexpr bool operator==(const vector3d& o) const { return equals(o); }
    constexpr bool operator!=(const vector3d& o) const { return !equals(o); }

    constexpr vector3d& set(const T x, const T y, const T z) { X = x; Y = y; Z = z; return *this; }

    constexpr T dot(const vector3d& o) const { return X * o.X + Y * o.Y + Z * o.Z; }
    constexpr vector3d cross(const vector3d& o) const
    {
        return {Y * o.Z - Z * o.Y, Z * o.X - X * o.Z, X * o.Y - Y * o.X};
    }
    constexpr T lengthSquared() const { return X * X + Y * Y + Z * Z; }
    T length() const { return static_cast<T>(std::sqrt(static_cast<f64>(lengthSquared()))); }
    constexpr T distanceSquaredTo(const vector3d& o) const { return (*this - o).lengthSquared(); }
    T distanceTo(const vector3d& o) const { return (*this - o).length(); }

    // A zero or tiny vector (squared length within the tolerance of 0) is
    // left unchanged rather than blown up.
    vector3d& normalize()
    {
        const f32 l = static_cast<f32>(lengthSquared());
        if (equalsWithin(l, 0.0f, defaultTolerance))
            return *this;
        const f32 inverse = 1.0f / squareRoot(l);
        X = static_cast<T>(X * inverse);
        Y = static_cast<T>(Y * inverse);
        Z = static_cast<T>(Z * inverse);
        return *this;
    }

    // Euler rotation in degrees that turns the Z axis towards this direction;
    // both angles wrapped into [0, 360), Z always 0.
    vector3d directionToRotationDegrees() const
    {
        const f64 x = static_cast<f64>(X);
        const f64 y = static_cast<f64>(Y);
        const f64 z = static_cast<f64>(Z);
        const f32 horizontal = squareRoot(static_cast<f32>(X * X + Z * Z));
        vector3d r;
        r.Y = static_cast<T>(wrapDegrees(static_cast<f32>(std::atan2(x, z) * radiansToDegrees)));
        r.X = static_cast<T>(wrapDegrees(
            static_cast<f32>(std::atan2(static_cast<f64>(horizontal), y) * radiansToDegrees - 90.0)));
        r.Z = 0;
        return r;
    }

    // Turns X and Z about centre; Y is kept.
    vector3d& rotateAroundY(const f64 degrees, const vector3d& centre = vector3d())
    {
        rotateInPlane(X, Z, centre.X, centre.Z, degrees);
        return *this;
    }

    // Turns Y and Z about centre; X is kept.
    vector3d& rotateAroundX(const f64 degrees, const vector3d& centre = vector3d())
    {
        rotateInPlane(Y, Z, centre.Y, centre.Z, degrees);
        return *this;
    }

    constexpr T& operator[](const u32 i) { return i == 0 ? X : (i == 1 ? Y : Z); }
    constexpr const T& operator[](const u32 i) const { return i == 0 ? X : (i == 1 ? Y : Z); }

private:
    static f32 wrapDegrees(f32 a)
    {
        // Sequential, so a tiny negative angle that rounds up to 360 ends at 0.
        if (a < 0.0f)
            a += 360.0f;
        if (a >= 360.0f)
            a -= 360.0f;
        return a;
    }
};

template <class T>
constexpr vector3d<T> operator*(const T s, const vector3d<T>& v)
{
    return v * s;
}

using vector3df = vector3d<f32>;
using vector3di = vector3d<s32>;

} // namespace ulx::core
