/*
 * Tests the converters between UTF-16 and UTF-8 and the check for a single legal UTF-8 character.
 * Expected text comes from two small encoders or from literal bytes, so the converters are not
 * judged by their own output. Two wrappers run a conversion into a target of chosen size and hand
 * back the result code, the amount of source used and the text written. From these the tests pin
 * where a conversion stops: in front of the character that is cut off, illegal or too long for the
 * target, with the text ahead of it already written.
 */
#include "foundation/os/ulxOs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ulx;
using os::ECF_LENIENT;
using os::ECF_STRICT;

// A plain reference encoder, written from the UTF-8 standard.
std::string encodeUtf8(u32 cp)
{
    // The code point is cut into groups of six bits from the low end, and the first byte holds the
    // rest plus a length mark. U+20AC gives 0x2 for E2, 0x02 for 82 and 0x2C for AC. Surrogates
    // are not refused here, so the caller has to skip them.
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::u16string encodeUtf16(u32 cp)
{
    if (cp < 0x10000)
        return std::u16string(1, static_cast<char16_t>(cp));
    // The offset leaves 20 bits, ten for each half of the pair. U+1F600 becomes 0xF600, whose
    // upper part 0x3D gives D83D and whose lower part 0x200 gives DE00.
    cp -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
}

struct ToUtf8
{
    os::EConversionResult result;
    size_t consumed; // source units
    std::string output;
};

ToUtf8 toUtf8(const std::u16string& source, size_t room, os::EConversionFlags flags)
{
    // One element more than the converter is told of. It keeps its fill value unless the converter
    // writes past the limit, and it gives data() a real element even when room is 0.
    std::vector<char> target(room + 1, '\x7E');
    const char16_t* s = source.data();
    char* t = target.data();
    ToUtf8 r;
    r.result = os::utf16ToUtf8(&s, source.data() + source.size(), &t, target.data() + room, flags);
    r.consumed = static_cast<size_t>(s - source.data());
    // Copying by range instead of up to a terminator keeps zero characters in the output.
    r.output.assign(target.data(), t);
    EXPECT_EQ(target[room], '\x7E') << "wrote past the target end";
    return r;
}

struct ToUtf16
{
    os::EConversionResult result;
    size_t consumed; // source bytes
    std::u16string output;
};

ToUtf16 toUtf16(const std::string& source, size_t room, os::EConversionFlags flags)
{
    std::vector<char16_t> target(room + 1, u'\x7E');
    const char* s = source.data();
    char16_t* t = target.data();
    ToUtf16 r;
    r.result = os::utf8ToUtf16(&s, source.data() + source.size(), &t, target.data() + room, flags);
    r.consumed = static_cast<size_t>(s - source.data());
    r.output.assign(target.data(), t);
    EXPECT_EQ(target[room], u'\x7E') << "wrote past the target end";
    return r;
}

TEST(Utf, KnownCharactersBothWays)
{
    struct Case { u32 codePoint; const char* utf8; };
    const Case cases[] = {
        {0x41, "\x41"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x00, ""}, // the zero unit converts like any other
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        // Building a string from a C literal stops at the first zero, which would leave this case
        // empty, so the single zero byte is built by count.
        const std::string utf8 = c.codePoint == 0 ? std::string(1, '\0') : std::string(c.utf8);
        const std::u16string utf16 = encodeUtf16(c.codePoint);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << c.codePoint);

        const ToUtf8 there = toUtf8(utf16, 8, ECF_STRICT);
        EXPECT_EQ(there.result, os::ECR_CONVERSION_OK);
        EXPECT_EQ(there.output, utf8);
        EXPECT_EQ(there.consumed, utf16.size());

        const ToUtf16 back = toUtf16(utf8, 8, ECF_STRICT);
        EXPECT_EQ(back.result, os::ECR_CONVERSION_OK);
        EXPECT_EQ(back.output, utf16);
        EXPECT_EQ(back.consumed, utf8.size());
    }
}

TEST(Utf, EveryScalarValueRoundTrips)
{
    std::u16string utf16;
    std::string expected;
    for (u32 cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not scalar values and have no legal UTF-8 form.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        utf16 += encodeUtf16(cp);
        expected += encodeUtf8(cp);
    }
    for (os::EConversionFlags flags : {ECF_STRICT, ECF_LENIENT}) {
        // The room is exactly the size needed, so a converter that asks for spare space would stop
        // early with a target error.
        const ToUtf8 there = toUtf8(utf16, expected.size(), flags);
        ASSERT_EQ(there.result, os::ECR_CONVERSION_OK);
        ASSERT_EQ(there.consumed, utf16.size());
        // Comparing inside ASSERT_TRUE keeps a failure from printing two strings of more than four
        // million bytes.
        ASSERT_TRUE(there.output == expected);

        const ToUtf16 back = toUtf16(there.output, utf16.size(), flags);
        ASSERT_EQ(back.result, os::ECR_CONVERSION_OK);
        ASSERT_EQ(back.consumed, expected.size());
        ASSERT_TRUE(back.output == utf16);
    }
}

