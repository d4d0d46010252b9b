#pragma once
// Process-wide helpers: logging through the process logger, byte order,
// the engine's random numbers, UTF-8/UTF-16 conversion and the clocks.
// Everything here belongs to the main thread; nothing is guarded.

#include "foundation/core/ulxTypes.h"
#include "foundation/os/ILogger.h"

namespace ulx {
namespace os {

// ---- logging ---------------------------------------------------------------

// The logger the free functions forward to; not counted. The device base sets
// it when it creates or adopts a logger, and a logger clears it when it dies.
void setProcessLogger(ILogger* logger);
ILogger* getProcessLogger();

// These do nothing while no process logger exists.
void logMessage(const char* text, ELogLevel level = ELL_INFORMATION);
void logMessageWithHint(const char* text, const char* hint, ELogLevel level = ELL_INFORMATION);
void logWideMessage(const char16_t* text, ELogLevel level = ELL_INFORMATION);

// Writes the text and a line feed to standard output, verbatim.
void debugPrint(const char* text);

// ---- byte order ------------------------------------------------------------

constexpr u16 byteSwap16(u16 value)
{
    return static_cast<u16>((value >> 8) | (value << 8));
}

constexpr u32 byteSwap32(u32 value)
{
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

// The float whose bytes are those of `pattern` in reverse order.
f32 byteSwapFloat(u32 pattern);

// ---- random numbers --------------------------------------------------------

// The next value of the engine's fixed-seed generator, in [1, 2147483398].
// Every run produces the same sequence.
s32 nextRandom();

// ---- UTF-8 / UTF-16 --------------------------------------------------------

enum EConversionResult : s32 {
    ECR_CONVERSION_OK = 0,     // the whole source was converted
    ECR_SOURCE_EXHAUSTED = 1,  // the source ends inside a character
    ECR_TARGET_EXHAUSTED = 2,  // no room for the next character
    ECR_SOURCE_ILLEGAL = 3     // a sequence or unit not valid (in strict mode)
};

enum EConversionFlags : s32 {
    ECF_STRICT = 0,
    ECF_LENIENT = 1
};

// Both converters advance *sourceStart and *targetStart past what they
// converted and leave them at the start of the character that stopped them.
// The ends point one past the last unit of each range.
EConversionResult utf16ToUtf8(const char16_t** sourceStart, const char16_t* sourceEnd,
                              char** targetStart, char* targetEnd,
                              EConversionFlags flags = ECF_STRICT);

EConversionResult utf8ToUtf16(const char** sourceStart, const char* sourceEnd,
                              char16_t** targetStart, char16_t* targetEnd,
                              EConversionFlags flags = ECF_STRICT);

// Checks the byte ranges of one UTF-8 sequence of `length` bytes (1 to 4;
// any other length is illegal), the length being the one its first byte
// announces: overlong forms, encoded surrogates and values above U+10FFFF fail.
bool isLegalUtf8(const char* sequence, s32 length);

// ---- time ------------------------------------------------------------------
// Real time comes from the platform's counter (the tick count without one).
// Virtual time, the scenes' clock, moves only when updateRealTime samples the
// real time, so every reader within one frame sees the same value. Times are
// milliseconds in 32 bits and wrap; differences of two readings stay correct.

// Moves the real reference points to the present; virtual time is kept.
void initTimer();

u32 realTimeMs();

// Samples the real time for the virtual clock and returns it.
u32 updateRealTime();

u32 virtualTimeMs();
void setVirtualTime(u32 timeMs);

// Stops and starts nest: n stops need n starts to resume.
void stopTimer();
void startTimer();
bool isTimerStopped();

// Virtual milliseconds per real millisecond; a negative speed is stored as 0.
void setTimerSpeed(f32 speed);
f32 timerSpeed();

} // namespace os
} // namespace ulx
