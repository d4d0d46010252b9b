/*
 * Forwards log text to the registered process logger, steps the random seed and converts between
 * UTF-16 and UTF-8. The logger pointer and the seed are process-wide state. debugPrint does not go
 * through the logger, because CLogger itself ends there. Both converters work on local copies of
 * the caller's pointers and store them back at their single exit, so a stopped conversion can be
 * resumed. utf8ToUtf16 has isLegalUtf8 check each multi-byte sequence before decoding it, in
 * lenient mode too.
 */
#include "foundation/os/ulxOs.h"

#include <bit>
#include <cstdio>

namespace ulx {
namespace os {

// ---- logging ---------------------------------------------------------------

namespace {
ILogger* processLogger = nullptr;
}

void setProcessLogger(ILogger* logger)
{
    processLogger = logger;
}

ILogger* getProcessLogger()
{
    return processLogger;
}

void logMessage(const char* text, ELogLevel level)
{
    if (processLogger)
        processLogger->log(text, level);
}

void logMessageWithHint(const char* text, const char* hint, ELogLevel level)
{
    if (processLogger)
        processLogger->log(text, hint, level);
}

void logWideMessage(const char16_t* text, ELogLevel level)
{
    if (processLogger)
        processLogger->log(text, level);
}

void debugPrint(const char* text)
{
    // Never a format string: log text may hold '%'.
    std::fputs(text ? text : "", stdout);
    std::fputc('\n', stdout);
}

// ---- byte order ------------------------------------------------------------

f32 byteSwapFloat(u32 pattern)
{
    // The swap is done on the integer and only the finished pattern becomes a float: 0x0000803F
    // turns into 0x3F800000, which is 1.0f.
    return std::bit_cast<f32>(byteSwap32(pattern));
}

// ---- random numbers --------------------------------------------------------

namespace {
// Must never become 0, or nextRandom would return 0 from then on.
s32 randomSeed = 0x0F0F0F0F;
}

s32 nextRandom()
{
    // seed = 40692 * seed mod 2147483399, by Schrage's method so that no
    // intermediate leaves 32 bits (2147483399 = 40692 * 52774 + 3791).
    constexpr s32 multiplier = 40692;
    constexpr s32 modulus = 2147483399;
    constexpr s32 quotient = 52774;
    constexpr s32 remainder = 3791;
    // Both products fit s32: the first is at most 40692 * 52773 = 2147438916, the second at most
    // 3791 * 40692 = 154263372. The initial seed 252645135 splits into remainder 15997 and
    // quotient 4787, giving 650949924 - 18147517 = 632802407.
    randomSeed = multiplier * (randomSeed % quotient) - remainder * (randomSeed / quotient);
    // The difference is negative by less than one modulus, so a single addition restores the
    // range.
    if (randomSeed < 0)
        randomSeed += modulus;
    return randomSeed;
}

// ---- UTF-8 / UTF-16 --------------------------------------------------------

namespace {

constexpr u32 highSurrogateFirst = 0xD800;
constexpr u32 highSurrogateLast = 0xDBFF;
constexpr u32 lowSurrogateFirst = 0xDC00;
constexpr u32 lowSurrogateLast = 0xDFFF;
constexpr u32 replacementCharacter = 0xFFFD;
constexpr u32 lastCodePoint = 0x10FFFF;

// Following bytes announced by a first byte.
s32 followingBytes(u8 first)
{
    // Bytes 0x80 to 0xBF cannot start a sequence but also give 0; isLegalUtf8 turns them down
    // later, as it does the five and six byte lengths announced from 0xF8 up.
    if (first < 0xC0)
        return 0;
    if (first < 0xE0)
        return 1;
    if (first < 0xF0)
        return 2;
    if (first < 0xF8)
        return 3;
    if (first < 0xFC)
        return 4;
    return 5;
}

// What the accumulated bytes of a sequence carry beyond the code point: the
// first-byte markers and the continuation markers, shifted into place.
constexpr u32 sequenceOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                    0x03C82080u, 0xFA082080u, 0x82082080u};

// Indexed by sequence length, 1 to 4; a single byte needs no mark.
constexpr u8 firstByteMarks[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

} // namespace

EConversionResult utf16ToUtf8(const char16_t** sourceStart, const char16_t* sourceEnd,
                              char** targetStart, char* targetEnd, EConversionFlags flags)
{
    EConversionResult result = ECR_CONVERSION_OK;
    const char16_t* source = *sourceStart;
    char* target = *targetStart;

    while (source < sourceEnd) {
        const char16_t* characterStart = source;
        u32 ch = *source++;

        if (ch >= highSurrogateFirst && ch <= highSurrogateLast) {
            if (source >= sourceEnd) {
                // Stepping back to the high surrogate lets a caller continue once the other half
                // has arrived.
                source = characterStart;
                result = ECR_SOURCE_EXHAUSTED;
                break;
            }
            const u32 low = *source;
            // In lenient mode an unpaired high surrogate stays in `ch` and is written as three
            // bytes, 0xD800 as ED A0 80.
            if (low >= lowSurrogateFirst && low <= lowSurrogateLast) {
                // Each half carries ten bits: D83D DE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600.
                ch = ((ch - highSurrogateFirst) << 10) + (low - lowSurrogateFirst) + 0x10000;
                ++source;
            } else if (flags == ECF_STRICT) {
                source = characterStart;
                result = ECR_SOURCE_ILLEGAL;
                break;
            }
        } else if (flags == ECF_STRICT && ch >= lowSurrogateFirst && ch <= lowSurrogateLast) {
            source = characterStart;
            result = ECR_SOURCE_ILLEGAL;
            break;
        }

        const s32 length = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        // Checked for the whole character before writing, so the target never ends in a partial
        // sequence.
        if (targetEnd - target < length) {
            source = characterStart;
            result = ECR_TARGET_EXHAUSTED;
            break;
        }

        // Filled from the last byte back, six bits at a time, which leaves the leading bits for
        // the first byte: 0xE9 gives A9, then 3 | 0xC0 = C3.
        for (s32 i = length - 1; i > 0; --i) {
            target[i] = static_cast<char>(static_cast<u8>((ch & 0x3F) | 0x80));
            ch >>= 6;
        }
        target[0] = static_cast<char>(static_cast<u8>(ch | firstByteMarks[length]));
        target += length;
    }

    *sourceStart = source;
    *targetStart = target;
    return result;
}

EConversionResult utf8ToUtf16(const char** sourceStart, const char* sourceEnd,
                              char16_t** targetStart, char16_t* targetEnd, EConversionFlags flags)
{
    EConversionResult result = ECR_CONVERSION_OK;
    const char* source = *sourceStart;
    char16_t* target = *targetStart;

    while (source < sourceEnd) {
        const u8 first = static_cast<u8>(*source);
        if (first < 0x80) {
            // Plain ASCII, the common case of names and script text.
            if (target >= targetEnd) {
                result = ECR_TARGET_EXHAUSTED;
                break;
            }
            *target++ = first;
            ++source;
            continue;
        }
        const s32 extra = followingBytes(first);
        // Must come before the legality check and the decoding loop, which read `extra` bytes past
        // the first without knowing the end. Equality already means one byte is missing: a lone C3
        // has `extra` 1 and one byte left.
        if (extra >= sourceEnd - source) {
            result = ECR_SOURCE_EXHAUSTED;
            break;
        }
        if (!isLegalUtf8(source, extra + 1)) {
            result = ECR_SOURCE_ILLEGAL;
            break;
        }

        u32 ch = 0;
        for (s32 i = 0; i <= extra; ++i) {
            ch += static_cast<u8>(source[i]);
            if (i < extra)
                ch <<= 6;
        }
        // The markers were summed along with the data and come off in one subtraction: C3 A9 adds
        // up to 0x30C0 + 0xA9 = 0x3169, less 0x3080 is 0xE9.
        ch -= sequenceOffsets[extra];

        if (target >= targetEnd) {
            result = ECR_TARGET_EXHAUSTED;
            break;
        }

        if (ch <= 0xFFFF) {
            if (ch >= highSurrogateFirst && ch <= lowSurrogateLast) {
                if (flags == ECF_STRICT) {
                    result = ECR_SOURCE_ILLEGAL;
                    break;
                }
                ch = replacementCharacter;
            }
            *target++ = static_cast<char16_t>(ch);
        } else if (ch > lastCodePoint) {
            if (flags == ECF_STRICT) {
                result = ECR_SOURCE_ILLEGAL;
                break;
            }
            *target++ = static_cast<char16_t>(replacementCharacter);
        } else {
            // The earlier test made sure of one unit only; a pair is written whole or not at all.
            if (targetEnd - target < 2) {
                result = ECR_TARGET_EXHAUSTED;
                break;
            }
            // Reverse of the pairing in utf16ToUtf8: 0x1F600 leaves 0xF600, whose upper bits 0x3D
            // and lower ten bits 0x200 give D83D DE00.
            ch -= 0x10000;
            *target++ = static_cast<char16_t>((ch >> 10) + highSurrogateFirst);
            *target++ = static_cast<char16_t>((ch & 0x3FF) + lowSurrogateFirst);
        }
        // The source moves only after the output is stored, so each break above leaves it at the
        // character that stopped the loop.
        source += extra + 1;
    }

    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool isLegalUtf8(const char* sequence, s32 length)
{
    if (!sequence || length < 1 || length > 4)
        return false;
    const u8* bytes = reinterpret_cast<const u8*>(sequence);

    // Cases fall through from the last byte to the first, so a longer sequence also passes the
    // checks of the shorter ones.
    switch (length) {
    case 4:
        if (bytes[3] < 0x80 || bytes[3] > 0xBF)
            return false;
        [[fallthrough]];
    case 3:
        if (bytes[2] < 0x80 || bytes[2] > 0xBF)
            return false;
        [[fallthrough]];
    case 2: {
        const u8 second = bytes[1];
        if (second > 0xBF)
            return false;
        switch (bytes[0]) {
        case 0xE0: // overlong three-byte forms
            // E0 followed by 80 to 9F would encode a value below 0x800, which fits two bytes.
            if (second < 0xA0)
                return false;
            break;
        // After ED and F4 the second byte must still be a continuation byte:
        // an upper bound alone would let a sequence swallow an ASCII byte.
        case 0xED: // encoded surrogates
            if (second < 0x80 || second >= 0xA0)
                return false;
            break;
        case 0xF0: // overlong four-byte forms
            if (second < 0x90)
                return false;
            break;
        case 0xF4: // above U+10FFFF
            if (second < 0x80 || second >= 0x90)
                return false;
            break;
        default:
            if (second < 0x80)
                return false;
            break;
        }
    }
        [[fallthrough]];
    case 1:
        // Rules out continuation bytes as a start, and C0 and C1, which could only encode values
        // below 0x80.
        if (bytes[0] >= 0x80 && bytes[0] < 0xC2)
            return false;
        break;
    }
    return bytes[0] <= 0xF4;
}

} // namespace os
} // namespace ulx
