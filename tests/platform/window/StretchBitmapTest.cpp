// The plain stretched copy every backend shows software frames with.

#include "platform/window/ulxStretchBitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace ulx::os {
namespace {

// A 32-bit bitmap without padding between rows: 3 pixels make a pitch of 12 bytes. The sign of h
// picks the row order, positive for bottom first and negative for top first.
SBitmapDesc argb(s32 w, s32 h)
{
    SBitmapDesc d;
    d.width = w;
    d.height = h;
    d.bitsPerPixel = 32;
    d.pitch = static_cast<u32>(w) * 4;
    return d;
}

TEST(StretchBitmap, BottomUpRowsAndShrinkingPickTheFloorOfTheSourcePosition)
{
    // Three rows stored bottom row first (positive height).
    const u32 pixels[] = {0xFF000003u, 0xFF000013u, 0xFF000023u,  // bottom
                          0xFF000002u, 0xFF000012u, 0xFF000022u,
                          0xFF000001u, 0xFF000011u, 0xFF000021u}; // top
    // In the source values the last hex digit is the row counted from the top and the one before
    // it the column, so the result shows which pixel was taken.
    std::vector<u32> target(2 * 2);
    ASSERT_TRUE(stretchBitmapToArgb(argb(3, 3), pixels, core::recti(0, 0, 3, 3), target.data(), 2, 2, 2));
    // Target x 1 takes source x 1 * 3 / 2 = 1; target y 1 takes source row 1.
    EXPECT_EQ(target, (std::vector<u32>{0xFF000001u, 0xFF000011u, 0xFF000002u, 0xFF000012u}));
}

TEST(StretchBitmap, SourceRectangleIsClippedToTheBitmap)
{
    const u32 pixels[] = {1u, 2u, 3u, 4u};
    SBitmapDesc d = argb(2, -2);
    // Without an alpha mask the pixels count as opaque, so the value 2 comes out as 0xFF000002.
    d.alphaMask = 0; // opaque
    std::vector<u32> target(4, 0);
    // Clipped to the 2 x 2 bitmap, the rectangle from (1, -5) to (9, 1) leaves the one pixel at
    // (1, 0), which then fills the target.
    ASSERT_TRUE(stretchBitmapToArgb(d, pixels, core::recti(1, -5, 9, 1), target.data(), 2, 2, 2));
    EXPECT_EQ(target, (std::vector<u32>(4, 0xFF000002u)));
    // Starts at x = 2, just past the last column; nothing is left after clipping, and that is
    // reported as failure.
    EXPECT_FALSE(stretchBitmapToArgb(d, pixels, core::recti(2, 0, 4, 2), target.data(), 2, 2, 2));
}

TEST(StretchBitmap, SixteenBitChannelsWidenWithRounding)
{
    // The last value holds red 1, green 2 and blue 1. Widened, 1 * 255 / 31 = 8.2 and 2 * 255 / 63
    // = 8.1, so all three round to 8.
    const u16 pixels[] = {0xF800, 0x07E0, 0x001F, 0x0841}; // R5G6B5: red, green, blue, one step of each
    SBitmapDesc d;
    d.width = 4;
    d.height = -1;
    d.bitsPerPixel = 16;
    // 4 pixels of 2 bytes.
    d.pitch = 8;
    d.redMask = 0xF800;
    d.greenMask = 0x07E0;
    d.blueMask = 0x001F;
    d.alphaMask = 0;
    std::vector<u32> target(4);
    ASSERT_TRUE(stretchBitmapToArgb(d, pixels, core::recti(0, 0, 4, 1), target.data(), 4, 1, 4));
    EXPECT_EQ(target, (std::vector<u32>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF080808u}));
}

TEST(StretchBitmap, MalformedBitmapsDrawNothing)
{
    const u32 pixels[4] = {};
    // Filled with 7, so the comparison at the end shows that no refused call wrote to the target.
    std::vector<u32> target(4, 7u);
    struct Case
    {
        const char* name;
        SBitmapDesc desc;
    };
    SBitmapDesc badBits = argb(2, 2);
    badBits.bitsPerPixel = 8;
    SBitmapDesc shortPitch = argb(2, 2);
    // A row of 2 pixels needs 8 bytes, so rows 4 bytes apart would overlap.
    shortPitch.pitch = 4;
    SBitmapDesc noWidth = argb(0, 2);
    // A top-first height is negated to count the rows, and the positive counterpart of INT32_MIN
    // does not fit into s32.
    SBitmapDesc minHeight = argb(2, INT32_MIN);
    for (const Case& c : {Case{"8 bits", badBits}, Case{"pitch below a row", shortPitch}, Case{"no width", noWidth},
                          Case{"height that cannot be negated", minHeight}}) {
        EXPECT_FALSE(stretchBitmapToArgb(c.desc, pixels, core::recti(0, 0, 2, 2), target.data(), 2, 2, 2)) << c.name;
    }
    EXPECT_FALSE(stretchBitmapToArgb(argb(2, 2), nullptr, core::recti(0, 0, 2, 2), target.data(), 2, 2, 2));
    // The last argument is the distance between target rows in pixels; 1 is less than the width of
    // 2.
    EXPECT_FALSE(stretchBitmapToArgb(argb(2, 2), pixels, core::recti(0, 0, 2, 2), target.data(), 2, 2, 1));
    EXPECT_EQ(target, std::vector<u32>(4, 7u));
}

} // namespace
} // namespace ulx::os
