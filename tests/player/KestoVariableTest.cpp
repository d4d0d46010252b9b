// Variables: their three kinds, the conversions between them, the text a
// number prints as, and the ends of the int range.

#include "player/CKestoVariable.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cmath>
#include <string>

namespace {

// Checks what a variable holding a text, an integer or a float gives when it is read as each of
// the three kinds. A table row pairs a tagged Value with the expected text, int and float; set()
// stores it through the matching setter and check() reads a fresh variable three ways. The
// remaining tests cover a new variable, copying and a locale with a decimal comma. That locale
// belongs to the whole process, so it has to be put back before the test ends.
struct Value
{
    // Tells set() which one of the three fields below to read; the other two are filler.
    enum Kind { TEXT, INT, FLOAT } kind;
    const char* text;
    ulx::s32 integer;
    ulx::f32 number;
};

Value text(const char* t) { return {Value::TEXT, t, 0, 0}; }
Value integer(ulx::s32 i) { return {Value::INT, nullptr, i, 0}; }
Value number(ulx::f32 f) { return {Value::FLOAT, nullptr, 0, f}; }

void set(CKestoVariable& variable, const Value& value)
{
    switch (value.kind) {
    case Value::TEXT:
        variable.setString(value.text);
        break;
    case Value::INT:
        variable.setInt(value.integer);
        break;
    case Value::FLOAT:
        variable.setFloat(value.number);
        break;
    }
}

struct Case
{
    const char* name;
    Value value;
    const char* asText;
    ulx::s32 asInt;
    ulx::f32 asFloat;
};

void check(const Case& c)
{
    // The helper runs for many rows from the same lines, so the row's name is attached to a
    // failure.
    SCOPED_TRACE(c.name);
    // A new variable for the row keeps the kind and text of the row before out of the result.
    CKestoVariable variable;
    set(variable, c.value);
    // The numbers are read before the text, while no text has yet been produced from the stored
    // value.
    EXPECT_EQ(variable.valueAsInt(), c.asInt);
    // NaN is unequal to itself, so a plain comparison would fail even on the right result.
    if (std::isnan(c.asFloat))
        EXPECT_TRUE(std::isnan(variable.valueAsFloat()));
    else
        EXPECT_EQ(variable.valueAsFloat(), c.asFloat);
    EXPECT_STREQ(variable.valueAsText(), c.asText);
}

TEST(KestoVariable, ConvertsBetweenItsKinds)
{
    // Ints are cut toward zero: 2.5 gives 2 and -2.75 gives -2. A text can differ by target: " 7"
    // and "+7" give the int 7 but the float 0, and "1.5e2" gives the int 1 but the float 150.
    const Case cases[] = {
        {"integral float", number(3.0f), "3", 3, 3.0f},
        {"float with a fraction", number(2.5f), "2.500000", 2, 2.5f},
        {"negative integral float", number(-2.0f), "-2", -2, -2.0f},
        // 2.9999999 is 3.0f in single precision; the float just below
        // makes the point: a fraction near 1 is no fraction near 0.
        {"2.9999999", number(2.9999999f), "3", 3, 3.0f},
        {"just below 3", number(std::nextafterf(3.0f, 0.0f)), "3.000000", 2, std::nextafterf(3.0f, 0.0f)},
        {"a fraction within 1e-6", number(5.0000005f), "5", 5, 5.0000005f},
        {"a tiny negative value", number(-1e-7f), "0", 0, -1e-7f},
        {"negative fraction", number(-2.75f), "-2.750000", -2, -2.75f},
        {"integer", integer(42), "42", 42, 42.0f},
        {"negative integer", integer(-17), "-17", -17, -17.0f},
        {"number then letters", text("12abc"), "12abc", 12, 12.0f},
        {"leading blank", text(" 7"), " 7", 7, 0.0f},
        {"leading tab and line feed", text("\t\n7"), "\t\n7", 7, 0.0f},
        {"leading plus", text("+7"), "+7", 7, 0.0f},
        {"negative text", text("-8.5"), "-8.5", -8, -8.5f},
        {"exponent", text("1.5e2"), "1.5e2", 1, 150.0f},
        {"no number", text("abc"), "abc", 0, 0.0f},
        {"empty text", text(""), "", 0, 0.0f},
        {"null text", text(nullptr), "", 0, 0.0f},
        {"any bytes", text("\xff\x80" "5"), "\xff\x80" "5", 0, 0.0f},
    };
    for (const Case& c : cases)
        check(c);
}

// A float beyond the int range and a text of too many digits reach the
// nearest end; the whole part of a large integral float prints in full.
TEST(KestoVariable, SaturatesAtTheEndsOfTheIntRange)
{
    // 2147483648 is one more than INT_MAX, so the int stops at the end while the float stays
    // exact. The next lower float is 2147483520 and converts unclamped. INT_MAX itself has no
    // exact float and rounds up to 2147483648. NaN has no nearest end and reads as 0.
    const Case cases[] = {
        {"1e20", number(1e20f), "100000002004087734272", INT_MAX, 1e20f},
        {"-1e20", number(-1e20f), "-100000002004087734272", INT_MIN, -1e20f},
        {"two to the 31", number(2147483648.0f), "2147483648", INT_MAX, 2147483648.0f},
        {"minus two to the 31", number(-2147483648.0f), "-2147483648", INT_MIN, -2147483648.0f},
        {"largest float", number(3.40282347e38f), "340282346638528859811704183484516925440", INT_MAX,
         3.40282347e38f},
        {"largest float below the int range's end", number(2147483520.0f), "2147483520", 2147483520, 2147483520.0f},
        {"infinity", number(INFINITY), "inf", INT_MAX, INFINITY},
        {"minus infinity", number(-INFINITY), "-inf", INT_MIN, -INFINITY},
        {"NaN", number(NAN), "nan", 0, NAN},
        {"largest int", integer(INT_MAX), "2147483647", INT_MAX, 2147483648.0f},
        {"smallest int", integer(INT_MIN), "-2147483648", INT_MIN, -2147483648.0f},
        {"largest int as text", text("2147483647"), "2147483647", INT_MAX, 2147483648.0f},
        {"smallest int as text", text("-2147483648"), "-2147483648", INT_MIN, -2147483648.0f},
        {"one past the largest", text("2147483648"), "2147483648", INT_MAX, 2147483648.0f},
        {"one past the smallest", text("-2147483649"), "-2147483649", INT_MIN, -2147483648.0f},
        {"many digits", text("99999999999x"), "99999999999x", INT_MAX, 1e11f},
        {"many negative digits", text(" -99999999999999999999"), " -99999999999999999999", INT_MIN, 0.0f},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(KestoVariable, KindsTextAndCopies)
{
    CKestoVariable variable;
    EXPECT_TRUE(variable.isInt()) << "a new variable holds the integer 0";
    EXPECT_STREQ(variable.name(), "");
    EXPECT_STREQ(variable.valueAsText(), "0");

    // The produced text is kept, the kind is not changed by it.
    variable.setInt(5);
    EXPECT_STREQ(variable.valueAsText(), "5");
    EXPECT_FALSE(variable.isString());
    EXPECT_TRUE(variable.isInt());
    // A null text is stored as an empty one and still turns the integer into a string.
    variable.setString(nullptr);
    EXPECT_TRUE(variable.isString());
    EXPECT_STREQ(variable.valueAsText(), "");
    variable.setFloat(1.25f);
    EXPECT_TRUE(variable.isFloat());
    EXPECT_FALSE(variable.isInt());

    CKestoVariable copy;
    copy.setName("copy");
    variable.setName("source");
    // Kind and value are taken over, while the target keeps its own name.
    copy.copyFrom(&variable);
    EXPECT_TRUE(copy.isFloat());
    EXPECT_EQ(copy.valueAsFloat(), 1.25f);
    EXPECT_STREQ(copy.name(), "copy");
    EXPECT_STREQ(copy.nameString().c_str(), "copy");
    copy.copyFrom(nullptr);
    EXPECT_EQ(copy.valueAsFloat(), 1.25f) << "a null source changes nothing";

    variable.setName(nullptr);
    EXPECT_STREQ(variable.name(), "");
}

// Printing and reading keep a decimal point whatever the process locale
// says.
TEST(KestoVariable, IgnoresTheLocale)
{
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"};
    const char* chosen = nullptr;
    // setlocale() returns null for a locale that is not installed and changes nothing, so the next
    // spelling can be tried.
    for (const char* name : commaLocales)
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    CKestoVariable variable;
    variable.setFloat(2.5f);
    // Copied at once, since the setString() below may replace the text behind the returned
    // pointer.
    const std::string printed = variable.valueAsText();
    variable.setString("3.75");
    const ulx::f32 read = variable.valueAsFloat();
    // Both results are already in locals, so a failing expectation cannot leave the comma locale
    // behind for later tests.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(printed, "2.500000");
    EXPECT_EQ(read, 3.75f);
}

} // namespace
