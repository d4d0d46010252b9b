/*
 * Serves time and sleeping through one current source, the monotonic system clock until another is
 * installed, so callers of clockSource and sleepMs follow a replacement from the next call on.
 */
#include "platform/clock/ulxClock.h"

#include <chrono>
#include <thread>

#include <time.h>

namespace ulx {
namespace os {

namespace {

class SystemClockSource final : public IClockSource
{
public:
    bool counterFrequency(s64& countsPerSecond) override
    {
        timespec now;
        if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
            return false;
        countsPerSecond = 1000000000;
        return true;
    }

    bool counterValue(s64& counts) override
    {
        timespec now;
        if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
            return false;
        // Seconds are widened before the multiplication: 2 s and 5 ns give 2000000005.
        counts = static_cast<s64>(now.tv_sec) * 1000000000 + now.tv_nsec;
        return true;
    }

    u64 tickCountMs() override
    {
        timespec now;
        if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
            return 0;
        // Rounds down to whole milliseconds: 12 s and 345678901 ns give 12345.
        return static_cast<u64>(now.tv_sec) * 1000u + static_cast<u64>(now.tv_nsec) / 1000000u;
    }

    void sleepMs(u32 ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

SystemClockSource systemSource;
IClockSource* installedSource = nullptr;

} // namespace

IClockSource& systemClockSource()
{
    return systemSource;
}

IClockSource& clockSource()
{
    return installedSource ? *installedSource : systemSource;
}

IClockSource* installClockSource(IClockSource* source)
{
    IClockSource* previous = &clockSource();
    // The system source is kept as null, so the returned pointer, itself never null, can be passed
    // back to restore it.
    installedSource = source == &systemSource ? nullptr : source;
    return previous;
}

void sleepMs(u32 ms)
{
    clockSource().sleepMs(ms);
}

} // namespace os
} // namespace ulx
