#include "foundation/os/CTimer.h"

#include "foundation/os/ulxOs.h"
#include "platform/clock/ulxClock.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace ulx;
using test::FakeClock;

// Each test runs on a fake clock from virtual time 0 at speed 1 and must
// leave the process-wide timer running.
class Timer : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(os::isTimerStopped());
        os::setTimerSpeed(1.0f);
        os::setVirtualTime(0);
    }

    void TearDown() override
    {
        EXPECT_FALSE(os::isTimerStopped()) << "a test left the timer stopped";
        os::setTimerSpeed(1.0f);
    }

    void advanceAndTick(u64 ms)
    {
        clock.advanceMs(ms);
        os::updateRealTime();
    }

    FakeClock clock;
};

TEST_F(Timer, VirtualTimeMovesOnlyWhenRealTimeIsSampled)
{
    clock.advanceMs(10000);
    EXPECT_EQ(os::virtualTimeMs(), 0u);
    EXPECT_EQ(os::virtualTimeMs(), 0u);
    os::updateRealTime();
    EXPECT_EQ(os::virtualTimeMs(), 10000u);
}

TEST_F(Timer, SetVirtualTimeThenTick)
{
    os::setVirtualTime(5000);
    EXPECT_EQ(os::virtualTimeMs(), 5000u);
    advanceAndTick(100);
    EXPECT_EQ(os::virtualTimeMs(), 5100u);
}

TEST_F(Timer, RealTimeFollowsTheCounter)
{
    clock.setNowMs(123456);
    EXPECT_EQ(os::realTimeMs(), 123456u);
    EXPECT_EQ(os::updateRealTime(), 123456u);
    clock.advanceMs(7);
    EXPECT_EQ(os::realTimeMs(), 123463u);
}

TEST_F(Timer, SpeedChangesProgressWithoutAJump)
{
    advanceAndTick(1000);
    os::setTimerSpeed(2.0f);
    EXPECT_EQ(os::timerSpeed(), 2.0f);
    EXPECT_EQ(os::virtualTimeMs(), 1000u);
    advanceAndTick(500);
    EXPECT_EQ(os::virtualTimeMs(), 2000u);

    os::setTimerSpeed(0.25f);
    EXPECT_EQ(os::virtualTimeMs(), 2000u);
    advanceAndTick(400);
    EXPECT_EQ(os::virtualTimeMs(), 2100u);
}

TEST_F(Timer, NegativeOrNaNSpeedIsStoredAsZero)
{
    for (f32 speed : {-1.0f, std::numeric_limits<f32>::quiet_NaN()}) {
        advanceAndTick(300);
        const u32 before = os::virtualTimeMs();
        os::setTimerSpeed(speed);
        EXPECT_EQ(os::timerSpeed(), 0.0f);
        EXPECT_FALSE(os::isTimerStopped());
        advanceAndTick(1000);
        EXPECT_EQ(os::virtualTimeMs(), before);
        os::setTimerSpeed(1.0f);
    }
}

TEST_F(Timer, HugeSpeedsWrapInsteadOfOverflowing)
{
    const f32 maximum = std::numeric_limits<f32>::max();
    os::setTimerSpeed(maximum);
    advanceAndTick(1000);
    const f64 product = 1000.0 * static_cast<f64>(maximum);
    EXPECT_EQ(os::virtualTimeMs(), static_cast<u32>(std::fmod(product, 4294967296.0)));

    // No number of milliseconds: the clock stays where the change left it.
    os::setTimerSpeed(1.0f);
    const u32 before = os::virtualTimeMs();
    os::setTimerSpeed(std::numeric_limits<f32>::infinity());
    advanceAndTick(1000);
    EXPECT_EQ(os::virtualTimeMs(), before);
}

TEST_F(Timer, StopsAndStartsNest)
{
    advanceAndTick(100);
    os::stopTimer();
    os::stopTimer();
    advanceAndTick(50);
    os::startTimer();
    EXPECT_TRUE(os::isTimerStopped());
    advanceAndTick(50);
    EXPECT_EQ(os::virtualTimeMs(), 100u);

    os::startTimer();
    EXPECT_FALSE(os::isTimerStopped());
    EXPECT_EQ(os::virtualTimeMs(), 100u);
    advanceAndTick(25);
    EXPECT_EQ(os::virtualTimeMs(), 125u);
}

TEST_F(Timer, StartOnARunningTimerCountsAsStoppedUntilAStop)
{
    advanceAndTick(100);
    os::startTimer();
    EXPECT_TRUE(os::isTimerStopped());
    // The stray start froze nothing and refreshed no reference point: the
    // matching stop resumes from the old one.
    advanceAndTick(100);
    os::stopTimer();
    EXPECT_FALSE(os::isTimerStopped());
    advanceAndTick(10);
    EXPECT_EQ(os::virtualTimeMs(), 210u);
}

TEST_F(Timer, WithoutACounterRealTimeIsTheTickCount)
{
    clock.setCounterPresent(false);
    os::initTimer();
    clock.setCounter(999999999);
    clock.setTickMs(4242);
    EXPECT_EQ(os::realTimeMs(), 4242u);

    // A failing counter reading falls back to the tick count too.
    clock.setCounterPresent(true);
    os::initTimer();
    clock.setCounterReadingFails(true);
    clock.setTickMs(777);
    EXPECT_EQ(os::realTimeMs(), 777u);
    clock.setCounterReadingFails(false);
}

