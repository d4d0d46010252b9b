#pragma once
// A clock that moves only when the test says so. Installing it re-initialises
// the engine's timer on it; destroying it puts the previous clock back.

#include "foundation/os/ulxOs.h"
#include "platform/clock/ulxClock.h"

namespace ulx {
namespace test {

class FakeClock final : public os::IClockSource
{
public:
    // `frequency` counts per second; the counter and the tick count start at
    // the given millisecond.
    explicit FakeClock(s64 frequency = 1000000, u64 startMs = 1000) : frequency(frequency)
    {
        setNowMs(startMs);
        previous = os::installClockSource(this);
        os::initTimer();
    }

    ~FakeClock() override
    {
        os::installClockSource(previous);
        os::initTimer();
    }

    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // Moves both the counter and the tick count.
    void advanceMs(u64 ms)
    {
        counter += static_cast<s64>(static_cast<__int128>(ms) * frequency / 1000);
        tick += ms;
    }

    void setNowMs(u64 ms)
    {
        counter = static_cast<s64>(static_cast<__int128>(ms) * frequency / 1000);
        tick = ms;
    }

    void setCounter(s64 counts) { counter = counts; }
    void setTickMs(u64 ms) { tick = ms; }
    // Takes effect at the next os::initTimer.
    void setCounterPresent(bool present) { counterPresent = present; }
    void setCounterReadingFails(bool fails) { readingFails = fails; }

    bool counterFrequency(s64& countsPerSecond) override
    {
        if (!counterPresent)
            return false;
        countsPerSecond = frequency;
        return true;
    }

    bool counterValue(s64& counts) override
    {
        if (readingFails)
            return false;
        counts = counter;
        return true;
    }

    u64 tickCountMs() override { return tick; }

    void sleepMs(u32 ms) override
    {
        ++sleeps;
        sleptMs += ms;
        advanceMs(ms);
    }

    u32 sleepCount() const { return sleeps; }
    u64 sleptTotalMs() const { return sleptMs; }

private:
    s64 frequency;
    s64 counter = 0;
    u64 tick = 0;
    bool counterPresent = true;
    bool readingFails = false;
    u32 sleeps = 0;
    u64 sleptMs = 0;
    os::IClockSource* previous = nullptr;
};

} // namespace test
} // namespace ulx
