#pragma once

// Small helpers the GUI elements share. Rectangles, counts and sizes come
// from GUI files too, so edges may lie anywhere in the int range: sums and
// sizes are worked out in 64 bits (or floats) and brought back to the
// nearest int, where plain int arithmetic would overflow.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/rect.h"
#include "foundation/core/ulxString.h"
#include "gui/IGUIFont.h"

#include <cmath>
#include <cstdint>

namespace ulx::gui::clamped {

inline s32 saturated(const s64 value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<s32>(value);
}

// Truncated toward zero; a float beyond the int range has no int value, and
// a plain conversion of one would be undefined.
inline s32 truncated(const f32 value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<s32>(value);
}

inline core::recti box(const s64 x1, const s64 y1, const s64 x2, const s64 y2)
{
    return core::recti(saturated(x1), saturated(y1), saturated(x2), saturated(y2));
}

inline s64 widthOf(const core::recti& r)
{
    return static_cast<s64>(r.LowerRightCorner.X) - r.UpperLeftCorner.X;
}

inline s64 heightOf(const core::recti& r)
{
    return static_cast<s64>(r.LowerRightCorner.Y) - r.UpperLeftCorner.Y;
}

inline s64 widthOf(IGUIFont* font, const core::stringw& text)
{
    return font->dimension(text.c_str()).Width;
}

// "<stem><index>", the key of an indexed attribute.
inline core::stringc keyOf(const char* stem, const u32 index)
{
    core::stringc key(stem);
    key.appendString(core::stringc::fromUnsigned(index));
    return key;
}

// Keeps an element alive across a report or a focus change, after which it
// may have left the tree and lost its last other reference.
class SelfReference
{
public:
    explicit SelfReference(IReferenceCounted* object) : Object(object) { Object->addReference(); }
    ~SelfReference() { Object->releaseReference(); }
    SelfReference(const SelfReference&) = delete;
    SelfReference& operator=(const SelfReference&) = delete;

private:
    IReferenceCounted* Object;
};

} // namespace ulx::gui::clamped
