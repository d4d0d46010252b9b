#pragma once
// What the operating system tells about the machine: processors, their
// speed, physical memory and the system's version text. Read from /proc and
// uname; the parsers take the file's text so that any text can be checked.

#include "foundation/core/ulxTypes.h"

#include <string>
#include <string_view>

namespace ulx {
namespace os {

// ---- parsers of /proc texts -------------------------------------------------

// The "cpu MHz" of the first processor listed in a /proc/cpuinfo text,
// rounded to whole MHz. False when no such line holds a usable number.
bool parseProcessorSpeedMHz(std::string_view cpuinfo, u32& mhz);

// The number of "processor" entries of a /proc/cpuinfo text; 0 for none.
u32 parseProcessorCount(std::string_view cpuinfo);

// MemTotal and MemAvailable of a /proc/meminfo text, in KB (MemFree stands
// in for MemAvailable on kernels that lack it). False when either is missing
// or not a number.
bool parseMemoryKB(std::string_view meminfo, u64& totalKB, u64& availableKB);

// ---- the machine ------------------------------------------------------------

// Processors online, at least 1.
u32 processorCount();

// Speed of the first processor; false when the system does not say.
bool processorSpeedMHz(u32& mhz);

// Physical memory; false when the system does not say.
bool systemMemoryKB(u64& totalKB, u64& availableKB);

// "<system> <release> <version> <machine>", as uname gives them; empty when
// the system cannot be asked.
std::string osVersionText();

} // namespace os
} // namespace ulx
