#include "foundation/os/ulxOs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ulx;

TEST(ByteSwap, ReversesByteOrder)
{
    static_assert(os::byteSwap16(0x1122) == 0x2211);
    static_assert(os::byteSwap32(0x11223344u) == 0x44332211u);

    struct Case { u32 value; u32 swapped; };
    const Case cases[] = {
        {0x00000000u, 0x00000000u},
        {0xFF000000u, 0x000000FFu},
        {0x80000001u, 0x01000080u},
        {0xDEADBEEFu, 0xEFBEADDEu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::byteSwap32(c.value), c.swapped) << std::hex << c.value;
        EXPECT_EQ(os::byteSwap32(os::byteSwap32(c.value)), c.value);
    }
    EXPECT_EQ(os::byteSwap16(0xFF00), 0x00FF);
    EXPECT_EQ(os::byteSwap16(0x8001), 0x0180);
}

TEST(ByteSwap, FloatFromBigEndianPattern)
{
    // 1.0f is 3F 80 00 00; read as little-endian from a big-endian file it
    // arrives as 0x0000803F.
    EXPECT_EQ(os::byteSwapFloat(0x0000803Fu), 1.0f);
    EXPECT_EQ(os::byteSwapFloat(0x000020C1u), -10.0f);

    // A NaN pattern must come through bit for bit, not through float loads.
    const f32 nan = os::byteSwapFloat(0x0100C07Fu);
    u32 bits;
    std::memcpy(&bits, &nan, 4);
    EXPECT_EQ(bits, 0x7FC00001u);
}

// The generator is process-wide state: this is the only test of this program
// that draws from it, so it sees the sequence from program start.
TEST(NextRandom, FixedSequenceFromProgramStart)
{
    EXPECT_EQ(os::nextRandom(), 632802407);
    EXPECT_EQ(os::nextRandom(), 1669591634);
    EXPECT_EQ(os::nextRandom(), 1237959964);

    // Independently: seed = 40692 x seed mod 2147483399 in 64 bits.
    s64 seed = 1237959964;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 40692 % 2147483399;
        const s32 value = os::nextRandom();
        ASSERT_EQ(value, seed) << "draw " << i + 4;
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 2147483398);
    }
}

TEST(NextRandom, FormulaGivesTheDocumentedFirstValues)
{
    s64 seed = 0x0F0F0F0F;
    const s64 expected[] = {632802407, 1669591634, 1237959964};
    for (s64 value : expected) {
        seed = seed * 40692 % 2147483399;
        EXPECT_EQ(seed, value);
    }
}

} // namespace