TEST(Utf, Utf16ToUtf8StopsAtTheCharacterThatDoesNotFit)
{
    // "A" then a character of each length, with the target one byte short.
    struct Case { char16_t first; char16_t second; size_t bytes; };
    const Case cases[] = {
        {u'B', 0, 1},
        {0xE9, 0, 2},
        {0x20AC, 0, 3},
        {0xD83D, 0xDE00, 4},
    };
    for (const Case& c : cases) {
        std::u16string source = u"A";
        source += c.first;
        // A zero second unit marks a character that is a single UTF-16 unit.
        if (c.second)
            source += c.second;
        SCOPED_TRACE(testing::Message() << "length " << c.bytes);

        // The A uses up one byte of the room. For U+20AC the room is 3, so 2 bytes remain for a
        // character of 3.
        const ToUtf8 tight = toUtf8(source, c.bytes, ECF_STRICT);
        EXPECT_EQ(tight.result, os::ECR_TARGET_EXHAUSTED);
        EXPECT_EQ(tight.output, "A");
        // The source stays in front of the whole character, both units of a pair included, so a
        // caller could go on from there with a new target.
        EXPECT_EQ(tight.consumed, 1u);

        const ToUtf8 exact = toUtf8(source, c.bytes + 1, ECF_STRICT);
        EXPECT_EQ(exact.result, os::ECR_CONVERSION_OK);
        EXPECT_EQ(exact.output.size(), c.bytes + 1);
        EXPECT_EQ(exact.consumed, source.size());
    }
}

TEST(Utf, Utf16SurrogatesStrictAndLenient)
{
    struct Case {
        const char* name;
        std::u16string source;
        os::EConversionResult strictResult;
        size_t strictConsumed;
        std::string strictOutput;
        os::EConversionResult lenientResult;
        std::string lenientOutput;
    };
    // Lenient mode writes a lone surrogate as three bytes, so D800 becomes ED A0 80. A high one at
    // the source end counts as exhausted in both modes, because its low half could still follow.
    // The literals are split before A since a hex escape would otherwise take it as another digit.
    const Case cases[] = {
        {"lone high then A", u"x\xD800" u"A", os::ECR_SOURCE_ILLEGAL, 1, "x",
         os::ECR_CONVERSION_OK, "x\xED\xA0\x80" "A"},
        {"lone low", u"x\xDC00" u"A", os::ECR_SOURCE_ILLEGAL, 1, "x",
         os::ECR_CONVERSION_OK, "x\xED\xB0\x80" "A"},
        {"low before high", u"x\xDE00\xD83D", os::ECR_SOURCE_ILLEGAL, 1, "x",
         os::ECR_SOURCE_EXHAUSTED, "x\xED\xB8\x80"},
        {"high at source end", u"x\xD83D", os::ECR_SOURCE_EXHAUSTED, 1, "x",
         os::ECR_SOURCE_EXHAUSTED, "x"},
        {"two highs", u"\xD83D\xD83D\xDE00", os::ECR_SOURCE_ILLEGAL, 0, "",
         os::ECR_CONVERSION_OK, "\xED\xA0\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToUtf8 strict = toUtf8(c.source, 16, ECF_STRICT);
        EXPECT_EQ(strict.result, c.strictResult);
        EXPECT_EQ(strict.consumed, c.strictConsumed);
        EXPECT_EQ(strict.output, c.strictOutput);

        const ToUtf8 lenient = toUtf8(c.source, 16, ECF_LENIENT);
        EXPECT_EQ(lenient.result, c.lenientResult);
        EXPECT_EQ(lenient.output, c.lenientOutput);
    }
}

TEST(Utf, Utf8TruncatedSequencesAnswerSourceExhausted)
{
    // Every proper prefix of a multi-byte character, after a complete "A".
    const std::string characters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (const std::string& ch : characters) {
        // keep stops one short of the full length, so a four-byte character is tried with 1, 2 and
        // 3 bytes.
        for (size_t keep = 1; keep < ch.size(); ++keep) {
            const std::string source = "A" + ch.substr(0, keep);
            SCOPED_TRACE(testing::Message() << ch.size() << "-byte character cut to " << keep);
            for (os::EConversionFlags flags : {ECF_STRICT, ECF_LENIENT}) {
                const ToUtf16 r = toUtf16(source, 8, flags);
                EXPECT_EQ(r.result, os::ECR_SOURCE_EXHAUSTED);
                EXPECT_EQ(r.output, u"A");
                EXPECT_EQ(r.consumed, 1u);
            }
        }
    }
}

TEST(Utf, Utf8IllegalSequencesAnswerSourceIllegalInEitherMode)
{
    // Lenient mode accepts lone surrogates in UTF-16 only, not in UTF-8. ED A0 80 would decode to
    // D800, and F4 90 80 80 to 0x110000. In ED 2F the second byte is below the upper limit 9F that
    // ED sets but is no continuation byte, so testing that limit alone would let it pass.
    const struct { const char* name; std::string bytes; } cases[] = {
        {"encoded surrogate", "\xED\xA0\x80"},
        {"encoded low surrogate", "\xED\xBF\xBF"},
        {"overlong two-byte", "\xC0\x80"},
        {"overlong two-byte C1", "\xC1\xBF"},
        {"overlong three-byte", "\xE0\x80\x80"},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"first byte F5", "\xF5\x80\x80\x80"},
        {"lone continuation", "\x80"},
        {"bad continuation", "\xC3\x41"},
        {"ASCII after ED", "\xED\x2F\x80"},
        {"ASCII after F4", "\xF4\x3C\x80\x80"},
        {"bad third byte", "\xE2\x82\x41"},
        {"bad fourth byte", "\xF0\x9F\x98\xC0"},
        {"five-byte form", "\xF8\x88\x80\x80\x80"},
        {"six-byte form", "\xFC\x84\x80\x80\x80\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (os::EConversionFlags flags : {ECF_STRICT, ECF_LENIENT}) {
            const ToUtf16 r = toUtf16("A" + c.bytes + "B", 16, flags);
            EXPECT_EQ(r.result, os::ECR_SOURCE_ILLEGAL);
            EXPECT_EQ(r.output, u"A");
            EXPECT_EQ(r.consumed, 1u);
        }
    }
}

