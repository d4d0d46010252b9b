// Single-colour conversions, pixel arrays, and the row readers and
// converters of the image loaders and writers.

#include "video/ColorConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace ulx;
using namespace ulx::video;

// Checks colour conversion at three levels: single values, pixel arrays through convertPixels, and
// the row functions used for image files. Expected values are literals, and bytesOf turns a
// table's pixel value into the byte order that convertPixels reads and writes. In the other
// direction, rowsOf16 turns the raw output of the row readers back into 16-bit pixels. Output
// buffers are often reused by successive calls within a test, so each result has to be checked
// before the next call overwrites it.
TEST(ColorConversionTest, SingleColours)
{
    struct Case {
        u32 argb;
        u16 a1r5g5b5;
        u16 r5g6b5;
    } cases[] = {
        {0xffffffff, 0xffff, 0xffff},
        {0x00000000, 0x0000, 0x0000},
        {0x80ff0000, 0xfc00, 0xf800},
        {0x7fff0000, 0x7c00, 0xf800}, // alpha bit is bit 31 only
        {0xff00ff00, 0x83e0, 0x07e0},
        {0xff0000ff, 0x801f, 0x001f},
        {0xff070307, 0x8000, 0x0000}, // below the kept bits
        {0xff080408, 0x8401, 0x0821},
    };
    // The last case shows the different green widths. In 0xff080408 red and blue are 8, and 8 >> 3
    // = 1. Green is 4, which gives 4 >> 3 = 0 in five bits but 4 >> 2 = 1 in six, hence 0x8401 and
    // 0x0821.
    for (const Case& c : cases) {
        EXPECT_EQ(colorA8R8G8B8ToA1R5G5B5(c.argb), c.a1r5g5b5) << std::hex << c.argb;
        EXPECT_EQ(colorA8R8G8B8ToR5G6B5(c.argb), c.r5g6b5) << std::hex << c.argb;
    }

    // 5-bit channels widen with their high bits copied down; R5G6B5 does not.
    EXPECT_EQ(colorA1R5G5B5ToA8R8G8B8(0xffff), 0xffffffffu);
    // With bit 15 clear the alpha becomes 0, while the colour channels still widen to 255.
    EXPECT_EQ(colorA1R5G5B5ToA8R8G8B8(0x7fff), 0x00ffffffu);
    // A channel of 1 becomes (1 << 3) | (1 >> 2) = 8, so the copied-down bits add nothing to such
    // small values.
    EXPECT_EQ(colorA1R5G5B5ToA8R8G8B8(0x8421), 0xff080808u);
    EXPECT_EQ(colorA1R5G5B5ToA8R8G8B8(0x4210), 0x00848484u); // 16 -> 0x84
    // Plain shifts leave the low bits 0: 31 << 3 = 0xf8 and 63 << 2 = 0xfc. The format has no
    // alpha, so the result is opaque.
    EXPECT_EQ(colorR5G6B5ToA8R8G8B8(0xffff), 0xfff8fcf8u);
    EXPECT_EQ(colorR5G6B5ToA8R8G8B8(0x0000), 0xff000000u);
    EXPECT_EQ(colorR5G6B5ToA8R8G8B8(0x0821), 0xff080408u);

    // Every 16-bit value survives widening and narrowing again.
    for (u32 v = 0; v < 0x10000; ++v) {
        // The counter is 32 bits wide because a u16 would wrap after 0xffff and the loop would not
        // end. ASSERT stops at the first bad value instead of reporting thousands.
        ASSERT_EQ(colorA8R8G8B8ToA1R5G5B5(colorA1R5G5B5ToA8R8G8B8(static_cast<u16>(v))), v);
        ASSERT_EQ(colorA8R8G8B8ToR5G6B5(colorR5G6B5ToA8R8G8B8(static_cast<u16>(v))), v);
    }
}

