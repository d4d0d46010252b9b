/*
 * Converts floats and byte blocks to text, and reads integers, byte blocks and hexadecimal numbers
 * back from text. The number scans share one step over leading white space and a sign, then take
 * digits up to the first character that is none, so trailing text is ignored. Decimal input out of
 * range is clamped, whereas the hexadecimal scans report failure by their result and then leave
 * the output untouched. No state is kept between calls.
 */
#include "foundation/io/ulxAttributeText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ulx::io {

namespace {

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Steps over the white space and the one sign the C scans take before a
// number; `negative` tells a minus. True when there was a sign.
bool skipSpaceAndSign(const char*& text, bool& negative)
{
    while (isCSpace(*text))
        ++text;
    negative = *text == '-';
    if (*text != '+' && *text != '-')
        return false;
    ++text;
    return true;
}

// -1 for a character that is no hexadecimal digit of the C scans.
int scanDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The stored binary form knows lower-case digits only.
u8 storedDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<u8>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<u8>(c - 'a' + 10);
    // Any other character counts as 0 instead of stopping the conversion, so "g1" becomes the byte
    // 0x01.
    return 0;
}

} // namespace

// The output does not depend on the locale: 1.5 always gives "1.500000" with a point.
core::stringc fixedSixText(f32 value)
{
    // The widest finite float needs 39 integer digits, a sign, a point and
    // six decimals: 47 characters.
    char work[64];
    const auto result = std::to_chars(work, work + sizeof(work) - 1, static_cast<f64>(value),
                                      std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return core::stringc("0.000000");
    *result.ptr = 0;
    return core::stringc(work);
}

s32 decimalTextToInt(const char* text)
{
    if (!text)
        return 0;
    bool negative = false;
    skipSpaceAndSign(text, negative);
    s64 value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Clamping at each digit keeps the next multiplication within 64 bits however long the
        // text is. The limit is one above the largest s32 so that -2147483648 stays reachable.
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        value = 2147483647LL;
    return static_cast<s32>(value);
}

s32 truncateToInt(f64 value)
{
    // NaN fails both range comparisons below and would reach a cast that is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<s32>(value);
}

s32 truncateToInt(f32 value)
{
    return truncateToInt(static_cast<f64>(value));
}

core::stringc bytesToHexText(const void* data, s32 byteCount)
{
    if (!data || byteCount <= 0)
        return core::stringc();
    static const char digits[] = "0123456789abcdef";
    const u8* bytes = static_cast<const u8*>(data);
    const u32 n = static_cast<u32>(byteCount);
    // 2 * n + 1 stays below 2^32 for every positive s32 count.
    core::stringc result;
    result.resizeBuffer(2 * n + 1);
    for (u32 i = 0; i < n; ++i) {
        result.appendChar(digits[bytes[i] >> 4]);
        result.appendChar(digits[bytes[i] & 15]);
    }
    return result;
}

void hexTextToBytes(const char* text, void* buffer, s32 maxBytes)
{
    if (!buffer || maxBytes <= 0)
        return;
    u8* out = static_cast<u8*>(buffer);
    // Clearing first means a text shorter than the buffer leaves the remaining bytes zero.
    std::memset(out, 0, static_cast<size_t>(maxBytes));
    if (!text)
        return;
    for (s32 written = 0; written < maxBytes && text[0]; ++written, text += 2) {
        const u8 high = storedDigit(text[0]);
        // A lone last digit fills the high half: "abc" gives 0xab, 0xc0. Returning here also keeps
        // the step of two from passing the terminator.
        if (!text[1]) {
            out[written] = static_cast<u8>(high << 4);
            return;
        }
        out[written] = static_cast<u8>((high << 4) | storedDigit(text[1]));
    }
}

bool scanHex8(const char* text, u32& out)
{
    if (!text)
        return false;
    bool negative = false;
    // The sign counts against the width of eight.
    int budget = skipSpaceAndSign(text, negative) ? 7 : 8;
    // The prefix is skipped only when a digit follows, and it uses up width: "0x12345678" leaves
    // six digits and yields 0x123456.
    if (budget >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && scanDigit(text[2]) >= 0 &&
        budget > 2) {
        text += 2;
        budget -= 2;
    }
    u32 value = 0;
    int digitsRead = 0;
    for (; budget > 0 && scanDigit(*text) >= 0; ++text, --budget, ++digitsRead)
        value = (value << 4) | static_cast<u32>(scanDigit(*text));
    if (digitsRead == 0)
        return false;
    // Negation wraps modulo 2^32, so "-1" yields 0xffffffff.
    out = negative ? 0u - value : value;
    return true;
}

bool scanPrefixedHex64(const char* text, u64& out)
{
    if (!text || text[0] != '0' || text[1] != 'x')
        return false;
    text += 2;
    bool negative = false;
    skipSpaceAndSign(text, negative);
    // A second prefix may follow the mandatory one, so "0x0x1f" yields 31.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && scanDigit(text[2]) >= 0)
        text += 2;
    u64 value = 0;
    int digitsRead = 0;
    for (; scanDigit(*text) >= 0; ++text, ++digitsRead) {
        // A set bit in the top four would be shifted out. Leading zeros do not count towards this
        // limit.
        if (value >> 60)
            return false;
        value = (value << 4) | static_cast<u64>(scanDigit(*text));
    }
    if (digitsRead == 0)
        return false;
    out = negative ? 0u - value : value;
    return true;
}

} // namespace ulx::io
