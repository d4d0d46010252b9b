// The attribute kinds: each kind read as the other exchanged types, and the
// text forms they write and read.

#include "AttributesTestSupport.h"
#include "foundation/io/CAttributes.h"
#include "foundation/io/CNumbersAttribute.h"
#include "foundation/io/CStringAttribute.h"
#include "support/FakeVideoDriver.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::io;

using test::Bag;

namespace {

// Turns the engine string into one that the test library can compare and print.
std::string narrow(const core::stringc& s)
{
    return std::string(s.c_str());
}

// The same for wide texts, which are compared by 16-bit units.
std::u16string wide(const core::stringw& s)
{
    return std::u16string(s.c_str());
}

// Every kind as int, float, bool and text, from one attribute appended as
// the row says.
TEST(AttributesTestKinds, EveryKindAsNumberFlagAndText)
{
    // The rows spell these literals "on" and "OFF", so the conversion to a number has to ignore
    // case.
    const char* switchLiterals[] = {"Off", "On", nullptr};
    const u8 bytes[] = {0x0a, 0xff};
    int someObject = 0;
    // One attribute with the number, flag and text it must give. Keeping the four side by side
    // shows where they differ.
    struct Row
    {
        const char* what;
        std::function<void(IAttributes*)> append;
        s32 asInt;
        f32 asFloat;
        bool asBool;
        const char* asText;
    };
    // For kinds with several values the number is the first one, while the flag is true if one of
    // them is not zero: the rectangle 0, 2, 3, 4 gives 0 and true. A string is true for the exact
    // text "true", so "12abc" gives 12 and false. An enumeration without a match gives -1, which
    // counts as true.
    const Row rows[] = {
        {"int", [](IAttributes* a) { a->appendInt("x", -3); }, -3, -3.0f, true, "-3"},
        {"int zero", [](IAttributes* a) { a->appendInt("x", 0); }, 0, 0.0f, false, "0"},
        {"float", [](IAttributes* a) { a->appendFloat("x", 0.5f); }, 0, 0.5f, true, "0.500000"},
        {"float negative", [](IAttributes* a) { a->appendFloat("x", -2.7f); }, -2, -2.7f, true, "-2.700000"},
        {"bool", [](IAttributes* a) { a->appendBool("x", true); }, 1, 1.0f, true, "true"},
        {"bool false", [](IAttributes* a) { a->appendBool("x", false); }, 0, 0.0f, false, "false"},
        {"string", [](IAttributes* a) { a->appendString("x", "12abc"); }, 12, 12.0f, false, "12abc"},
        {"string true", [](IAttributes* a) { a->appendString("x", "true"); }, 0, 0.0f, true, "true"},
        {"wide string", [](IAttributes* a) { a->appendWideString("x", u" 3.25"); }, 3, 0.0f, false, " 3.25"},
        {"enum", [&](IAttributes* a) { a->appendEnum("x", "on", switchLiterals); }, 1, 1.0f, true, "on"},
        {"enum first", [&](IAttributes* a) { a->appendEnum("x", "OFF", switchLiterals); }, 0, 0.0f, false, "OFF"},
        {"enum no match", [&](IAttributes* a) { a->appendEnum("x", "Of", switchLiterals); }, -1, -1.0f, true,
         "Of"},
        {"color", [](IAttributes* a) { a->appendColor("x", video::SColor(0xffffffffu)); }, -1, 4294967295.0f, true,
         "ffffffff"},
        {"color packed", [](IAttributes* a) { a->appendColor("x", video::SColor(0x0012ab00u)); }, 0x0012ab00,
         static_cast<f32>(0x0012ab00), true, "0012ab00"},
        {"colorf", [](IAttributes* a) { a->appendColorf("x", video::SColorf(1, 1, 1, 1)); }, -1, 4294967295.0f,
         true, "1.0, 1.0, 1.0, 1.0"},
        {"vector3d", [](IAttributes* a) { a->appendVector3d("x", core::vector3df(1, 2.5f, -3)); }, 1, 1.0f, true,
         "1.0, 2.5, -3.0"},
        {"position", [](IAttributes* a) { a->appendPosition2d("x", core::position2di(10, -4)); }, 10, 10.0f, true,
         "10, -4"},
        {"rect", [](IAttributes* a) { a->appendRect("x", core::recti(0, 2, 3, 4)); }, 0, 0.0f, true,
         "0, 2, 3, 4"},
        {"matrix", [](IAttributes* a) { a->appendMatrix("x", core::matrix4()); }, 1, 1.0f, true,
         "1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0"},
        {"quaternion", [](IAttributes* a) { a->appendQuaternion("x", core::quaternion(0, 0, 0, 1)); }, 0, 0.0f,
         true, "0.0, 0.0, 0.0, 1.0"},
        {"box3d", [](IAttributes* a) { a->appendBox3d("x", core::aabbox3df(-1.5f, -1, -1, 100, 1, 1)); }, -1,
         -1.5f, true, "-1.5, -1.0, -1.0, 100.0, 1.0, 1.0"},
        {"plane", [](IAttributes* a) { a->appendPlane("x", core::plane3df(core::vector3df(0, 1, 0), -0.0f)); }, 0,
         0.0f, true, "0.0, 1.0, 0.0, -0.0"},
        {"triangle", [](IAttributes* a) { a->appendTriangle("x", core::triangle3df()); }, 0, 0.0f, false,
         "0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0"},
        {"line2d", [](IAttributes* a) { a->appendLine2d("x", core::line2d(0.25f, 0, 1, 1)); }, 0, 0.25f, true,
         "0.25, 0.0, 1.0, 1.0"},
        {"line3d", [](IAttributes* a) { a->appendLine3d("x", core::line3d(7, 0, 0, 1, 1, 1)); }, 7, 7.0f, true,
         "7.0, 0.0, 0.0, 1.0, 1.0, 1.0"},
        {"stringwarray",
         [](IAttributes* a) {
             // The array holds a text that looks like a number, yet the kind still reads as 0,
             // false and an empty text.
             StringArray s;
             s.append(core::stringw(u"5"));
             a->appendStringArray("x", s);
         },
         0, 0.0f, false, ""},
        {"binary", [&](IAttributes* a) { a->appendBinary("x", bytes, 2); }, 0, 0.0f, false, "0aff"},
        {"texture", [](IAttributes* a) { a->appendTexture("x", nullptr); }, 0, 0.0f, false, ""},
        {"user pointer", [&](IAttributes* a) { a->appendUserPointer("x", &someObject); }, 0, 0.0f, true, ""},
        {"counted pointer", [](IAttributes* a) { a->appendRefCountedPointer("x", nullptr); }, 0, 0.0f, false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bag b;
        r.append(b.bag);
        EXPECT_EQ(r.asInt, b->fetchInt("x"));
        // The largest packed colour has no exact float. The expected literal rounds to 4294967296
        // just as the conversion does, and the comparison allows a few rounding steps.
        EXPECT_FLOAT_EQ(r.asFloat, b->fetchFloat("x"));
        EXPECT_EQ(r.asBool, b->fetchBool("x"));
        EXPECT_EQ(std::string(r.asText), narrow(b->fetchString("x")));
        EXPECT_EQ(std::string(r.asText), narrow(b->fetchStringAt(0)));
        // The rows contain plain ASCII texts, so the wide form, turned back into a narrow one,
        // must equal the narrow form exactly.
        core::stringc fromWide;
        fromWide.assignWideText(b->fetchWideString("x").c_str());
        EXPECT_EQ(std::string(r.asText), narrow(fromWide));
    }
}

// The named numeric kinds read as every geometric type: their values
// 1, 2, 3, ... in their order, missing ones 0.
TEST(AttributesTestKinds, NumericKindsAsEveryGeometricType)
{
    // Says how many values a kind holds and whether they are floats. The two kinds of integers
    // need their own colour scale below.
    const struct
    {
        EAttributeKind kind;
        std::function<void(IAttributes*)> append;
        u32 count;
        bool floats;
    } kinds[] = {
        {EAK_COLOR, [](IAttributes* a) { a->appendColor("x", 0u); }, 4, true},
        {EAK_COLORF, [](IAttributes* a) { a->appendColorf("x", video::SColorf()); }, 4, true},
        {EAK_VECTOR3D, [](IAttributes* a) { a->appendVector3d("x", core::vector3df()); }, 3, true},
        {EAK_POSITION2D, [](IAttributes* a) { a->appendPosition2d("x", core::position2di()); }, 2, false},
        {EAK_RECT, [](IAttributes* a) { a->appendRect("x", core::recti()); }, 4, false},
        {EAK_MATRIX, [](IAttributes* a) { a->appendMatrix("x", core::matrix4()); }, 16, true},
        {EAK_QUATERNION, [](IAttributes* a) { a->appendQuaternion("x", core::quaternion()); }, 4, true},
        {EAK_BOX3D, [](IAttributes* a) { a->appendBox3d("x", core::aabbox3df()); }, 6, true},
        {EAK_PLANE, [](IAttributes* a) { a->appendPlane("x", core::plane3df()); }, 4, true},
        {EAK_TRIANGLE3D, [](IAttributes* a) { a->appendTriangle("x", core::triangle3df()); }, 9, true},
        {EAK_LINE2D, [](IAttributes* a) { a->appendLine2d("x", core::line2d()); }, 4, true},
        {EAK_LINE3D, [](IAttributes* a) { a->appendLine3d("x", core::line3d()); }, 6, true},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(static_cast<int>(k.kind));
        Bag b;
        k.append(b.bag);
        ASSERT_EQ(k.kind, b->kindIdOf("x"));
        // The packed colour kind reads its text as hexadecimal digits, so the two colour kinds get
        // their values 1 to 4 through a colour. The others read a text of 17 numbers, one more
        // than the largest kind holds, which shows that surplus numbers are ignored.
        if (k.kind == EAK_COLOR || k.kind == EAK_COLORF)
            b->storeColorf("x", video::SColorf(1, 2, 3, 4));
        else
            b->storeString("x", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17");
        // The value expected at a position is its number counted from 1, or 0 past the kind's last
        // value. For a 3D vector, v(2) is 3 and v(3) is 0.
        const auto v = [&](u32 i) { return i < k.count ? static_cast<f32>(i + 1) : 0.0f; };
        const auto n = [&](u32 i) { return static_cast<s32>(v(i)); };

        EXPECT_EQ(core::vector3df(v(0), v(1), v(2)), b->fetchVector3d("x"));
        EXPECT_EQ(core::position2di(n(0), n(1)), b->fetchPosition2d("x"));
        // A rectangle is the exception to filling with 0: missing lower-right values repeat the
        // upper-left ones. A position gives 1, 2, 1, 2 and a 3D vector gives 1, 2, 3, 2.
        EXPECT_EQ(core::recti(n(0), n(1), k.count > 2 ? n(2) : n(0), k.count > 3 ? n(3) : n(1)),
                  b->fetchRect("x"));
        // A matrix is turned into a quaternion as a rotation and not value by value, so it is
        // tested separately below.
        if (k.kind != EAK_MATRIX) {
            const core::quaternion q = b->fetchQuaternion("x");
            EXPECT_EQ((std::vector<f32>{v(0), v(1), v(2), v(3)}), (std::vector<f32>{q.X, q.Y, q.Z, q.W}));
        }
        // A vector becomes a translation matrix and a quaternion a rotation matrix. Both have
        // their own test below.
        if (k.kind != EAK_VECTOR3D && k.kind != EAK_QUATERNION) {
            // Starts as the identity, so positions the kind does not fill keep the identity's
            // values and not 0.
            core::matrix4 expected;
            for (u32 i = 0; i < k.count && i < 16; ++i)
                expected[i] = v(i);
            const core::matrix4 m = b->fetchMatrix("x");
            EXPECT_EQ(expected, m);
            // The flag must be off once elements have been written, or code that relies on it
            // would treat the matrix as an identity.
            EXPECT_FALSE(m.knownIdentity);
        }
        EXPECT_EQ(core::triangle3df(core::vector3df(v(0), v(1), v(2)), core::vector3df(v(3), v(4), v(5)),
                                    core::vector3df(v(6), v(7), v(8))),
                  b->fetchTriangle("x"));
        EXPECT_EQ(core::line2d(v(0), v(1), v(2), v(3)), b->fetchLine2d("x"));
        EXPECT_EQ(core::line3d(v(0), v(1), v(2), v(3), v(4), v(5)), b->fetchLine3d("x"));
        const core::aabbox3df box = b->fetchBox3d("x");
        EXPECT_EQ(core::vector3df(v(0), v(1), v(2)), box.Minimum);
        EXPECT_EQ(core::vector3df(v(3), v(4), v(5)), box.Maximum);
        // A triangle's plane is computed from its three corners and not read from its first four
        // values.
        if (k.kind != EAK_TRIANGLE3D) {
            const core::plane3df p = b->fetchPlane("x");
            EXPECT_EQ(core::vector3df(v(0), v(1), v(2)), p.Normal);
            EXPECT_EQ(v(3), p.D);
        }
        const video::SColorf c = b->fetchColorf("x");
        // Integer kinds hold channels from 0 to 255, which are divided down to the float range:
        // the 1 in a rectangle becomes 1/255. Float kinds are passed on unscaled.
        const f32 scale = k.floats ? 1.0f : 255.0f;
        EXPECT_EQ((std::vector<f32>{v(0) / scale, v(1) / scale, v(2) / scale, v(3) / scale}),
                  (std::vector<f32>{c.r, c.g, c.b, c.a}));
    }
}

TEST(AttributesTestKinds, IntTextAndTruncation)
{
    Bag b;
    b->appendInt("i", 0);
    // Leading spaces and a sign are accepted, and reading stops at the first other character. A
    // number too large for 32 bits gives the nearest limit. The smallest value is written as a
    // subtraction because 2147483648 does not fit an int.
    const struct
    {
        const char* text;
        s32 value;
    } texts[] = {{"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"+8", 8}, {"", 0},
                 {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
    for (const auto& t : texts) {
        b->storeString("i", t.text);
        EXPECT_EQ(t.value, b->fetchInt("i")) << t.text;
    }
    b->storeFloat("i", -2.7f);
    // Conversion cuts toward zero, so -2.7 gives -2 and not -3.
    EXPECT_EQ(-2, b->fetchInt("i"));
    // Out of range floats saturate instead of being undefined.
    b->storeFloat("i", 1e20f);
    EXPECT_EQ(2147483647, b->fetchInt("i"));
    b->storeFloat("i", std::numeric_limits<f32>::quiet_NaN());
    // Not-a-number has no nearest integer, so 0 is the fixed answer.
    EXPECT_EQ(0, b->fetchInt("i"));
}

TEST(AttributesTestKinds, BoolTextIsExact)
{
    Bag b;
    b->appendBool("b", false);
    // The match is case-sensitive, unlike that of enumerations. "TRUE" must leave the value false.
    b->storeString("b", "TRUE");
    EXPECT_FALSE(b->fetchBool("b"));
    b->storeString("b", "true");
    EXPECT_TRUE(b->fetchBool("b"));
    EXPECT_EQ(u"true", wide(b->fetchWideString("b")));
    b->storeFloat("b", 0.0f);
    EXPECT_EQ(u"false", wide(b->fetchWideString("b")));
    b->storeFloat("b", std::numeric_limits<f32>::quiet_NaN());
    // Not-a-number counts as true because it is not equal to 0. The conversion to an integer above
    // gives 0 for it.
    EXPECT_TRUE(b->fetchBool("b"));
}

TEST(AttributesTestKinds, StringStorageWidths)
{
    Bag b;
    // The call that appends a string chooses narrow or wide storage. Later stores convert to that
    // storage and do not change it.
    b->appendString("n", "");
    b->storeWideStringAt(0, u"\u00e9");
    EXPECT_EQ("\xc3\xa9", narrow(b->fetchString("n")));  // stored as UTF-8
    EXPECT_EQ(u"\u00e9", wide(b->fetchWideString("n")));

    b->appendWideString("w", u"");
    // The byte 0xe9 is -23 as a signed 8-bit value, and -23 widened to 16 bits is 0xffe9.
    b->storeStringAt(1, "\xe9");
    EXPECT_EQ(std::u16string(1, u'\xffe9'), wide(b->fetchWideString("w")));  // sign-extended, not decoded

    // Numbers are stored as text in the storage's width.
    b->storeFloat("w", 0.5f);
    EXPECT_EQ(u"0.500000", wide(b->fetchWideString("w")));
    b->storeInt("n", -12);
    EXPECT_EQ("-12", narrow(b->fetchString("n")));
    EXPECT_FLOAT_EQ(-12.0f, b->fetchFloat("n"));
}

TEST(AttributesTestKinds, BinaryHexadecimalForm)
{
    Bag b;
    const u8 bytes[] = {0x0a, 0xff};
    b->appendBinary("b", bytes, 2);
    EXPECT_EQ("0aff", narrow(b->fetchString("b")));
    EXPECT_EQ(EAK_BINARY, b->kindIdOf("b"));

    // Two digits make a byte, and a last single digit becomes the upper half of one: "abc" gives
    // 0xab and 0xc0. Capital letters are not read as digits.
    const struct
    {
        const char* text;
        std::vector<u8> decoded;
    } cases[] = {{"0aff", {0x0a, 0xff, 0, 0}},
                 {"0AFF", {0, 0, 0, 0}},  // upper-case digits count as 0
                 {"abc", {0xab, 0xc0, 0, 0}},
                 {"0102030405", {1, 2, 3, 4}},  // stops at the buffer's size
                 {"", {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        b->storeStringAt(0, c.text);
        // Filled with 0x55, so the zeros expected after a short text must have been written by the
        // call. That differs from absent binary data, which leaves the buffer alone.
        std::vector<u8> out(4, 0x55);
        b->fetchBinary("b", out.data(), 4);
        EXPECT_EQ(c.decoded, out) << c.text;
    }
    // A length of 0 empties the value even though the pointer is valid.
    b->storeBinary("b", bytes, 0);
    EXPECT_EQ("", narrow(b->fetchString("b")));
    // A string attribute has the binary form too.
    b->appendString("s", "7f");
    u8 one = 0;
    b->fetchBinary("s", &one, 1);
    EXPECT_EQ(0x7f, one);
}

TEST(AttributesTestKinds, EnumerationConversions)
{
    const char* first[] = {"Off", "On", nullptr};
    const char* second[] = {"Low", "Mid", "High", nullptr};
    Bag b;
    b->appendEnum("e", "", first);
    // The text is matched without regard to case, so "on" finds "On" at index 1.
    b->storeString("e", "on");
    EXPECT_EQ(1, b->fetchInt("e"));
    // Index 5 is past both literals. It is not refused but leaves an empty text.
    b->storeInt("e", 5);
    EXPECT_STREQ("", b->fetchEnum("e"));
    // The float is cut to an index, so 1.9 selects 1 and is not rounded to 2.
    b->storeFloat("e", 1.9f);
    EXPECT_STREQ("On", b->fetchEnum("e"));
    // Storing with a list replaces the literals as well as the value: "high" is at index 2 of the
    // new list and missing from the old one.
    b->storeEnum("e", "high", second);
    EXPECT_EQ(2, b->fetchInt("e"));
    // A null list keeps the literals.
    b->storeEnum("e", "mid", nullptr);
    // "mid" can be found at 1 only if the second list is still in place.
    EXPECT_EQ(1, b->fetchInt("e"));
    b->storeWideString("e", u"\u00e9");
    // A wide text passes through narrow storage here: 0x00e9 is kept as the byte 0xe9 and comes
    // back sign-extended as 0xffe9.
    EXPECT_EQ(std::u16string(1, u'\xffe9'), wide(b->fetchWideString("e")));
}

TEST(AttributesTestKinds, UserPointerReadsTheWholeWidth)
{
    Bag b;
    int object = 0;
    b->appendUserPointer("p", &object);
    // A pointer has no text of its own, so saving it as text loses it.
    EXPECT_TRUE(b->fetchWideString("p").empty());

    // On 64-bit platforms the value has bits in its upper half, so reading through 32 bits would
    // lose them. The 32-bit value has its top bit set, which a signed conversion would clamp.
    const uintptr_t wanted = sizeof(void*) == 8 ? static_cast<uintptr_t>(0x1234567890abcdefULL) : 0x90abcdefu;
    b->storeString("p", sizeof(void*) == 8 ? "0x1234567890abcdef" : "0x90abcdef");
    EXPECT_EQ(wanted, reinterpret_cast<uintptr_t>(b->fetchUserPointer("p")));
    // Still no text of its own.
    EXPECT_TRUE(b->fetchString("p").empty());

    // A pointer text needs the 0x prefix, at least one digit, no other characters and a value that
    // fits. Anything else must leave the old pointer in place.
    for (const char* unreadable : {"1234", "0x", "0xg1", "", "0x1ffffffffffffffff"}) {
        // Restored for each text, so one wrongly accepted text cannot affect the check of the
        // next.
        b->storeUserPointer("p", &object);
        b->storeString("p", unreadable);
        EXPECT_EQ(&object, b->fetchUserPointer("p")) << unreadable;
    }
    // A readable zero does set the pointer to null, unlike an unreadable text.
    b->storeString("p", "0x0");
    EXPECT_EQ(nullptr, b->fetchUserPointer("p"));
}

TEST(AttributesTestKinds, ListTextForms)
{
    // A number begins with a digit or a sign directly before it, and other characters between
    // numbers are skipped. Numbers beyond the third are ignored and missing ones become 0, so "1
    // 2" gives 1, 2, 0. Exponents are read, so -4e1 is -40.
    const struct
    {
        const char* text;
        core::vector3df vector;
    } vectors[] = {
        {"1 2", {1, 2, 0}},
        {"(4;5;6)", {4, 5, 6}},
        {".5", {5, 0, 0}},  // the point before the digit is skipped
        {"+3, -4e1, 7 8", {3, -40, 7}},
        {"no numbers", {0, 0, 0}},
        {"-", {0, 0, 0}},
        {"1.0, 2.5, -3.0", {1, 2.5f, -3}},
    };
    Bag b;
    // Starts with nines, so a value missing from the text has to be overwritten with 0 and cannot
    // simply be left.
    b->appendVector3d("v", core::vector3df(9, 9, 9));
    for (const auto& c : vectors) {
        b->storeString("v", c.text);
        EXPECT_EQ(c.vector, b->fetchVector3d("v")) << c.text;
    }
    b->appendPosition2d("p", core::position2di());
    b->storeString("p", "1.9");
    // An integer kind cuts the fraction off, so "1.9" gives 1 and not the two numbers 1 and 9.
    EXPECT_EQ(core::position2di(1, 0), b->fetchPosition2d("p"));

    // Float texts lose only the zeros nobody needs; huge and odd values
    // still give a complete text.
    const struct
    {
        f32 value;
        const char* text;
    } floats[] = {{1, "1.0"}, {0.5f, "0.5"}, {-2.25f, "-2.25"}, {100, "100.0"}, {0, "0.0"},
                  {0.1234567f, "0.123457"}, {1e30f, "1000000015047466219876688855040.0"},
                  {-std::numeric_limits<f32>::max(), "-340282346638528859811704183484516925440.0"}};
    b->appendVector3d("f", core::vector3df());
    for (const auto& f : floats) {
        // The value goes first, so the two zeros after it show that a long number does not cut off
        // the rest of the text.
        b->storeVector3d("f", core::vector3df(f.value, 0, 0));
        const std::string text = narrow(b->fetchString("f"));
        EXPECT_EQ(std::string(f.text) + ", 0.0, 0.0", text);
    }
    // Values that are not finite keep the later values in their places.
    const f32 inf = std::numeric_limits<f32>::infinity();
    b->storeVector3d("f", core::vector3df(inf, -inf, 3));
    // 1e39 is above the largest float, so it reads back as infinity. It also begins with a digit;
    // a word such as "inf" would be skipped by the list reader and move 3 into an earlier place.
    EXPECT_EQ("1e39, -1e39, 3.0", narrow(b->fetchString("f")));
    // The temporary string lives until the end of this statement, so its pointer stays valid
    // during the store.
    b->storeString("f", b->fetchString("f").c_str());
    EXPECT_EQ(core::vector3df(inf, -inf, 3), b->fetchVector3d("f"));
    b->storeVector3d("f", core::vector3df(0, std::numeric_limits<f32>::quiet_NaN(), 5));
    // Not-a-number is written as 0.0, which keeps the 5 in third place but loses the original
    // value.
    EXPECT_EQ("0.0, 0.0, 5.0", narrow(b->fetchString("f")));
    // The widest text reads back to the same value.
    b->storeString("f", "-340282346638528859811704183484516925440.0, 1, 2");
    EXPECT_EQ(-std::numeric_limits<f32>::max(), b->fetchVector3d("f").X);
}

TEST(AttributesTestKinds, ComponentStorageFillsInOrder)
{
    Bag b;
    // Starts with nines, so the fourth value, which a vector does not have, must be set to 0 by
    // the store.
    b->appendRect("r", core::recti(9, 9, 9, 9));
    b->storeVector3d("r", core::vector3df(1.9f, -2.9f, 3));
    EXPECT_EQ(core::recti(1, -2, 3, 0), b->fetchRect("r"));

    core::matrix4 m;
    for (u32 i = 0; i < 16; ++i)
        m[i] = static_cast<f32>(i);
    b->appendVector3d("v", core::vector3df());
    // All 16 values are offered and the vector takes the first three: 0, 1 and 2.
    b->storeMatrix("v", m);
    EXPECT_EQ(core::vector3df(0, 1, 2), b->fetchVector3d("v"));

    const core::aabbox3df box(1, 2, 3, 4, 5, 6);
    b->storeBox3d("v", box);
    // A box is stored with its minimum corner first, so that corner is what a vector keeps.
    EXPECT_EQ(core::vector3df(1, 2, 3), b->fetchVector3d("v"));
    b->appendBox3d("b", core::aabbox3df());
    b->storeBox3d("b", box);
    EXPECT_EQ(core::vector3df(4, 5, 6), b->fetchBox3d("b").Maximum);

    // Every value takes a single number.
    b->storeInt("b", 3);
    EXPECT_EQ(core::vector3df(3, 3, 3), b->fetchBox3d("b").Maximum);
    b->storeFloat("r", 2.5f);
    // The single number is converted for the integer kind first: 2.5 becomes 2 in all four places.
    EXPECT_EQ(core::recti(2, 2, 2, 2), b->fetchRect("r"));
}

TEST(AttributesTestKinds, SpecialConversionsOfNumericKinds)
{
    Bag b;
    b->appendPosition2d("p", core::position2di(10, 20));
    // A position becomes a rectangle without extent, with both corners at that point.
    EXPECT_EQ(core::recti(10, 20, 10, 20), b->fetchRect("p"));

    b->appendVector3d("v", core::vector3df(1, 2, 3));
    const core::matrix4 translation = b->fetchMatrix("v");
    core::matrix4 expected;
    // The translation is held in elements 12 to 14, and the rest stays as in the identity.
    expected[12] = 1;
    expected[13] = 2;
    expected[14] = 3;
    EXPECT_EQ(expected, translation);
    EXPECT_FALSE(translation.knownIdentity);

    b->appendMatrix("m", core::matrix4());
    const core::quaternion identity = b->fetchQuaternion("m");
    EXPECT_EQ(core::quaternion(0, 0, 0, 1), identity);

    // A quarter turn about Z, to a matrix and back.
    const f32 h = std::sqrt(0.5f);
    b->appendQuaternion("q", core::quaternion(0, 0, h, h));
    const core::matrix4 rotation = b->fetchMatrix("q");
    EXPECT_FALSE(rotation.knownIdentity);
    EXPECT_NEAR(0.0f, rotation[0], 1e-6f);
    // The signs of elements 1 and 4 fix the direction of the turn. Swapped, the matrix would
    // describe the opposite turn.
    EXPECT_NEAR(-1.0f, rotation[1], 1e-6f);
    EXPECT_NEAR(1.0f, rotation[4], 1e-6f);
    EXPECT_NEAR(1.0f, rotation[10], 1e-6f);
    b->storeMatrix("m", rotation);
    EXPECT_TRUE(core::quaternion(0, 0, h, h).equals(b->fetchQuaternion("m"), 1e-6f));

    // Half turns use the three other branches of the matrix-to-quaternion rule.
    for (const core::quaternion& q : {core::quaternion(1, 0, 0, 0), core::quaternion(0, 1, 0, 0),
                                      core::quaternion(0, 0, 1, 0)}) {
        // W is 0 for a half turn, so it cannot be used as a divisor. The conversion has to start
        // from the largest of X, Y and Z, and the three quaternions make each of them the largest
        // once.
        b->storeMatrix("m", rotationMatrixOf(q));
        const core::quaternion back = b->fetchQuaternion("m");
        // A quaternion and its negative describe the same rotation, so either sign is accepted.
        EXPECT_TRUE(q.equals(back, 1e-6f) || (q * -1.0f).equals(back, 1e-6f));
    }

    b->appendTriangle("t", core::triangle3df(core::vector3df(0, 0, 2), core::vector3df(1, 0, 2),
                                             core::vector3df(0, 1, 2)));
    // The corners lie in the plane Z = 2, and their order makes the normal point along positive Z.
    // D follows from normal · point + D = 0, which is 2 + D = 0.
    const core::plane3df plane = b->fetchPlane("t");
    EXPECT_EQ(core::vector3df(0, 0, 1), plane.Normal);
    EXPECT_FLOAT_EQ(-2.0f, plane.D);
}

TEST(AttributesTestKinds, ColourConversions)
{
    Bag b;
    b->appendColorf("f", video::SColorf());
    // The constructor takes alpha first, but the float colour lists it last: 128 / 255 = 0.5019608
    // becomes the fourth value.
    b->storeColor("f", video::SColor(128, 255, 0, 0));
    const video::SColorf f = b->fetchColorf("f");
    EXPECT_EQ((std::vector<f32>{1, 0, 0, 0.5019608f}), (std::vector<f32>{f.r, f.g, f.b, f.a}));
    EXPECT_EQ(0x80ff0000u, b->fetchColor("f").color);

    b->storeString("f", "0.5, 0.5");
    const video::SColorf half = b->fetchColorf("f");
    // Missing channels become 0, and that includes alpha: the colour is fully transparent, not
    // opaque.
    EXPECT_EQ((std::vector<f32>{0.5f, 0.5f, 0, 0}), (std::vector<f32>{half.r, half.g, half.b, half.a}));

    b->storeColorf("f", video::SColorf(1.5f, 0, 0, 1));
    // Channels above 1 wrap and are not limited: 1.5 * 255 = 382.5 is cut to 382, and 382 - 256 =
    // 126.
    EXPECT_EQ(126u, b->fetchColor("f").red());

    b->appendColor("c", video::SColor(0u));
    // Plain numbers set the whole packed value and not one channel, so true gives 0x00000001.
    b->storeBool("c", true);
    EXPECT_EQ(1u, b->fetchColor("c").color);
    b->storeInt("c", static_cast<s32>(0x11223344u));
    EXPECT_EQ(0x11223344u, b->fetchColor("c").color);
    b->storeFloat("c", 255.9f);
    // The fraction is cut off: 255.9 gives 255, which is 0xff, the lowest channel.
    EXPECT_EQ(0xffu, b->fetchColor("c").color);

    // The colour text is eight hexadecimal digits as C's "%08x" scans them.
    const struct
    {
        const char* text;
        u32 packed;
    } texts[] = {{"ff00ff00", 0xff00ff00u}, {"  0x12", 0x12u},     {"123456789", 0x12345678u},
                 {"A0b", 0xa0bu},           {"zz", 0u},            {"", 0u}};
    for (const auto& t : texts) {
        // Set to another colour first, so that an unreadable text has to store 0 and cannot pass
        // by leaving the old value.
        b->storeColor("c", video::SColor(0xdeadbeefu));
        b->storeString("c", t.text);
        EXPECT_EQ(t.packed, b->fetchColor("c").color) << t.text;
    }

    // Any 8-bit channel survives the trip through floats, either way in.
    Bag exact;
    exact->appendColorf("assigned", video::SColorf());
    for (u32 level = 0; level < 256; ++level) {
        // All four channels run through the 256 values, each in a different order, so a mix-up of
        // channels would show as well as a rounding error.
        const video::SColor c(level, 255 - level, level, level ^ 0x5a);
        exact->storeColor("assigned", c);
        exact->appendColor("made", c);
        EXPECT_EQ(c.color, exact->fetchColor("assigned").color) << level;
        EXPECT_EQ(c.color, exact->fetchColorAt(1).color) << level;
        // Removes the attribute, so the next round appends at index 1 again and the fetch by index
        // above reads the new one.
        exact->storeString("made", nullptr);
    }
}

TEST(AttributesTestKinds, IntegerStorageScalesColours)
{
    Bag b;
    b->appendRect("r", core::recti());
    b->storeColorf("r", video::SColorf(1, 0.5f, 0.2f, 1));
    // The channels are multiplied by 255 and cut: 0.5 gives 127.5 and so 127, and 0.2 gives 51.
    EXPECT_EQ(core::recti(255, 127, 51, 255), b->fetchRect("r"));
    b->storeColor("r", video::SColor(4, 1, 2, 3));
    // Alpha is the first constructor argument but the last value stored, so 4 ends up in fourth
    // place. Reading the rectangle as a colour must reverse this.
    EXPECT_EQ(core::recti(1, 2, 3, 4), b->fetchRect("r"));
    EXPECT_EQ(video::SColor(4, 1, 2, 3).color, b->fetchColor("r").color);
}

// Kinds that hold no numbers answer the interface's own defaults for the
// geometric types (not the bag's results for an absent attribute), and
// ignore those types when they are assigned.
TEST(AttributesTestKinds, KindsWithoutNumbersGiveTheBaseDefaults)
{
    const char* literals[] = {"a", nullptr};
    const u8 bytes[] = {1};
    int object = 0;
    const std::vector<std::function<void(IAttributes*)>> appends = {
        [](IAttributes* a) { a->appendInt("x", 5); },
        [](IAttributes* a) { a->appendFloat("x", 5); },
        [](IAttributes* a) { a->appendBool("x", true); },
        [](IAttributes* a) { a->appendString("x", "5"); },
        [](IAttributes* a) { a->appendWideString("x", u"5"); },
        [&](IAttributes* a) { a->appendEnum("x", "a", literals); },
        [](IAttributes* a) { a->appendStringArray("x", StringArray()); },
        [&](IAttributes* a) { a->appendBinary("x", bytes, 1); },
        [](IAttributes* a) { a->appendTexture("x", nullptr); },
        [&](IAttributes* a) { a->appendUserPointer("x", &object); },
        [](IAttributes* a) { a->appendRefCountedPointer("x", nullptr); },
    };
    for (size_t k = 0; k < appends.size(); ++k) {
        SCOPED_TRACE(k);
        Bag b;
        appends[k](b.bag);
        // The text serves as a record of the value. It is compared again after all the geometric
        // stores to show that they were ignored.
        const std::string text = narrow(b->fetchString("x"));
        b->storeVector3d("x", core::vector3df(7, 7, 7));
        b->storePosition2d("x", core::position2di(7, 7));
        b->storeRect("x", core::recti(7, 7, 7, 7));
        b->storeQuaternion("x", core::quaternion(7, 7, 7, 7));
        b->storeMatrix("x", core::matrix4());
        b->storeBox3d("x", core::aabbox3df(7, 7, 7, 7, 7, 7));
        b->storePlane("x", core::plane3df());
        b->storeTriangle("x", core::triangle3df());
        b->storeLine2d("x", core::line2d());
        b->storeLine3d("x", core::line3d());
        b->storeColor("x", video::SColor(7u));
        b->storeColorf("x", video::SColorf(7, 7, 7, 7));
        // An ignored store must not append a second attribute of the requested kind under the same
        // name.
        ASSERT_EQ(1u, b->count());
        EXPECT_EQ(text, narrow(b->fetchString("x")));

        // Opaque white, where an absent attribute gives 0. The two defaults have to stay
        // different.
        EXPECT_EQ(0xffffffffu, b->fetchColor("x").color);
        const video::SColorf cf = b->fetchColorf("x");
        EXPECT_EQ((std::vector<f32>{1, 1, 1, 1}), (std::vector<f32>{cf.r, cf.g, cf.b, cf.a}));
        EXPECT_EQ(core::vector3df(0, 0, 0), b->fetchVector3d("x"));
        EXPECT_EQ(core::position2di(0, 0), b->fetchPosition2d("x"));
        EXPECT_EQ(core::recti(0, 0, 0, 0), b->fetchRect("x"));
        // Here the default is the true identity, not the 0, 1, 0, 0 of an absent attribute.
        EXPECT_EQ(core::quaternion(0, 0, 0, 1), b->fetchQuaternion("x"));
        EXPECT_TRUE(b->fetchMatrix("x").knownIdentity);
        EXPECT_EQ(core::vector3df(-1, -1, -1), b->fetchBox3d("x").Minimum);
        EXPECT_EQ(core::vector3df(1, 1, 1), b->fetchBox3d("x").Maximum);
        EXPECT_EQ(core::vector3df(0, 1, 0), b->fetchPlane("x").Normal);
        // Minus zero again; the sign bit is the one way to see it, because it compares equal to 0.
        EXPECT_TRUE(std::signbit(b->fetchPlane("x").D));
        EXPECT_EQ(core::triangle3df(), b->fetchTriangle("x"));
        // The default line runs from 0, 0 to 1, 1 and so has a length, unlike the all-zero line of
        // an absent attribute.
        EXPECT_EQ(core::line2d(0, 0, 1, 1), b->fetchLine2d("x"));
        EXPECT_EQ(core::line3d(0, 0, 0, 1, 1, 1), b->fetchLine3d("x"));
    }
}

// What the numeric kinds do not hold: no texts, pointers or lists.
TEST(AttributesTestKinds, NumericKindsHoldOnlyNumbers)
{
    Bag b;
    b->appendVector3d("v", core::vector3df(1, 2, 3));
    EXPECT_EQ(nullptr, b->fetchEnum("v"));
    EXPECT_EQ(nullptr, b->fetchTexture("v"));
    EXPECT_EQ(nullptr, b->fetchUserPointer("v"));
    EXPECT_EQ(0u, b->fetchStringArray("v").size());
    // Numeric kinds have no binary form, so the caller's buffer must keep its content.
    u8 untouched[2] = {9, 9};
    b->fetchBinary("v", untouched, 2);
    EXPECT_EQ(9, untouched[0]);
    int object = 0;
    b->storeUserPointer("v", &object);
    b->storeBinary("v", untouched, 2);
    // The pointer and the binary data are ignored, so the three numbers are still there.
    EXPECT_EQ(core::vector3df(1, 2, 3), b->fetchVector3d("v"));
}

// Float texts keep a decimal point whatever the process locale says.
TEST(AttributesTestKinds, FloatTextIgnoresTheLocale)
{
    // Locale names and installed locales differ between systems, so several spellings are tried
    // and the first one accepted is used.
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : commaLocales)
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    Bag b;
    b->appendFloat("f", 0.5f);
    b->appendVector3d("v", core::vector3df(1.5f, 0, 0));
    b->appendString("s", "");
    b->storeFloat("s", 2.25f);
    // The texts are read into local strings while the comma locale is active, since that is when
    // they have to be formed.
    const std::string f = narrow(b->fetchString("f"));
    const std::string v = narrow(b->fetchString("v"));
    const std::string s = narrow(b->fetchString("s"));
    b->storeString("f", "3.75");
    // Reading is covered as well as writing: a parser that expected a comma would stop at the
    // point and give 3.
    const f32 parsed = b->fetchFloat("f");
    // The locale belongs to the whole process, so it is set back before the expectations and
    // cannot affect later tests.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ("0.500000", f);
    EXPECT_EQ("1.5, 0.0, 0.0", v);
    EXPECT_EQ("2.250000", s);
    EXPECT_FLOAT_EQ(3.75f, parsed);
}

} // namespace