namespace {

// One pixel value of each format in its memory bytes.
std::vector<u8> bytesOf(EColorFormat f, u32 v)
{
    switch (f) {
    case ECF_A1R5G5B5:
    case ECF_R5G6B5:
        // Low byte first, so these expectations hold for little-endian memory.
        return {static_cast<u8>(v), static_cast<u8>(v >> 8)};
    case ECF_R8G8B8:
        // Red comes first in memory here, the reverse of the colour order in A8R8G8B8, whose bytes
        // run blue, green, red, alpha.
        return {static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v)};
    case ECF_A8R8G8B8:
        return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
    }
    // Reached only for a value outside the four formats; the result is then empty.
    return {};
}

} // namespace

// The table holds all sixteen ordered pairs, including the four copies within one format. A new
// format needs its own rows here and a case in bytesOf.
TEST(ColorConversionTest, ConvertPixelsBetweenEveryPair)
{
    // Source pixel and what each target format receives. R8G8B8 values are
    // written 0xRRGGBB.
    struct Case {
        EColorFormat from;
        u32 value;
        EColorFormat to;
        u32 expected;
    } cases[] = {
        {ECF_A1R5G5B5, 0xfc1f, ECF_R5G6B5, 0xf81f},   // red and green up a bit
        {ECF_A1R5G5B5, 0x03e0, ECF_R5G6B5, 0x07c0},   // green's lowest bit 0
        {ECF_A1R5G5B5, 0xfc1f, ECF_R8G8B8, 0xff00ff},
        {ECF_A1R5G5B5, 0x4210, ECF_A8R8G8B8, 0x00848484},
        {ECF_A1R5G5B5, 0xc210, ECF_A8R8G8B8, 0xff848484},
        {ECF_R5G6B5, 0xffff, ECF_A1R5G5B5, 0xffff},
        {ECF_R5G6B5, 0x07e0, ECF_A1R5G5B5, 0x83e0},   // green's lowest bit dropped
        {ECF_R5G6B5, 0x0020, ECF_A1R5G5B5, 0x8000},
        {ECF_R5G6B5, 0xffff, ECF_R8G8B8, 0xf8fcf8},
        {ECF_R5G6B5, 0x0821, ECF_A8R8G8B8, 0xff080408},
        {ECF_R8G8B8, 0xff8040, ECF_A1R5G5B5, 0xfe08},
        {ECF_R8G8B8, 0xff8040, ECF_R5G6B5, 0xfc08},
        {ECF_R8G8B8, 0x102030, ECF_A8R8G8B8, 0xff102030},
        {ECF_A8R8G8B8, 0x80ffffff, ECF_A1R5G5B5, 0xffff}, // not premultiplied
        {ECF_A8R8G8B8, 0x7fffffff, ECF_A1R5G5B5, 0x7fff},
        {ECF_A8R8G8B8, 0x12ff8040, ECF_R5G6B5, 0xfc08},
        {ECF_A8R8G8B8, 0x12102030, ECF_R8G8B8, 0x102030},
        {ECF_A8R8G8B8, 0x12345678, ECF_A8R8G8B8, 0x12345678},
        {ECF_R8G8B8, 0x123456, ECF_R8G8B8, 0x123456},
        {ECF_A1R5G5B5, 0x1234, ECF_A1R5G5B5, 0x1234},
        {ECF_R5G6B5, 0x1234, ECF_R5G6B5, 0x1234},
    };
    // For example, 0xff8040 to A1R5G5B5 gives red 31, green 0x80 >> 3 = 16 and blue 0x40 >> 3 = 8.
    // With the alpha bit set that is 0x8000 | 0x7c00 | 0x200 | 8 = 0xfe08.
    for (const Case& c : cases) {
        const std::vector<u8> in = bytesOf(c.from, c.value);
        const std::vector<u8> expected = bytesOf(c.to, c.expected);
        // Three copies of the pixel, the target with a guard byte behind.
        std::vector<u8> source, target(expected.size() * 3 + 1, 0xcd);
        for (int i = 0; i < 3; ++i)
            source.insert(source.end(), in.begin(), in.end());
        // The count is in pixels, not bytes. Using three of them shows that source and target each
        // advance by their own pixel size.
        convertPixels(source.data(), c.from, 3, target.data(), c.to);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), target.begin() + i * expected.size()))
                << c.from << " -> " << c.to << " of " << std::hex << c.value;
        EXPECT_EQ(target.back(), 0xcd);
    }

    // Nothing happens for an unknown format, a null pointer or no pixels.
    u8 s[4] = {1, 2, 3, 4}, t[4] = {9, 9, 9, 9};
    convertPixels(s, static_cast<EColorFormat>(7), 1, t, ECF_A8R8G8B8);
    convertPixels(s, ECF_A8R8G8B8, 1, t, static_cast<EColorFormat>(-1));
    convertPixels(nullptr, ECF_A8R8G8B8, 1, t, ECF_A8R8G8B8);
    convertPixels(s, ECF_A8R8G8B8, 0, t, ECF_A8R8G8B8);
    EXPECT_EQ(t[0], 9);
}

