#pragma once
// Number rules of the Tessel rasteriser. Every float-to-integer conversion
// goes through toInt: in range it truncates toward zero exactly as a cast
// does; a NaN or a value outside the int range gives INT_MIN, the value x86's
// truncating conversion gives, instead of undefined behaviour. Integer steps
// on a converted value wrap in 32 bits, so hostile texture coordinates and
// colours give defined (if meaningless) pixels, and the masks keep every
// texel read inside its level.

#include "foundation/core/ulxTypes.h"

#include <climits>
#include <cmath>


namespace ulx::video::tessel {

inline s32 toInt(f32 value)
{
#if defined(__x86_64__) || defined(__i386__)
    // One cvttss2si: defined for every input, INT_MIN when out of range. In
    // assembly so that no constant folding gives another answer.
    s32 result;
    asm("cvttss2si %1, %0" : "=r"(result) : "x"(value));
    return result;
#else
    if (value >= -2147483648.0f && value < 2147483648.0f)
        return static_cast<s32>(value);
    return INT_MIN;
#endif
}

inline s32 toInt(f64 value)
{
#if defined(__x86_64__) || defined(__i386__)
    s32 result;
    asm("cvttsd2si %1, %0" : "=r"(result) : "x"(value));
    return result;
#else
    if (value > -2147483649.0 && value < 2147483648.0)
        return static_cast<s32>(value);
    return INT_MIN;
#endif
}

// ceil taken on the value widened to double, then truncated.
inline s32 ceilToInt(f32 value) { return toInt(std::ceil(static_cast<f64>(value))); }

inline s32 wrapAdd(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b)); }
inline s32 wrapSub(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) - static_cast<u32>(b)); }
inline s32 wrapMul(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) * static_cast<u32>(b)); }

// 1/d, or 0 for a zero difference: a zero height means the part is empty.
inline f32 reciprocalOrZero(f32 d) { return d == 0.0f ? 0.0f : 1.0f / d; }

} // namespace ulx::video::tessel
