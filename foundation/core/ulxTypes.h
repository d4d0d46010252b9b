#pragma once
// Project-wide fixed-width types.
//
// Engine text comes in two widths: 8-bit signed characters and 16-bit units.
// The 16-bit unit is char16_t (the platform's own wide character is 32 bits);
// engine text never uses the platform wide character.

#include <climits>
#include <cstdint>
#include <type_traits>

namespace ulx {

using u8 = uint8_t;
using s8 = int8_t;
using u16 = uint16_t;
using s16 = int16_t;
using u32 = uint32_t;
using s32 = int32_t;
using u64 = uint64_t;
using s64 = int64_t;
using f32 = float;
using f64 = double;

// The engine's 16-bit wide character.
using wchar = char16_t;

static_assert(CHAR_BIT == 8, "8-bit bytes are assumed throughout");
static_assert(std::is_signed_v<char>, "narrow engine text is signed 8-bit");
static_assert(sizeof(wchar) == 2, "the wide engine character is 16 bits");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double are assumed");
static_assert(sizeof(int) == 4, "int is 32 bits");

} // namespace ulx
