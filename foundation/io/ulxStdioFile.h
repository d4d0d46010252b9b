#pragma once
// What the disk read and write files share over a C runtime stream.

#include "foundation/core/ulxTypes.h"

#include <cstdio>

namespace ulx {
namespace io {

// Opens `wideName` with `mode` and measures it into `size`. Sizes are 32-bit:
// a file that does not fit is closed again and null returned, rather than
// reported with a wrong size.
std::FILE* openMeasuredFile(const wchar* wideName, const char* mode, s32& size);

// To `finalPos` from the start, or by it from the current position.
bool seekStream(std::FILE* file, s32 finalPos, bool relativeMovement);

// The current position, held at INT32_MAX; 0 without a stream.
s32 streamPosition(std::FILE* file);

} // namespace io
} // namespace ulx
