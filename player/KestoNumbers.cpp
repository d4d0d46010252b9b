/*
 * Converts floating-point values and decimal text to 32-bit integers, stopping at the ends of the
 * range instead of overflowing.
 */
#include "player/KestoNumbers.h"

#include <climits>
#include <cmath>

using namespace ulx;

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

s32 truncateToIntSaturated(f64 value)
{
    if (std::isnan(value))
        return 0;
    const f64 whole = std::trunc(value);
    // The range is tested before the cast, because casting an out-of-range double is undefined;
    // infinities end here too.
    if (whole <= static_cast<f64>(INT_MIN))
        return INT_MIN;
    if (whole >= static_cast<f64>(INT_MAX))
        return INT_MAX;
    return static_cast<s32>(whole);
}

s32 decimalTextToIntSaturated(const char* text)
{
    if (!text)
        return 0;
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
        // Stopping here keeps long digit strings from overflowing 64 bits. "-2147483648" reaches
        // the limit 2147483648 and is negated to INT_MIN.
        if (value >= limit) {
            value = limit;
            break;
        }
    }
    return static_cast<s32>(negative ? -value : value);
}
