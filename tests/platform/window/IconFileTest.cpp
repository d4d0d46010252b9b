// Icon files made by ImageMagick (tests/fixtures/icons/make.sh).

#include "platform/window/ulxIconFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace ulx::os {
namespace {

// Opened as binary so that no byte is translated. A file that cannot be opened gives an empty
// vector, not an exception.
std::vector<u8> fixture(const char* name)
{
    std::ifstream in(std::string(ULX_FIXTURES_DIR) + "/icons/" + name, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Red left half, blue right half, the top-left pixel transparent.
void expectHalves(const SIconImage& icon, s32 side)
{
    // Asserted before any pixel is read, because the indices below are computed from side.
    ASSERT_EQ(icon.width, side);
    ASSERT_EQ(icon.height, side);
    // Pixels are ARGB with the top row first, so the alpha is the highest byte and index 0 is the
    // top-left corner.
    EXPECT_EQ(icon.pixels[0] >> 24, 0u);
    EXPECT_EQ(icon.pixels[1], 0xFFFF0000u);
    EXPECT_EQ(icon.pixels[side - 1], 0xFF0000FFu);
    EXPECT_EQ(icon.pixels[static_cast<size_t>(side) * side - 1], 0xFF0000FFu);
    // Bottom left, index 32 * 31 = 992 for side 32. Icon bitmaps store the bottom row first; had
    // the rows not been turned over, the transparent pixel would show up here.
    EXPECT_EQ(icon.pixels[static_cast<size_t>(side) * (side - 1)], 0xFFFF0000u);
}

TEST(IconFile, TheLargestBitmapImageIsRead)
{
    const std::vector<u8> data = fixture("ostrilux.ico");
    // Tells a fixture that was not found apart from one the reader refuses.
    ASSERT_FALSE(data.empty());
    SIconImage icon;
    ASSERT_TRUE(readIconFile(data.data(), data.size(), icon));
    expectHalves(icon, 32);
}

TEST(IconFile, PaletteImageTakesTransparencyFromItsMask)
{
    // Palette colours carry no alpha of their own, so the full alpha in the checks below has to be
    // supplied while reading.
    const std::vector<u8> data = fixture("paletted.ico");
    SIconImage icon;
    ASSERT_TRUE(readIconFile(data.data(), data.size(), icon));
    ASSERT_EQ(icon.width, 16);
    EXPECT_EQ(icon.pixels[1], 0xFFFF0000u);
    EXPECT_EQ(icon.pixels[15], 0xFF0000FFu);
}

TEST(IconFile, PngImagesAreSkipped)
{
    const std::vector<u8> data = fixture("with-png.ico");
    SIconImage icon;
    ASSERT_TRUE(readIconFile(data.data(), data.size(), icon));
    // The 16 pixel bitmap is the result, so a PNG entry makes the reader move on to another image
    // and does not fail the file.
    expectHalves(icon, 16);
}

TEST(IconFile, DamagedFilesAreRefusedWithoutReadingOutside)
{
    const std::vector<u8> good = fixture("ostrilux.ico");
    // Makes sure that the patched offsets below, the highest being 18 to 21, lie inside the file.
    ASSERT_GT(good.size(), 64u);
    SIconImage icon;
    // Every truncation: either refused or a smaller image that is complete.
    for (size_t n = 0; n < good.size(); n += 7) {
        // Copied into a vector of its own length, so a read beyond the cut leaves the allocation
        // and a memory checker can notice it.
        std::vector<u8> cut(good.begin(), good.begin() + static_cast<long>(n));
        if (readIconFile(cut.data(), cut.size(), icon)) {
            EXPECT_EQ(icon.pixels.size(), static_cast<size_t>(icon.width) * icon.height);
        }
    }
    struct Case
    {
        const char* name;
        size_t offset;
        std::vector<u8> bytes;
    };
    // The file starts with 6 bytes holding the type at 2 and the image count at 4. Entries of 16
    // bytes follow; in the first one the image length is at 6 + 8 = 14 and the image offset at 6 +
    // 12 = 18.
    const Case cases[] = {
        {"cursor type", 2, {2, 0}},
        {"no images", 4, {0, 0}},
        {"more entries than bytes", 4, {0xFF, 0xFF}},
        {"image offset past the end", 18, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"image length past the end", 14, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        std::vector<u8> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.offset));
        // Only the first entry is damaged in the last two; the file then has the other.
        SIconImage got;
        const bool read = readIconFile(bad.data(), bad.size(), got);
        // Damage in the first 6 bytes concerns the whole file, while damage in one entry costs
        // that image alone and the 32 pixel image of the other is still found.
        if (c.offset < 6)
            EXPECT_FALSE(read) << c.name;
        else
            EXPECT_TRUE(read && got.width == 32) << c.name;
    }
    EXPECT_FALSE(readIconFile(nullptr, 0, icon));
}

TEST(IconFile, BitmapHeadersOutsideTheirLimitsAreRefused)
{
    const std::vector<u8> data = fixture("paletted.ico");
    // 6 bytes of file header and one entry of 16 bytes come before it.
    const size_t image = 22; // the one entry's bitmap header
    struct Case
    {
        const char* name;
        size_t field;
        u32 value;
        int width; // bytes
    };
    // Fields are byte offsets into the bitmap header: its size at 0, width at 4, height at 8, bit
    // count at 14, compression at 16. An icon's height counts the colour rows and the mask rows
    // together, so it must be even; 0xFFFFFFE0 is -32 as a signed value.
    const Case cases[] = {
        {"header larger than the image", 0, 100000, 4},
        {"zero width", 4, 0, 4},
        {"width above 256", 4, 257, 4},
        {"odd double height", 8, 33, 4},
        {"negative height", 8, 0xFFFFFFE0u, 4},
        {"unknown bit count", 14, 16, 2},
        {"compressed", 16, 1, 4},
        {"palette of 8 bits larger than the image", 14, 8, 2},
    };
    SIconImage icon;
    // The untouched file is accepted, so each refusal below is due to its one changed field.
    ASSERT_TRUE(readIconFile(data.data(), data.size(), icon));
    for (const Case& c : cases) {
        std::vector<u8> bad = data;
        // Writes the value lowest byte first, as the file stores it: 257 becomes 1, 1, 0, 0.
        for (int i = 0; i < c.width; ++i)
            bad[image + c.field + i] = static_cast<u8>(c.value >> (8 * i));
        EXPECT_FALSE(readIconFile(bad.data(), bad.size(), icon)) << c.name;
    }
}

} // namespace
} // namespace ulx::os
