/*
 * Turns decimal text into numbers by scanning left to right, each step returning the position
 * where the next one resumes. parseFloat takes the sign, then the whole part, fraction and
 * exponent, and applies the sign last. The scans have no length limit, so the text must end in a
 * zero or another character that stops them.
 */
#include "foundation/core/parseFloat.h"

#include <cfloat>
#include <cmath>

namespace ulx::core {

const f32 fractionTable[16] = {0.0f,   1e-1f,  1e-2f,  1e-3f,  1e-4f,  1e-5f,  1e-6f,  1e-7f,
                               1e-8f,  1e-9f,  1e-10f, 1e-11f, 1e-12f, 1e-13f, 1e-14f, 1e-15f};

namespace {

constexpr u32 integerDigitLimit = 429496718u; // a next digit still fits in 32 bits

bool isDigit(const char c)
{
    return c >= '0' && c <= '9';
}

const char* skipDigits(const char* p)
{
    while (isDigit(*p))
        ++p;
    return p;
}

// More fraction digits than the table covers: the first ones that a float
// can tell apart are kept in double, the rest are read and dropped.
const char* parseLongFraction(const char* text, f64& out)
{
    constexpr u32 keptDigits = 19;
    f64 value = 0.0;
    u32 count = 0;
    const char* p = text;
    // Leading zeros use up the 19 kept digits too, and count is also the power of ten to divide
    // by.
    for (; isDigit(*p) && count < keptDigits; ++p, ++count)
        value = value * 10.0 + static_cast<f64>(*p - '0');
    p = skipDigits(p);
    out = value * std::pow(10.0, -static_cast<f64>(count));
    return p;
}

} // namespace

const char* parseUnsigned(const char* text, f32& out)
{
    out = 0.0f;
    if (!text)
        return nullptr;
    const char* p = text;
    u32 whole = 0;
    // The largest step is 429496718 * 10 + 9 = 4294967189, which fits in 32 bits. Beyond the
    // limit, the float loop below takes over.
    while (isDigit(*p) && whole <= integerDigitLimit) {
        whole = whole * 10u + static_cast<u32>(*p - '0');
        ++p;
    }
    f32 value = static_cast<f32>(whole);
    while (isDigit(*p)) {
        value = value * 10.0f + static_cast<f32>(*p - '0');
        ++p;
        if (value > FLT_MAX)
            break;
    }
    out = value;
    return p;
}

const char* parseInt(const char* text, s32& out)
{
    out = 0;
    if (!text)
        return nullptr;
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    s64 value = 0;
    while (isDigit(*p)) {
        value = value * 10 + (*p - '0');
        ++p;
        // Checking after each digit also keeps the 64-bit value from overflowing. Since the clamp
        // precedes the sign, "-2147483648" gives -2147483647.
        if (value > 0x7fffffff) {
            value = 0x7fffffff;
            break;
        }
    }
    out = static_cast<s32>(negative ? -value : value);
    return p;
}

const char* parseFloat(const char* text, f32& out)
{
    out = 0.0f;
    if (!text)
        return nullptr;
    const char* p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;

    f32 value = 0.0f;
    p = parseUnsigned(p, value);
    // Digits past the float range change nothing but are still the number's.
    p = skipDigits(p);

    if (*p == '.') {
        ++p;
        const char* digits = p;
        f32 fraction = 0.0f;
        const char* end = parseUnsigned(digits, fraction);
        const auto count = static_cast<size_t>(end - digits);
        // The digits are read as an integer and scaled by their count: "1.25" gives 25 × 0.01
        // added to 1. With no digits after the point, both factors are 0 and nothing is added.
        if (count < 16 && !isDigit(*end)) {
            value += fraction * fractionTable[count];
            p = end;
        } else {
            f64 longFraction = 0.0;
            p = parseLongFraction(digits, longFraction);
            value += static_cast<f32>(longFraction);
        }
    }

    if (*p == 'e' || *p == 'E') {
        ++p;
        s32 exponent = 0;
        // An "e" without digits is consumed and leaves the exponent 0, so the value is unchanged.
        p = parseInt(p, exponent);
        p = skipDigits(p);
        // A zero stays zero whatever the exponent (0 * inf would be NaN).
        if (value != 0.0f)
            value = static_cast<f32>(static_cast<f64>(value) * std::pow(10.0, static_cast<f64>(exponent)));
    }

    out = negative ? -value : value;
    return p;
}

} // namespace ulx::core
