#pragma once
// Number conversions with defined results for every input, where the C
// library's are undefined outside the int range.

#include "foundation/core/ulxTypes.h"

// Truncation toward zero, held to the int range; NaN gives 0.
ulx::s32 truncateToIntSaturated(ulx::f64 value);

// What atoi reads (leading white space, an optional sign, the leading
// digits; no digits gives 0), held to the int range. Null gives 0.
ulx::s32 decimalTextToIntSaturated(const char* text);
