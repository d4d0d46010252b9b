#pragma once
// Stand-in for the Win32 performance counter, tick count and Sleep.
//
// The system source reads the monotonic clock, which every processor sees
// alike, so the timer needs no thread pinning here. Tests install a source of
// their own so that time moves only when they say so, and a sleep through the
// installed source moves that time instead of waiting.

#include "foundation/core/ulxTypes.h"

namespace ulx {
namespace os {

class IClockSource
{
public:
    virtual ~IClockSource() = default;

    // Counts per second of the performance counter; false when there is none.
    virtual bool counterFrequency(s64& countsPerSecond) = 0;
    // The counter now; false when the reading failed.
    virtual bool counterValue(s64& counts) = 0;
    // Milliseconds since system start, in 64 bits so it never wraps.
    virtual u64 tickCountMs() = 0;
    // Blocks the calling thread for about `ms` milliseconds.
    virtual void sleepMs(u32 ms) = 0;
};

// The monotonic system clock: a nanosecond counter.
IClockSource& systemClockSource();

// The source the timer reads: the installed one, else the system clock.
IClockSource& clockSource();

// Installs `source` (null restores the system clock) and returns the source
// that was current before. The caller keeps `source` alive while installed.
IClockSource* installClockSource(IClockSource* source);

// Like Sleep: sleeps through the current source.
void sleepMs(u32 ms);

} // namespace os
} // namespace ulx
