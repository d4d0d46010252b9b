#pragma once
// Tolerances, angle factors and the small float helpers every math type uses.

#include "foundation/core/ulxTypes.h"

#include <cmath>
#include <type_traits>

namespace ulx::core {

// Default tolerance of every within-tolerance comparison (bit pattern 0x358637BD).
inline constexpr f32 defaultTolerance = 1e-6f;

inline constexpr f64 degreesToRadians = 0.017453292519943295;
inline constexpr f64 radiansToDegrees = 57.29577951308232;

inline f32 squareRoot(const f32 x)
{
    return std::sqrt(x);
}

// True when b lies in the closed range [a - tolerance, a + tolerance].
// Integer types default to an exact comparison.
template <class T>
constexpr bool equalsWithin(const T a, const std::type_identity_t<T> b,
                            const std::type_identity_t<T> tolerance = static_cast<T>(defaultTolerance))
{
    return b >= a - tolerance && b <= a + tolerance;
}

template <class T>
constexpr bool isNearZero(const T a, const std::type_identity_t<T> tolerance = static_cast<T>(defaultTolerance))
{
    return (a < 0 ? -a : a) <= tolerance;
}

// max(value, low) first, then min with high: low > high yields high.
template <class T>
constexpr T clamp(const T value, const std::type_identity_t<T> low, const std::type_identity_t<T> high)
{
    const T raised = value < low ? low : value;
    return high < raised ? high : raised;
}

// Remainder of a / b with the sign of a.
inline f32 floatModulo(const f32 a, const f32 b)
{
    return std::fmod(a, b);
}

// low when value is below low, else high when value is above high.
constexpr s32 clampInt(const s32 value, const s32 low, const s32 high)
{
    return value < low ? low : (value > high ? high : value);
}

// Turns the point (a, b) about (centreA, centreB) by `degrees`, from the a
// axis towards the b axis; the vectors' rotations in each plane.
template <class T>
void rotateInPlane(T& a, T& b, const T centreA, const T centreB, const f64 degrees)
{
    const f64 radians = degrees * degreesToRadians;
    const f64 c = std::cos(radians);
    const f64 s = std::sin(radians);
    const f64 x = static_cast<f64>(a - centreA);
    const f64 y = static_cast<f64>(b - centreB);
    a = static_cast<T>(centreA + (c * x - s * y));
    b = static_cast<T>(centreB + (s * x + c * y));
}

} // namespace ulx::core