TEST(Utf, Utf8ToUtf16TargetExhausted)
{
    // Room for one unit: nothing of U+1F600 is written.
    const ToUtf16 pair = toUtf16("\xF0\x9F\x98\x80", 1, ECF_STRICT);
    EXPECT_EQ(pair.result, os::ECR_TARGET_EXHAUSTED);
    EXPECT_EQ(pair.output, u"");
    EXPECT_EQ(pair.consumed, 0u);

    // A and B fill both units, so the third character finds no room and its three bytes stay
    // unread.
    const ToUtf16 full = toUtf16("AB\xE2\x82\xAC", 2, ECF_STRICT);
    EXPECT_EQ(full.result, os::ECR_TARGET_EXHAUSTED);
    EXPECT_EQ(full.output, u"AB");
    EXPECT_EQ(full.consumed, 2u);

    const ToUtf16 none = toUtf16("A", 0, ECF_STRICT);
    EXPECT_EQ(none.result, os::ECR_TARGET_EXHAUSTED);
    EXPECT_EQ(none.consumed, 0u);
}

TEST(Utf, EmptySourceIsComplete)
{
    // With nothing to read, a target without room is no error, unlike the A with room 0 above.
    EXPECT_EQ(toUtf16("", 0, ECF_STRICT).result, os::ECR_CONVERSION_OK);
    EXPECT_EQ(toUtf8(u"", 0, ECF_STRICT).result, os::ECR_CONVERSION_OK);
}

TEST(Utf, IsLegalUtf8)
{
    // length is the number of bytes the character is claimed to have; below 1 or above 4 it is
    // refused. Several entries sit at a limit of the second byte: after E0 it starts at A0, after
    // ED it ends at 9F, after F0 it starts at 90 and after F4 it ends at 8F.
    const struct { std::string bytes; s32 length; bool legal; } cases[] = {
        {"A", 1, true},
        {"\x7F", 1, true},
        {"\x80", 1, false},
        {"\xC1", 1, false},
        {"\xF5", 1, false},
        {"\xC2\x80", 2, true},
        {"\xC2\xC0", 2, false},
        {"\xC2\x7F", 2, false},
        {"\xE0\x9F\x80", 3, false},
        {"\xE0\xA0\x80", 3, true},
        {"\xED\x9F\xBF", 3, true},
        {"\xED\xA0\x80", 3, false},
        {"\xED\x06\x80", 3, false},
        {"\xF4\x06\x80\x80", 4, false},
        {"\xF4\x80\x80\x80", 4, true},
        {"\xEF\xBF\xBF", 3, true},
        {"\xF0\x8F\x80\x80", 4, false},
        {"\xF0\x90\x80\x80", 4, true},
        {"\xF4\x8F\xBF\xBF", 4, true},
        {"\xF4\x90\x80\x80", 4, false},
        {"\xF0\x90\x80\x7F", 4, false},
        {"\xF8\x88\x80\x80\x80", 5, false},
        {"A", 0, false},
        {"A", -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::isLegalUtf8(c.bytes.data(), c.length), c.legal)
            << testing::PrintToString(c.bytes) << " length " << c.length;
    }
    // A null pointer must be refused even with a valid length.
    EXPECT_FALSE(os::isLegalUtf8(nullptr, 1));
}

} // namespace