TEST(ColorConversionTest, ConvertPixelsAcceptsUnalignedPointers)
{
    // Loaders pass pointers into file buffers at odd offsets.
    u8 source[1 + 8] = {0, 0x78, 0x56, 0x34, 0x12, 0xf0, 0xde, 0xbc, 0x9a};
    u8 target[1 + 6] = {};
    // Both pointers start one byte into their arrays, so the conversion can't rely on word
    // alignment. The first pixel is 0x12345678 in memory order; its alpha 0x12 is dropped and the
    // rest comes out as 0x34, 0x56, 0x78.
    convertPixels(source + 1, ECF_A8R8G8B8, 2, target + 1, ECF_R8G8B8);
    const u8 expected[6] = {0x34, 0x56, 0x78, 0xbc, 0xde, 0xf0};
    EXPECT_EQ(std::memcmp(target + 1, expected, 6), 0);
}

namespace {

// Copies with memcpy rather than casting the byte pointer, which avoids alignment and aliasing
// trouble. An odd last byte is ignored.
std::vector<u16> rowsOf16(const std::vector<u8>& bytes)
{
    std::vector<u16> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

} // namespace

TEST(RowReaderTest, OneAndFourAndEightBitWithPaddingAndFlip)
{
    // Width 10 at 1 bit: two bytes per row (the second partly used), then
    // one padding byte that must never be read as pixels.
    const u8 oneBit[] = {0b10110000, 0b01000000, 0xff, //
                         0b00000001, 0b10000000, 0xff};
    std::vector<u8> out(10 * 2 * 2);
    // Bits are read from the highest down: 0b10110000 gives S C S S C C C C, then the top two bits
    // of the next byte give C S. The reader must skip the six unused bits as well as the padding
    // byte.
    rows1BitToA1R5G5B5(oneBit, out.data(), 10, 2, 1, false);
    // A set bit becomes opaque white and a clear bit opaque black, not transparent.
    const u16 S = 0xffff, C = 0x8000;
    const std::vector<u16> plain = {S, C, S, S, C, C, C, C, C, S, //
                                    C, C, C, C, C, C, C, S, S, C};
    EXPECT_EQ(rowsOf16(out), plain);
    rows1BitToA1R5G5B5(oneBit, out.data(), 10, 2, 1, true);
    std::vector<u16> flipped(plain.begin() + 10, plain.end());
    flipped.insert(flipped.end(), plain.begin(), plain.begin() + 10);
    EXPECT_EQ(rowsOf16(out), flipped);

    // Width 3 at 4 bits: two bytes per row (low nibble of the second unused)
    // plus two padding bytes.
    u32 palette[16] = {};
    // The reader must set the alpha bit itself: this entry comes out as 0xfc00, not 0x7c00.
    palette[1] = 0x00ff0000; // palettes come from files with alpha 0
    palette[2] = 0x0000ff00;
    palette[15] = 0x000000ff;
    const u8 fourBit[] = {0x12, 0xf7, 0xee, 0xee, //
                          0x21, 0x10, 0xee, 0xee};
    std::vector<u8> out4(3 * 2 * 2);
    // The high nibble is the left pixel, so the first row reads entries 1, 2, 15. Flipping puts
    // that row second in the output.
    rows4BitToA1R5G5B5(fourBit, out4.data(), 3, 2, 2, true, palette);
    EXPECT_EQ(rowsOf16(out4), (std::vector<u16>{0x83e0, 0xfc00, 0xfc00, 0xfc00, 0x83e0, 0x801f}));

    u32 palette256[256] = {};
    palette256[0] = 0xff000000;
    palette256[200] = 0x00ffffff;
    palette256[255] = 0x00808080;
    const u8 eightBit[] = {0, 200, 255, 0x77, //
                           255, 255, 0, 0x77};
    std::vector<u8> out8(3 * 2 * 2);
    // Entry 255 is grey 0x80, and 0x80 >> 3 = 16 in each channel gives 0xc210 with the alpha bit
    // set.
    rows8BitToA1R5G5B5(eightBit, out8.data(), 3, 2, 1, false, palette256);
    EXPECT_EQ(rowsOf16(out8), (std::vector<u16>{0x8000, 0xffff, 0xc210, 0xc210, 0xc210, 0x8000}));
}

TEST(RowReaderTest, SixteenTwentyFourThirtyTwoBitWithPaddingAndFlip)
{
    // 16-bit: padding counts pixels. Width 3, padding 1 pixel.
    const u16 in16[] = {1, 2, 3, 0xdead, 4, 5, 6, 0xdead};
    std::vector<u8> out(3 * 2 * 2);
    rows16Bit(in16, out.data(), 3, 2, 1, false);
    EXPECT_EQ(rowsOf16(out), (std::vector<u16>{1, 2, 3, 4, 5, 6}));
    rows16Bit(in16, out.data(), 3, 2, 1, true);
    EXPECT_EQ(rowsOf16(out), (std::vector<u16>{4, 5, 6, 1, 2, 3}));

    // 24-bit: padding counts bytes. Width 1, 3 padding bytes (a BMP row).
    const u8 in24[] = {1, 2, 3, 0xee, 0xee, 0xee, 4, 5, 6, 0xee, 0xee, 0xee};
    u8 out24[6];
    rows24Bit(in24, out24, 1, 2, 3, false, false);
    EXPECT_EQ(std::vector<u8>(out24, out24 + 6), (std::vector<u8>{1, 2, 3, 4, 5, 6}));
    // With both flags set, the rows swap places and the bytes within each pixel reverse, so 1 2 3,
    // 4 5 6 becomes 6 5 4, 3 2 1.
    rows24Bit(in24, out24, 1, 2, 3, true, true);
    EXPECT_EQ(std::vector<u8>(out24, out24 + 6), (std::vector<u8>{6, 5, 4, 3, 2, 1}));

    // 32-bit: padding counts pixels.
    const u32 in32[] = {0x11111111, 0xdeadbeef, 0xdeadbeef, 0x22222222, 0xdeadbeef, 0xdeadbeef,
                        0x33333333, 0xdeadbeef, 0xdeadbeef};
    u32 out32[3] = {};
    // One row spans 1 + 2 = 3 values. With three rows, flipping leaves the middle one in place.
    rows32Bit(in32, out32, 1, 3, 2, true);
    EXPECT_EQ(out32[0], 0x33333333u);
    EXPECT_EQ(out32[1], 0x22222222u);
    EXPECT_EQ(out32[2], 0x11111111u);
}

TEST(RowReaderTest, NullOrEmptyArgumentsDoNothing)
{
    // All bits are set so that a conversion that ran by mistake would leave non-zero bytes in the
    // shared output, which is checked once after all the calls.
    u8 in[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    u8 out[8] = {};
    u32 palette[256] = {};
    rows1BitToA1R5G5B5(nullptr, out, 2, 1, 0, false);
    rows1BitToA1R5G5B5(in, nullptr, 2, 1, 0, false);
    rows4BitToA1R5G5B5(in, out, 2, 1, 0, false, nullptr);
    rows8BitToA1R5G5B5(in, out, 0, 1, 0, false, palette);
    rows16Bit(in, out, 2, 0, 0, false);
    rows24Bit(in, out, -1, 1, 0, false, false);
    // Only the padding is unusable here, and that alone must stop the copy.
    rows32Bit(in, out, 1, 1, -4, false);
    for (u8 b : out)
        EXPECT_EQ(b, 0);
}

TEST(RowConverterTest, WriterByteOrders)
{
    const u16 a1[] = {0xfc00, 0x83e0, 0x801f, 0x4210};
    const u32 argb[] = {0x80ff0000, 0x0000ff00, 0xff0000ff, 0x12345678};
    const u16 rgb565[] = {0xf800, 0x07e0, 0x001f, 0x0821};
    u8 out[12];

    A1R5G5B5ToR8G8B8(a1, 4, out);
    EXPECT_EQ(std::vector<u8>(out, out + 12), (std::vector<u8>{255, 0, 0, 0, 255, 0, 0, 0, 255, 0x84, 0x84, 0x84}));
    A1R5G5B5ToB8G8R8(a1, 4, out);
    EXPECT_EQ(std::vector<u8>(out, out + 12), (std::vector<u8>{0, 0, 255, 0, 255, 0, 255, 0, 0, 0x84, 0x84, 0x84}));
    // Alpha is dropped without scaling the colours: 0x0000ff00 has alpha 0 and still writes full
    // green.
    A8R8G8B8ToR8G8B8(argb, 4, out);
    EXPECT_EQ(std::vector<u8>(out, out + 12), (std::vector<u8>{255, 0, 0, 0, 255, 0, 0, 0, 255, 0x34, 0x56, 0x78}));
    A8R8G8B8ToB8G8R8(argb, 4, out);
    EXPECT_EQ(std::vector<u8>(out, out + 12), (std::vector<u8>{0, 0, 255, 0, 255, 0, 255, 0, 0, 0x78, 0x56, 0x34}));
    R5G6B5ToR8G8B8(rgb565, 4, out);
    EXPECT_EQ(std::vector<u8>(out, out + 12), (std::vector<u8>{0xf8, 0, 0, 0, 0xfc, 0, 0, 0, 0xf8, 8, 4, 8}));

    u16 out16[4];
    // Green loses its lowest bit, so the 1 in 0x0821 becomes 0 and the pixel 0x8401. The alpha bit
    // is set throughout.
    R5G6B5ToA1R5G5B5(rgb565, 4, out16);
    EXPECT_EQ(std::vector<u16>(out16, out16 + 4), (std::vector<u16>{0xfc00, 0x83e0, 0x801f, 0x8401}));

    u8 copy[12] = {};
    // Two pixels are four bytes. The check that copy[4] is still 0 has to come before the next
    // call, which fills nine bytes.
    copyRow16Bit(a1, 2, copy);
    EXPECT_EQ(std::memcmp(copy, a1, 4), 0);
    EXPECT_EQ(copy[4], 0); // exactly count pixels
    // The source is what R5G6B5ToR8G8B8 left in out, so that buffer must not be changed in
    // between.
    copyRow24Bit(out, 3, copy);
    EXPECT_EQ(std::memcmp(copy, out, 9), 0);
    copyRow32Bit(argb, 3, copy);
    EXPECT_EQ(std::memcmp(copy, argb, 12), 0);

    u8 untouched[3] = {7, 7, 7};
    A8R8G8B8ToR8G8B8(argb, 0, untouched);
    A8R8G8B8ToR8G8B8(nullptr, 1, untouched);
    EXPECT_EQ(untouched[0], 7);
}
