/*
 * Forwards each call to the process-wide clocks in ulx::os and keeps no state of its own, so a
 * stop, a new speed or a new time set through one object shows in the others.
 */
#include "foundation/os/CTimer.h"

#include "foundation/os/ulxOs.h"

namespace ulx {

CTimer::CTimer()
{
    setDebugName("CTimer");
    os::initTimer();
}

u32 CTimer::realTime() const
{
    return os::realTimeMs();
}

u32 CTimer::virtualTime() const
{
    return os::virtualTimeMs();
}

void CTimer::setVirtualTime(u32 timeMs)
{
    os::setVirtualTime(timeMs);
}

void CTimer::stop()
{
    os::stopTimer();
}

void CTimer::start()
{
    os::startTimer();
}

void CTimer::setSpeed(f32 newSpeed)
{
    os::setTimerSpeed(newSpeed);
}

f32 CTimer::speed() const
{
    return os::timerSpeed();
}

bool CTimer::isStopped() const
{
    return os::isTimerStopped();
}

void CTimer::tick()
{
    os::updateRealTime();
}

} // namespace ulx
