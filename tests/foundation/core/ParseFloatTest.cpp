/*
 * Checks parseFloat and parseInt, which write the value through a reference and return a pointer
 * to the first character they did not take. Tables of literal texts fix the values, the stopping
 * points, overflow and null input; the last test compares parseFloat with strtof on generated
 * decimals. parseFloat has to write 0 even when it takes no characters.
 */
#include "foundation/core/parseFloat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

using namespace ulx;
using namespace ulx::core;

namespace {

struct ParseCase {
    const char* text;
    f32 value;
    size_t consumed; // characters taken as the number
};

TEST(ParseFloatTest, ValuesAndEndPositions)
{
    const std::string fraction60 = "0." + std::string("123456789012345678901234567890123456789012345678901234567890");
    const std::string integer45 = "1" + std::string(44, '0');
    const std::string zeros30 = "0." + std::string(30, '0') + "5";
    // An end position of 0 means that no number was found. A leading plus is refused that way,
    // while "1e" takes the e although no exponent digits follow.
    const ParseCase cases[] = {
        {"-12.5e2", -1250.0f, 7},
        {"3.", 3.0f, 2},
        {".5", 0.5f, 2},
        {"+1", 0.0f, 0},
        {"1e", 1.0f, 2},
        {"", 0.0f, 0},
        {"x", 0.0f, 0},
        {"0", 0.0f, 1},
        {"42 7", 42.0f, 2},
        {"1.5.3", 1.5f, 3},
        {"2.25f", 2.25f, 4},
        {"1E3", 1000.0f, 3},
        {"1e+2", 100.0f, 4},
        {"25e-1", 2.5f, 5},
        {"4294967295", 4294967295.0f, 10},
        {"123456789012345678901234567890", 1.2345679e29f, 30},
        // Seventeen fraction digits: past the 15-entry power table.
        {"0.30000000000000004", 0.3f, 19},
        {"-0.0000000000000000001", -1e-19f, 22},
        {fraction60.c_str(), 0.12345679f, 62},
        {zeros30.c_str(), 0.0f, 33},
        // Huge exponents: saturate without NaN and consume every digit.
        {"0e99999999999", 0.0f, 13},
        {"1e-99999999999", 0.0f, 14},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        f32 value = 99.0f;
        const char* end = parseFloat(c.text, value);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
        EXPECT_FALSE(std::isnan(value));
        if (c.value == 0.0f)
            EXPECT_EQ(value, 0.0f);
        else
            EXPECT_NEAR(value, c.value, std::fabs(c.value) * 4e-7f); // long digit runs round in float
    }
}

TEST(ParseFloatTest, OutOfRangeGivesInfinityAndConsumesAllDigits)
{
    const std::string texts[] = {"1" + std::string(45, '0'), "1e99999999999", "-7e40"};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        f32 value = 0.0f;
        const char* end = parseFloat(t.c_str(), value);
        EXPECT_EQ(end, t.c_str() + t.size());
        EXPECT_TRUE(std::isinf(value));
    }
}

TEST(ParseFloatTest, NullAndSignedZero)
{
    f32 value = 5.0f;
    EXPECT_EQ(parseFloat(nullptr, value), nullptr);
    EXPECT_EQ(value, 0.0f);

    // A lone minus is taken as one character and gives -0.0f. That compares equal to 0.0f, so only
    // signbit can see the sign.
    const char* minus = "-";
    EXPECT_EQ(parseFloat(minus, value), minus + 1);
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(std::signbit(value));
}

TEST(ParseFloatTest, ParseIntSignsAndOverflow)
{
    struct IntCase {
        const char* text;
        s32 value;
        size_t consumed;
    };
    // parseInt accepts a plus, unlike parseFloat, and on overflow gives 2147483647 with the sign
    // applied, so the low end is -2147483647. The last text has eleven nines: the tenth overflows,
    // so the sign and ten digits, 11 characters, are taken.
    const IntCase cases[] = {
        {"17", 17, 2},        {"-17", -17, 3},
        {"+17", 17, 3},       {"-", 0, 1},
        {"2147483647", 2147483647, 10},
        // The digit that overflows is the last one read.
        {"2147483648", 2147483647, 10},
        {"-99999999999", -2147483647, 11},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        s32 value = 5;
        const char* end = parseInt(c.text, value);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
    }
}

TEST(ParseFloatTest, FractionTableEntries)
{
    // Entry n is 10^-n rounded to float, except that entry 0 is 0 and not 1.
    EXPECT_EQ(fractionTable[0], 0.0f);
    for (int n = 1; n < 16; ++n)
        EXPECT_EQ(fractionTable[n], static_cast<f32>(std::pow(10.0, -n))) << n;
}

std::string randomDigits(std::mt19937& rng, const int count)
{
    std::uniform_int_distribution<int> digit(0, 9);
    std::string s;
    for (int i = 0; i < count; ++i)
        s += static_cast<char>('0' + digit(rng));
    return s;
}

// Generated decimals against the C library. Short integers must be exact;
// everything else within 4e-7 relative (about 3.4 float ulp): the parser
// rounds a few times in float where strtof rounds once.
TEST(ParseFloatTest, AgreesWithStrtofOnGeneratedDecimals)
{
    std::mt19937 rng(20261221u);
    std::uniform_int_distribution<int> intDigits(0, 12);
    std::uniform_int_distribution<int> fracDigits(0, 20);
    std::uniform_int_distribution<int> coin(0, 3);
    std::uniform_int_distribution<int> exponent(-20, 20);

    f64 worst = 0.0;
    for (int i = 0; i < 50000; ++i) {
        std::string text;
        if (coin(rng) == 0)
            text += '-';
        const int ni = intDigits(rng);
        const int nf = fracDigits(rng);
        const bool hasPoint = coin(rng) != 0;
        if (ni == 0 && (!hasPoint || nf == 0))
            continue; // not a number for strtof
        text += randomDigits(rng, ni);
        if (hasPoint)
            text += '.' + randomDigits(rng, nf);
        const bool hasExponent = coin(rng) == 0;
        // The exponent letter gets a number behind it and is not left bare: parseFloat takes the e
        // of "1e", strtof does not, and the end positions would differ.
        if (hasExponent)
            text += (coin(rng) < 2 ? "e" : "E") + std::to_string(exponent(rng));
        // The tail makes both parsers stop at a character that is no part of the number, not at
        // the end of the text.
        text += " tail";

        char* cEnd = nullptr;
        const f32 expected = std::strtof(text.c_str(), &cEnd);
        f32 value = 0.0f;
        const char* end = parseFloat(text.c_str(), value);
        SCOPED_TRACE(text);
        ASSERT_EQ(end, cEnd);

        // Seven digits reach at most 9999999, below 2^24 = 16777216, up to which a float holds
        // each integer exactly.
        if (!hasPoint && !hasExponent && ni <= 7) {
            ASSERT_EQ(value, expected);
        } else if (expected == 0.0f || std::fabs(expected) < FLT_MIN) {
            // Twenty fraction digits with an exponent of -20 reach down to 1e-40, below FLT_MIN,
            // where a relative error means little; the value only has to be tiny as well.
            ASSERT_LE(std::fabs(value), FLT_MIN);
        } else {
            // Worked out in double, so that the subtraction adds no float rounding of its own.
            const f64 relative = std::fabs((static_cast<f64>(value) - expected) / expected);
            worst = std::max(worst, relative);
            ASSERT_LE(relative, 4e-7);
        }
    }
    char worstText[32];
    std::snprintf(worstText, sizeof worstText, "%.3g", worst);
    RecordProperty("worstRelativeError", worstText);
}

} // namespace
