#pragma once
// Fast decimal text to float, for the text formats the engine reads
// (mesh files, XML attributes). Not locale dependent.

#include "foundation/core/ulxTypes.h"

namespace ulx::core {

// Powers 10^-n for fraction digit counts n = 1..15; entry 0 is 0.
extern const f32 fractionTable[16];

// Decimal digits as a value: exact in 32-bit integers while it fits, then in
// float; stops right after the digit that takes the value past the float
// range. No digits gives 0. Returns the position after the last digit read.
const char* parseUnsigned(const char* text, f32& out);

// Optional "-" or "+", then decimal digits. An overflow gives 2147483647
// (before the sign) and stops the scan. Returns the position after the last
// character read.
const char* parseInt(const char* text, s32& out);

// Optional "-", integer digits, optional "." with fraction digits, optional
// "e"/"E" with exponent. A "+" sign is not taken (value 0, nothing read).
// Null text gives 0 and null. Returns the position after the number.
const char* parseFloat(const char* text, f32& out);

} // namespace ulx::core
