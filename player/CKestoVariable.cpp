#include "player/CKestoVariable.h"

#include "foundation/core/parseFloat.h"

#include <charconv>
#include <climits>
#include <cmath>

using namespace ulx;

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The C library's conversion overflows (its result is undefined past the
// int range): here the value stops at the range's end.
s32 parseDecimalSaturated(const char* text)
{
    const char* p = text;
    while (isBlank(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // One past INT_MAX is INT_MIN's magnitude.
    const s64 limit = negative ? s64(INT_MAX) + 1 : s64(INT_MAX);
    s64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value >= limit) {
            value = limit;
            break;
        }
    }
    return static_cast<s32>(negative ? -value : value);
}

// Truncation toward zero, held to the int range.
s32 truncateSaturated(f32 value)
{
    if (std::isnan(value))
        return 0;
    const f64 whole = std::trunc(static_cast<f64>(value));
    if (whole <= static_cast<f64>(INT_MIN))
        return INT_MIN;
    if (whole >= static_cast<f64>(INT_MAX))
        return INT_MAX;
    return static_cast<s32>(whole);
}

// What printf's "%f" writes, without its dependence on the locale's
// decimal point.
core::stringc fixedText(f64 value, int decimals)
{
    // The largest float has 39 digits before the point.
    char work[64];
    const std::to_chars_result result =
        std::to_chars(work, work + sizeof(work), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return core::stringc();
    return core::stringc::fromTextAndLength(work, static_cast<u32>(result.ptr - work));
}

} // namespace

CKestoVariable::CKestoVariable() = default;

const char* CKestoVariable::name() const { return Name.c_str(); }

const core::stringc& CKestoVariable::nameString() const { return Name; }

bool CKestoVariable::isString() const { return Kind == EK_TEXT; }

bool CKestoVariable::isInt() const { return Kind == EK_INT; }

bool CKestoVariable::isFloat() const { return Kind == EK_FLOAT; }

void CKestoVariable::copyFrom(const IQBVariable* other)
{
    // Variables are all of this kind.
    const auto* variable = dynamic_cast<const CKestoVariable*>(other);
    if (!variable || variable == this)
        return;
    Kind = variable->Kind;
    Text = variable->Text;
    Int = variable->Int;
    Float = variable->Float;
}

const char* CKestoVariable::valueAsText()
{
    switch (Kind) {
    case EK_INT:
        Text = core::stringc::fromInt(Int);
        break;
    case EK_FLOAT: {
        const f32 fraction = std::fmod(Float, 1.0f);
        if (fraction >= -1e-6f && fraction <= 1e-6f) {
            // Integral: every digit of the whole part, so a value beyond the
            // int range is written as itself rather than a wrapped integer.
            Text = fixedText(std::trunc(static_cast<f64>(Float)), 0);
            // A negative value that truncates to zero prints as "-0".
            if (Text == "-0")
                Text = "0";
        } else {
            Text = fixedText(static_cast<f64>(Float), 6);
        }
        break;
    }
    default:
        break;
    }
    return Text.c_str();
}

s32 CKestoVariable::valueAsInt() const
{
    switch (Kind) {
    case EK_TEXT:
        return parseDecimalSaturated(Text.c_str());
    case EK_INT:
        return Int;
    case EK_FLOAT:
        return truncateSaturated(Float);
    default:
        return 0;
    }
}

f32 CKestoVariable::valueAsFloat() const
{
    switch (Kind) {
    case EK_TEXT: {
        f32 value = 0;
        core::parseFloat(Text.c_str(), value);
        return value;
    }
    case EK_INT:
        return static_cast<f32>(Int);
    case EK_FLOAT:
        return Float;
    default:
        return 0;
    }
}

void CKestoVariable::setString(const char* text)
{
    Kind = EK_TEXT;
    Text = text ? text : "";
}

void CKestoVariable::setInt(s32 value)
{
    Kind = EK_INT;
    Int = value;
}

void CKestoVariable::setFloat(f32 value)
{
    Kind = EK_FLOAT;
    Float = value;
}

void CKestoVariable::setName(const char* name) { Name = name ? name : ""; }
