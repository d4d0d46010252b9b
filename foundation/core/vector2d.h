/*
 * Provides a value type of two public components with arithmetic, length and rotation. Operators
 * build new vectors, while the assigning forms, set, normalize and rotateAround change the vector
 * and return it for chaining. Lengths and distances all rest on lengthSquared, which works in T.
 */
#pragma once
// 2D vector, used with float and with integer coordinates.

#include "foundation/core/ulxMath.h"

namespace ulx::core {

template <class T>
class vector2d
{
public:
    T X = 0;
    T Y = 0;

    constexpr vector2d() = default;
    constexpr vector2d(const T x, const T y) : X(x), Y(y) {}

    constexpr vector2d operator-() const { return {static_cast<T>(-X), static_cast<T>(-Y)}; }
    constexpr vector2d operator+(const vector2d& o) const { return {X + o.X, Y + o.Y}; }
    constexpr vector2d operator-(const vector2d& o) const { return {X - o.X, Y - o.Y}; }
    constexpr vector2d operator*(const vector2d& o) const { return {X * o.X, Y * o.Y}; }
    constexpr vector2d operator/(const vector2d& o) const { return {X / o.X, Y / o.Y}; }
    constexpr vector2d operator*(const T s) const { return {X * s, Y * s}; }
    // Each component is divided directly, because a reciprocal 1 / s would be 0 for integers above
    // 1. With s32, (7, 5) / 2 gives (3, 2).
    constexpr vector2d operator/(const T s) const { return {X / s, Y / s}; }
    constexpr vector2d& operator+=(const vector2d& o) { X += o.X; Y += o.Y; return *this; }
    constexpr vector2d& operator-=(const vector2d& o) { X -= o.X; Y -= o.Y; return *this; }
    // s is a copy, so v *= v.X scales Y by the old X as well.
    constexpr vector2d& operator*=(const T s) { X *= s; Y *= s; return *this; }
    constexpr vector2d& operator/=(const T s) { X /= s; Y /= s; return *this; }

    // X and Y within the default tolerance (exact for integers).
    constexpr bool equals(const vector2d& o) const
    {
        return equalsWithin(X, o.X) && equalsWithin(Y, o.Y);
    }
    // Tolerant for floats, so vectors that compare equal may still differ in their bits.
    constexpr bool operator==(const vector2d& o) const { return equals(o); }
    constexpr bool operator!=(const vector2d& o) const { return !equals(o); }

    constexpr vector2d& set(const T x, const T y) { X = x; Y = y; return *this; }

    constexpr T dot(const vector2d& o) const { return X * o.X + Y * o.Y; }
    // The sum must fit T: for s32 it may not exceed 2147483647.
    constexpr T lengthSquared() const { return X * X + Y * Y; }
    // With an integer T the root is truncated, so (1, 1) has length 1.
    T length() const { return static_cast<T>(std::sqrt(static_cast<f64>(lengthSquared()))); }
    constexpr T distanceSquaredTo(const vector2d& o) const { return (*this - o).lengthSquared(); }
    T distanceTo(const vector2d& o) const { return (*this - o).length(); }

    // A zero or tiny vector is left unchanged.
    vector2d& normalize()
    {
        const f32 l = static_cast<f32>(lengthSquared());
        // The test is on the squared length, before the division that a zero length would spoil.
        // (3, 4) has l = 25 and becomes about (0.6, 0.8).
        if (equalsWithin(l, 0.0f, defaultTolerance))
            return *this;
        const f32 inverse = 1.0f / squareRoot(l);
        X = static_cast<T>(X * inverse);
        Y = static_cast<T>(Y * inverse);
        return *this;
    }

    // Turns the point about centre by the given angle (counter-clockwise for
    // positive degrees in a Y-up frame).
    vector2d& rotateAround(const f64 degrees, const vector2d& centre = vector2d())
    {
        rotateInPlane(X, Y, centre.X, centre.Y, degrees);
        return *this;
    }
};

template <class T>
constexpr vector2d<T> operator*(const T s, const vector2d<T>& v)
{
    return v * s;
}

using vector2df = vector2d<f32>;
using vector2di = vector2d<s32>;

} // namespace ulx::core
