// The process-wide real and virtual clocks behind ulx::os and CTimer.
#include "foundation/os/ulxOs.h"

#include "platform/clock/ulxClock.h"

#include <cmath>

namespace ulx {
namespace os {

namespace {

// The reference points are kept in 64-bit milliseconds: the 32-bit times the
// interface answers wrap after 49.7 days, and differences taken in 32 bits
// would then make the virtual clock jump.
struct TimerState
{
    bool counterAvailable = false;
    s64 counterFrequency = 0;
    s32 stopCounter = 0;
    u32 virtualStart = 0;
    u64 realStart = 0;
    u64 lastRealTime = 0;
    f32 speed = 1.0f;
};

TimerState timer;

u64 readRealTime()
{
    IClockSource& clock = clockSource();
    if (!timer.counterAvailable)
        return clock.tickCountMs();
    s64 counts = 0;
    if (!clock.counterValue(counts))
        return clock.tickCountMs();
    // counts x 1000 leaves 64 bits after about a month of uptime on a GHz
    // counter; the 128-bit product keeps it exact.
    const __int128 ms = static_cast<__int128>(counts) * 1000 / timer.counterFrequency;
    return static_cast<u64>(ms);
}

void moveReferenceToNow()
{
    timer.lastRealTime = timer.realStart = readRealTime();
}

} // namespace

void initTimer()
{
    // Fold the progress since the last reference point into the virtual
    // start first: moving the real reference points alone would set the
    // virtual time back by it.
    timer.virtualStart = virtualTimeMs();

    s64 frequency = 0;
    timer.counterAvailable = clockSource().counterFrequency(frequency) && frequency > 0;
    timer.counterFrequency = timer.counterAvailable ? frequency : 0;
    moveReferenceToNow();
}

u32 realTimeMs()
{
    return static_cast<u32>(readRealTime());
}

u32 updateRealTime()
{
    timer.lastRealTime = readRealTime();
    return static_cast<u32>(timer.lastRealTime);
}

u32 virtualTimeMs()
{
    if (timer.stopCounter != 0)
        return timer.virtualStart;

    // A switch between counter and tick count may step back; never run
    // virtual time backwards for it.
    const u64 elapsed = timer.lastRealTime > timer.realStart ? timer.lastRealTime - timer.realStart : 0;
    // In double, not float: a float product loses whole milliseconds once a
    // few hours have passed since the last reference point.
    const f64 progress = static_cast<f64>(elapsed) * static_cast<f64>(timer.speed);
    if (!std::isfinite(progress))
        return timer.virtualStart;
    // Kept to 32 bits like the answer; beyond 64 bits only fmod converts safely.
    const u64 whole = progress < 18446744073709551616.0 ? static_cast<u64>(progress)
                                                        : static_cast<u64>(std::fmod(progress, 4294967296.0));
    return timer.virtualStart + static_cast<u32>(whole);
}

void setVirtualTime(u32 timeMs)
{
    moveReferenceToNow();
    timer.virtualStart = timeMs;
}

void stopTimer()
{
    if (timer.stopCounter == 0)
        timer.virtualStart = virtualTimeMs();
    --timer.stopCounter;
}

void startTimer()
{
    ++timer.stopCounter;
    if (timer.stopCounter == 0)
        moveReferenceToNow();
}

bool isTimerStopped()
{
    return timer.stopCounter != 0;
}

void setTimerSpeed(f32 speed)
{
    const u32 now = virtualTimeMs();
    moveReferenceToNow();
    timer.virtualStart = now;
    // NaN would poison every later reading; it counts as negative.
    timer.speed = speed >= 0.0f ? speed : 0.0f;
}

f32 timerSpeed()
{
    return timer.speed;
}

} // namespace os
} // namespace ulx
