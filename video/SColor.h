#pragma once
// The two colour records: SColor, one packed A8R8G8B8 value, and SColorf,
// four floats. Both are plain values without a virtual table.

#include "foundation/core/ulxTypes.h"

namespace ulx::video {

class SColor
{
public:
    // Alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
    u32 color = 0;

    constexpr SColor() = default;
    constexpr SColor(u32 value) : color(value) {}
    constexpr SColor(u32 a, u32 r, u32 g, u32 b)
        : color(((a & 0xff) << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff))
    {
    }

    constexpr u32 alpha() const { return color >> 24; }
    constexpr u32 red() const { return (color >> 16) & 0xff; }
    constexpr u32 green() const { return (color >> 8) & 0xff; }
    constexpr u32 blue() const { return color & 0xff; }

    constexpr void setAlpha(u32 a) { color = ((a & 0xff) << 24) | (color & 0x00ffffff); }
    constexpr void setRed(u32 r) { color = ((r & 0xff) << 16) | (color & 0xff00ffff); }
    constexpr void setGreen(u32 g) { color = ((g & 0xff) << 8) | (color & 0xffff00ff); }
    constexpr void setBlue(u32 b) { color = (b & 0xff) | (color & 0xffffff00); }
    constexpr void set(u32 a, u32 r, u32 g, u32 b) { *this = SColor(a, r, g, b); }

    // Per channel trunc(this * d + other * (1 - d)), with d clamped to 0..1;
    // a NaN (from a damaged file's value) counts as 0.
    SColor getInterpolated(const SColor& other, f32 d) const
    {
        d = !(d >= 0.0f) ? 0.0f : (d > 1.0f ? 1.0f : d);
        const f32 inv = 1.0f - d;
        const auto mix = [&](u32 a, u32 b) { return static_cast<u32>(static_cast<f32>(a) * d + static_cast<f32>(b) * inv); };
        return SColor(mix(alpha(), other.alpha()), mix(red(), other.red()), mix(green(), other.green()),
                      mix(blue(), other.blue()));
    }

    constexpr bool operator==(const SColor& other) const { return color == other.color; }
    constexpr bool operator!=(const SColor& other) const { return color != other.color; }
};

class SColorf
{
public:
    f32 r = 0.0f;
    f32 g = 0.0f;
    f32 b = 0.0f;
    f32 a = 1.0f;

    constexpr SColorf() = default;
    constexpr SColorf(f32 red, f32 green, f32 blue, f32 alpha = 1.0f) : r(red), g(green), b(blue), a(alpha) {}
    // Each channel times the float 1/255.
    constexpr SColorf(const SColor& c) { fromColor(c); }

    constexpr void fromColor(const SColor& c)
    {
        constexpr f32 inv255 = 1.0f / 255.0f;
        r = static_cast<f32>(c.red()) * inv255;
        g = static_cast<f32>(c.green()) * inv255;
        b = static_cast<f32>(c.blue()) * inv255;
        a = static_cast<f32>(c.alpha()) * inv255;
    }

    // Each channel times 255, truncated toward zero and masked to 8 bits;
    // out-of-range channels wrap rather than clamp (1.5 gives 126, -0.5 129).
    constexpr SColor toColor() const
    {
        // A product beyond the int range (or NaN) has no defined truncation; it
        // gives 0 rather than undefined behaviour.
        const auto channel = [](f32 v) {
            const f32 scaled = v * 255.0f;
            if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
                return 0u;
            return static_cast<u32>(static_cast<s32>(scaled)) & 0xff;
        };
        return SColor((channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b));
    }

    // this * d + other * (1 - d) per channel, d clamped to 0..1.
    constexpr SColorf getInterpolated(const SColorf& other, f32 d) const
    {
        d = d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
        const f32 inv = 1.0f - d;
        return SColorf(r * d + other.r * inv, g * d + other.g * inv, b * d + other.b * inv, a * d + other.a * inv);
    }
};

} // namespace ulx::video
