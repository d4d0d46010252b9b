// The pixel-test kit itself: tolerances, masks and the PNGs a mismatch leaves.

#include "support/PixelTestKit.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ulx::pixeltest {
namespace {

TEST(PixelTestKit, ToleranceMaskAndDumps)
{
    CImage* a = textures::gradient(8, 8);
    CImage* b = textures::gradient(8, 8);
    EXPECT_TRUE(imagesMatch("kit_same", a, b));
    b->putPixel(3, 4, SColor(a->getPixel(3, 4).color ^ 0x00000004)); // blue off by 4
    b->putPixel(5, 5, SColor(255, 255, 255, 255));

    const Comparison c = measure(a, b);
    // Pixels are scanned row by row, so (3, 4) is reported first, ahead of (5, 5).
    EXPECT_EQ(c.pixelsOff, 2u);
    EXPECT_EQ(c.firstX, 3u);
    EXPECT_EQ(c.firstY, 4u);

    Tolerance loose;
    loose.maxChannel = 4;
    // A mean limit of 255 can never be exceeded, which leaves the channel and pixel limits to
    // decide.
    loose.maxMean = 255;
    EXPECT_FALSE(imagesMatch("kit_loose", a, b, loose)); // (5, 5) is far off
    // Pixel (3, 4) is within the channel limit of 4, so only (5, 5) uses up this allowance.
    loose.maxPixelsOff = 1;
    EXPECT_TRUE(imagesMatch("kit_loose", a, b, loose));
    Tolerance masked;
    // The mask returns true for pixels to compare; both altered ones are left out.
    masked.mask = [](u32 x, u32 y) { return !(x == 5 && y == 5) && !(x == 3 && y == 4); };
    EXPECT_TRUE(imagesMatch("kit_masked", a, b, masked));
    Tolerance mean;
    mean.maxChannel = 255;
    // All 8 * 8 pixels may differ, so only the mean can fail this comparison.
    mean.maxPixelsOff = 64;
    mean.maxMean = 0.1;
    EXPECT_FALSE(imagesMatch("kit_mean", a, b, mean));

    const std::string stem = std::string(ULX_BINARY_DIR) + "/kit_exact";
    // Files from an earlier run would otherwise satisfy the reads below even if nothing were
    // written now.
    for (const char* suffix : {"_actual.png", "_expected.png", "_diff.png"})
        std::remove((stem + suffix).c_str());
    EXPECT_FALSE(imagesMatch("kit_exact", a, b));
    IImage* actual = readPng(stem + "_actual.png");
    IImage* diff = readPng(stem + "_diff.png");
    ASSERT_NE(actual, nullptr);
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(actual->getPixel(1, 1).color, a->getPixel(1, 1).color);
    // Red marks a mismatch in the diff, and matching pixels have none.
    EXPECT_EQ(diff->getPixel(5, 5).red(), 255u);
    EXPECT_EQ(diff->getPixel(1, 1).red(), 0u);
    IImage* expected = readPng(stem + "_expected.png");
    ASSERT_NE(expected, nullptr);
    // The second image passed in is the expected one.
    EXPECT_EQ(expected->getPixel(5, 5).color, b->getPixel(5, 5).color);
    expected->releaseReference();
    actual->releaseReference();
    diff->releaseReference();

    CImage* small = textures::solid(4, 4, SColor(255, 1, 2, 3));
    EXPECT_FALSE(imagesMatch("kit_size", a, small));
    small->releaseReference();
    a->releaseReference();
    b->releaseReference();
}

} // namespace
} // namespace ulx::pixeltest
