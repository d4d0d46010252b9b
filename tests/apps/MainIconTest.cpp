// The icon both programs compile in reads as the window layer reads icons.

#include "apps/MainIcon.h"
#include "platform/window/ulxIconFile.h"

#include <gtest/gtest.h>

TEST(MainIcon, IsAnIconTheWindowCanTake)
{
    ulx::os::SIconImage icon;
    ASSERT_TRUE(ulx::os::readIconFile(mainIconFile, mainIconFileSize, icon));
    // The largest image, a white outline on a blue tile.
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    EXPECT_EQ(icon.pixels[16 * 32 + 16], 0xff3a6ea5u);
    EXPECT_EQ(icon.pixels[8 * 32 + 16], 0xffffffffu);
}
