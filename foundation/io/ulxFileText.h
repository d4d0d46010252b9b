#pragma once
// Whole text files and the UTF-8 form of engine names.

#include "foundation/core/ulxString.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace io {

// Reads a whole file as 8-bit text. A UTF-32 or UTF-16 byte order mark makes
// each unit give its low byte; a UTF-8 mark is skipped. The text ends at its
// first zero byte. False, with `out` untouched, for a missing or empty file.
bool readTextFile(const wchar* fileName, core::stringc& out);

} // namespace io

namespace core {

// Lenient conversions: what converts before the first malformed sequence is kept.
stringc wideToUtf8(const stringw& text);
stringw utf8ToWide(const stringc& text);

} // namespace core
} // namespace ulx