TEST_F(Timer, InitKeepsTheVirtualTime)
{
    os::setVirtualTime(9000);
    advanceAndTick(500);
    clock.advanceMs(60000); // real time that passes while no device exists
    os::initTimer();
    EXPECT_EQ(os::virtualTimeMs(), 9500u);
    advanceAndTick(1);
    EXPECT_EQ(os::virtualTimeMs(), 9501u);
}

TEST_F(Timer, VirtualTimeIsExactHoursAfterTheReferencePoint)
{
    // A float product would round 2^24 + 1 ms down to 2^24.
    advanceAndTick((1u << 24) + 1);
    EXPECT_EQ(os::virtualTimeMs(), (1u << 24) + 1);
    os::setTimerSpeed(3.0f);
    advanceAndTick((1u << 24) + 1);
    EXPECT_EQ(os::virtualTimeMs(), 4 * ((1u << 24) + 1));
}

// Long uptimes: a GHz counter makes counter x 1000 leave 64 bits after about
// a month, and the 32-bit millisecond times wrap after 49.7 days.
TEST(TimerUptime, LongUptimesKeepCountingEvenly)
{
    const struct { s64 frequency; u64 uptimeDays; } cases[] = {
        {3000000000, 40},   // counter x 1000 > 2^63
        {1000000000, 150},  // nanosecond counter after five months
        {10000000, 49},     // 32-bit real time about to wrap
        {1000000, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, " << c.uptimeDays << " days");
        const u64 startMs = c.uptimeDays * 86400000ull;
        FakeClock clock(c.frequency, startMs);
        os::setTimerSpeed(1.0f);
        os::setVirtualTime(0);

        EXPECT_EQ(os::realTimeMs(), static_cast<u32>(startMs));
        // Step across the next wrap of the 32-bit real time in equal steps.
        const u64 toWrap = 0x100000000ull - (startMs & 0xFFFFFFFFull);
        u32 previousReal = os::updateRealTime();
        u64 elapsed = 0;
        for (u64 step : {toWrap - 5, u64{10}, u64{1000}, u64{86400000}}) {
            clock.advanceMs(step);
            elapsed += step;
            const u32 real = os::updateRealTime();
            EXPECT_EQ(static_cast<u32>(real - previousReal), static_cast<u32>(step));
            EXPECT_EQ(real, static_cast<u32>(startMs + elapsed));
            EXPECT_EQ(os::virtualTimeMs(), static_cast<u32>(elapsed));
            previousReal = real;
        }
    }
}

TEST(TimerUptime, ReferencePointOlderThanTheRealTimeWrap)
{
    // 60 days pass between two reference points: more than 32 bits of
    // milliseconds, so the elapsed time must not be taken from 32-bit values.
    FakeClock clock;
    os::setTimerSpeed(0.5f);
    os::setVirtualTime(0);
    clock.advanceMs(60 * 86400000ull);
    os::updateRealTime();
    EXPECT_EQ(os::virtualTimeMs(), 30 * 86400000u);
    os::setTimerSpeed(1.0f);
}

TEST(TimerObject, ForwardsToTheProcessClock)
{
    FakeClock clock;
    ITimer* timer = new CTimer();
    timer->setSpeed(1.0f);
    timer->setVirtualTime(100);
    EXPECT_EQ(timer->virtualTime(), 100u);
    EXPECT_EQ(timer->realTime(), os::realTimeMs());

    clock.advanceMs(40);
    EXPECT_EQ(timer->virtualTime(), 100u);
    timer->tick();
    EXPECT_EQ(timer->virtualTime(), 140u);
    EXPECT_EQ(os::virtualTimeMs(), 140u);

    timer->stop();
    EXPECT_TRUE(timer->isStopped());
    clock.advanceMs(40);
    timer->tick();
    EXPECT_EQ(timer->virtualTime(), 140u);
    timer->start();
    EXPECT_FALSE(timer->isStopped());

    timer->setSpeed(0.5f);
    EXPECT_EQ(timer->speed(), 0.5f);
    clock.advanceMs(40);
    timer->tick();
    EXPECT_EQ(timer->virtualTime(), 160u);
    timer->setSpeed(1.0f);

    // Two timer objects show one clock.
    ITimer* second = new CTimer();
    EXPECT_EQ(second->virtualTime(), 160u);
    second->releaseReference();
    timer->releaseReference();
}

TEST(SystemClock, MonotonicNanosecondCounter)
{
    os::IClockSource& system = os::systemClockSource();
    s64 frequency = 0;
    ASSERT_TRUE(system.counterFrequency(frequency));
    EXPECT_EQ(frequency, 1000000000);
    s64 first = 0;
    s64 second = 0;
    ASSERT_TRUE(system.counterValue(first));
    ASSERT_TRUE(system.counterValue(second));
    EXPECT_GE(second, first);
    EXPECT_GE(system.tickCountMs(), static_cast<u64>(first / 1000000));
    EXPECT_EQ(&os::clockSource(), &system);
}

} // namespace
