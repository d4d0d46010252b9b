// The GUI test kit's virtual clock: held still at the time a test sets,
// whatever the real clock does, and running on from where it was after.

#include "support/FakeClock.h"
#include "support/GUITestKit.h"

#include <gtest/gtest.h>

namespace ulx::test {
namespace {

TEST(GUITestKitTest, FrozenVirtualTimeHoldsTheClockAndHandsItBack)
{
    FakeClock clock;
    os::updateRealTime();
    const u32 before = os::virtualTimeMs();
    {
        FrozenVirtualTime frozen(5000);
        EXPECT_EQ(os::virtualTimeMs(), 5000u);
        clock.advanceMs(300);
        os::updateRealTime();
        EXPECT_EQ(os::virtualTimeMs(), 5000u);
        frozen.set(0xfffffff0u);
        EXPECT_EQ(os::virtualTimeMs(), 0xfffffff0u);
    }
    EXPECT_FALSE(os::isTimerStopped());
    EXPECT_EQ(os::virtualTimeMs(), before);
    clock.advanceMs(40);
    os::updateRealTime();
    EXPECT_EQ(os::virtualTimeMs(), before + 40);
}

} // namespace
} // namespace ulx::test
