/*
 * Checks that a sleep under the fake clock is recorded and moves both the millisecond ticks and
 * the counter, and that the system clock is back in use once the fake goes out of scope.
 */
#include "platform/clock/ulxClock.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

using namespace ulx;

TEST(Sleep, UnderTheFakeClockReturnsAtOnceCountedAndMovesTime)
{
    // At 1000000 counts a second, a sleep of 100 ms has to move the counter by 100000.
    test::FakeClock clock(1000000, 5000);
    const u64 before = os::clockSource().tickCountMs();
    s64 countsBefore = 0;
    ASSERT_TRUE(os::clockSource().counterValue(countsBefore));

    os::sleepMs(100);

    EXPECT_EQ(1u, clock.sleepCount());
    EXPECT_EQ(100u, clock.sleptTotalMs());
    EXPECT_EQ(before + 100, os::clockSource().tickCountMs());
    s64 countsAfter = 0;
    ASSERT_TRUE(os::clockSource().counterValue(countsAfter));
    EXPECT_EQ(countsBefore + 100000, countsAfter);

    // A zero sleep still counts as a call but moves no time.
    os::sleepMs(0);
    EXPECT_EQ(2u, clock.sleepCount());
    EXPECT_EQ(before + 100, os::clockSource().tickCountMs());
}

TEST(Sleep, GoesBackToTheSystemClockWhenTheFakeGoes)
{
    {
        test::FakeClock clock;
        EXPECT_EQ(&clock, &os::clockSource());
    }
    EXPECT_EQ(&os::systemClockSource(), &os::clockSource());
    // A real sleep of 1 ms moves the monotonic tick count forward, never back.
    const u64 before = os::clockSource().tickCountMs();
    os::sleepMs(1);
    EXPECT_GE(os::clockSource().tickCountMs(), before);
}

} // namespace
