#pragma once
// Text forms shared by the attribute kinds. Numbers are always written and
// read the "C" way (a point as decimal separator), whatever the process
// locale says.

#include "foundation/core/ulxString.h"
#include "foundation/core/ulxTypes.h"

namespace ulx::io {

// printf "%0.6f" of the value: six fraction digits, never a thousands
// separator. Values that are not finite give "inf", "-inf" or "nan".
core::stringc fixedSixText(f32 value);

// As C's atoi: leading white space, an optional sign, decimal digits; 0 when
// there are none. Out of range values saturate to the s32 limits. Null is 0.
s32 decimalTextToInt(const char* text);

// Float to s32 truncated toward zero; NaN gives 0 and values beyond the
// range saturate (a plain cast would be undefined there).
s32 truncateToInt(f32 value);
s32 truncateToInt(f64 value);

// Two lower-case hexadecimal digits per byte, high nibble first.
core::stringc bytesToHexText(const void* data, s32 byteCount);

// Decodes hexadecimal pairs into at most maxBytes bytes, zeroing all of them
// first. Only '0'-'9' and 'a'-'f' count; any other character is 0.
void hexTextToBytes(const char* text, void* buffer, s32 maxBytes);

// C scan "%08x": white space skipped, then at most eight characters of an
// optional sign, an optional "0x" and hexadecimal digits. False when no digit
// was read.
bool scanHex8(const char* text, u32& out);

// C scan "0x%x" into a full 64-bit value: the text must start with "0x",
// then as %x. False (out untouched) when no digit was read or the value does
// not fit 64 bits.
bool scanPrefixedHex64(const char* text, u64& out);

} // namespace ulx::io
