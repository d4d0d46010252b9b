/*
 * Checks the string class in its char and char16_t forms, stringc and stringw. The tests look at
 * the text and also at getCount, which includes the terminator, and getCapacity, the size of the
 * block in characters, because assignment and growth are expected to allocate exactly what they
 * need. expectSound restates the shared rules after an operation. Hand-written cases come first;
 * the final test runs random operations on a stringc and a std::string side by side and compares
 * them after each step, with modelReplace and modelLess standing in where std::string behaves
 * differently.
 */
#include "foundation/core/ulxString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

using ulx::u32;
using ulx::core::stringc;
using ulx::core::stringw;

// The invariants every operation must leave behind.
template <typename S>
void expectSound(const S& s)
{
    // The count is checked before it is used, since count - 1 would wrap around at 0. A failed
    // ASSERT leaves only this helper; the calling test runs on.
    ASSERT_GE(s.getCount(), 1u);
    ASSERT_GE(s.getCapacity(), s.getCount());
    ASSERT_EQ(s.c_str()[s.getCount() - 1], 0);
    ASSERT_EQ(s.length(), s.getCount() - 1);
}

// Built from the length, so characters behind a zero inside the string are kept, which a
// comparison of c_str() would miss.
std::string text(const stringc& s) { return std::string(s.c_str(), s.length()); }

TEST(String, EmptyStringsHoldOneTerminator)
{
    const stringc byDefault;
    // The cast picks the char constructor; a stringc can also be built from char16_t text, so a
    // bare nullptr would not say which is meant.
    const stringc fromNull(static_cast<const char*>(nullptr));
    const stringw wideDefault;
    const stringw wideFromNull(static_cast<const char16_t*>(nullptr));
    for (const stringc* s : {&byDefault, &fromNull}) {
        EXPECT_EQ(s->getCount(), 1u);
        EXPECT_EQ(s->getCapacity(), 1u);
        EXPECT_STREQ(s->c_str(), "");
        EXPECT_TRUE(s->empty());
    }
    for (const stringw* s : {&wideDefault, &wideFromNull}) {
        EXPECT_EQ(s->getCount(), 1u);
        EXPECT_EQ(s->getCapacity(), 1u);
        EXPECT_EQ(s->c_str()[0], 0);
    }
}

TEST(String, AssignTextKeepsBufferForNullAndHandlesItsOwnBuffer)
{
    // Five characters and the terminator make a capacity of 6. A null text empties the string but
    // keeps that block.
    stringc s("hello");
    s.assignText(nullptr);
    EXPECT_EQ(s.getCapacity(), 6u);
    EXPECT_EQ(s.getCount(), 1u);
    EXPECT_STREQ(s.c_str(), "");

    stringc own("hello");
    own.assignText(own.c_str());
    EXPECT_STREQ(own.c_str(), "hello");
    // The source lies in the block that is being replaced, so "llo" has to be copied out before
    // the old block goes. The new capacity is 3 + 1 = 4, no longer 6.
    own.assignText(own.c_str() + 2);
    EXPECT_STREQ(own.c_str(), "llo");
    EXPECT_EQ(own.getCapacity(), 4u);
    expectSound(own);

    stringc self("hello");
    const stringc& alias = self;
    self = alias;
    EXPECT_STREQ(self.c_str(), "hello");
    EXPECT_EQ(self.getCapacity(), 6u);
}

TEST(String, AssignmentTakesExactlyTheOthersCount)
{
    stringc big("a long text here");
    const stringc small("ab");
    // Assignment also shrinks: the block of 17 characters gives way to one of exactly 3.
    big = small;
    EXPECT_EQ(big.getCapacity(), 3u);
    EXPECT_EQ(big.getCount(), 3u);
    EXPECT_TRUE(big == small);
    big = "xyz1";
    EXPECT_EQ(big.getCapacity(), 5u);
    const stringc copy(big);
    EXPECT_STREQ(copy.c_str(), "xyz1");
    EXPECT_NE(copy.c_str(), big.c_str());
}

// Swapping hands over the blocks themselves, spare room included.
TEST(String, SwapExchangesBlocksAndCapacities)
{
    stringc a("first");
    a.resizeBuffer(20);
    stringw b(u"second one");
    stringw empty;
    const char* const aBlock = a.c_str();
    stringc c("x");
    const char* const cBlock = c.c_str();
    a.swap(c);
    EXPECT_EQ(a.c_str(), cBlock);
    EXPECT_EQ(c.c_str(), aBlock);
    EXPECT_EQ(text(a), "x");
    EXPECT_EQ(text(c), "first");
    EXPECT_EQ(a.getCapacity(), 2u);
    EXPECT_EQ(c.getCapacity(), 20u);
    expectSound(a);
    expectSound(c);
    b.swap(empty);
    EXPECT_TRUE(b.empty());
    EXPECT_TRUE(empty == stringw(u"second one"));
    b.swap(b);
    EXPECT_TRUE(b.empty());
    expectSound(b);
}

TEST(String, AppendGrowsExactly)
{
    stringc s("xy");
    ASSERT_EQ(s.getCapacity(), 3u);
    s.appendText("abc");
    EXPECT_STREQ(s.c_str(), "xyabc");
    EXPECT_EQ(s.getCapacity(), 6u);
    EXPECT_EQ(s.getCount(), 6u);
    s.appendText(nullptr);
    EXPECT_STREQ(s.c_str(), "xyabc");
    EXPECT_EQ(s.getCapacity(), 6u);

    s.appendChar('!');
    EXPECT_EQ(s.getCapacity(), 7u);
    EXPECT_STREQ(s.c_str(), "xyabc!");

    // Spare room left by a null assignment is used before growing.
    stringc roomy("hello");
    roomy.assignText(nullptr);
    roomy.appendChar('a');
    roomy.appendText("bcd");
    EXPECT_EQ(roomy.getCapacity(), 6u);
    EXPECT_STREQ(roomy.c_str(), "abcd");

    stringc prefix("ab");
    // The second argument is an upper limit: 2 takes "cd" from "cdef", while 10 further down takes
    // just the two characters of "gh".
    prefix.appendPrefix(stringc("cdef"), 2);
    EXPECT_STREQ(prefix.c_str(), "abcd");
    EXPECT_EQ(prefix.getCapacity(), 5u);
    prefix.appendPrefix(stringc("gh"), 10);
    EXPECT_STREQ(prefix.c_str(), "abcdgh");

    stringc joined = stringc("ab") + stringc("cd");
    joined += "ef";
    joined += stringc("g");
    joined += 'h';
    EXPECT_STREQ(joined.c_str(), "abcdefgh");
    EXPECT_STREQ(stringc("ab").concatenated(stringc("")).c_str(), "ab");
}

// Appending from the string's own buffer, with and without room to spare.
TEST(String, AppendFromOwnBufferReadsNoFreedMemory)
{
    stringc s("abc");
    // Growing replaces the block that the text is being read from, so the old one must outlive the
    // copy.
    s.appendString(s);
    EXPECT_STREQ(s.c_str(), "abcabc");
    expectSound(s);

    stringc roomy("abcdefgh");
    roomy.assignText("ab");  // capacity 3 now; make room first
    roomy.resizeBuffer(10);
    // Nothing grows here, but the first character written lands on the source's own terminator.
    // Copying until a zero turns up would never find one, so the length has to be settled before
    // writing.
    roomy.appendString(roomy);
    EXPECT_STREQ(roomy.c_str(), "abab");
    EXPECT_EQ(roomy.getCapacity(), 10u);

    stringc inner("hello");
    inner.appendText(inner.c_str() + 3);
    EXPECT_STREQ(inner.c_str(), "hellolo");
    expectSound(inner);

    stringc whole("hey");
    whole.appendText(whole.c_str());
    EXPECT_STREQ(whole.c_str(), "heyhey");

    stringc pre("abcd");
    pre.appendPrefix(pre, 2);
    EXPECT_STREQ(pre.c_str(), "abcdab");
    pre.appendPrefix(pre, 100);
    EXPECT_STREQ(pre.c_str(), "abcdababcdab");

    // Text lying in the spare room behind the terminator.
    stringc spare("hello");
    // The null assignment puts a zero at index 0 and leaves "ello" readable from index 1.
    // Appending then moves it down one place over its own source: index 1 to 0, 2 to 1 and so on.
    spare.assignText(nullptr);
    spare.appendText(spare.c_str() + 1);
    EXPECT_STREQ(spare.c_str(), "ello");
    EXPECT_EQ(spare.getCapacity(), 6u);

    stringw wide(u"ab");
    wide.appendString(wide);
    EXPECT_TRUE(wide.equalsText(u"abab"));
}

TEST(String, ResizeBufferBelowCountKeepsAPrefix)
{
    // The size n counts the terminator: 5 leaves room for "hell", and 0 is raised to 1 so that the
    // terminator still fits.
    struct Case { u32 n; const char* kept; u32 capacity; };
    const Case cases[] = {
        {10, "hello", 10}, {6, "hello", 6}, {5, "hell", 5}, {2, "h", 2}, {1, "", 1}, {0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        stringc s("hello");
        s.resizeBuffer(c.n);
        EXPECT_STREQ(s.c_str(), c.kept);
        EXPECT_EQ(s.getCapacity(), c.capacity);
        expectSound(s);
        s.appendText("xy");
        EXPECT_EQ(text(s), std::string(c.kept) + "xy");
    }
}

TEST(String, Comparisons)
{
    EXPECT_FALSE(stringc("ab").equals(stringc("abc")));
    EXPECT_TRUE(stringc("ab").differs(stringc("abc")));
    EXPECT_TRUE(stringc("abc") == stringc("abc"));
    EXPECT_TRUE(stringc("ab") != stringc("ac"));
    EXPECT_TRUE(stringc("ab").lessThan(stringc("abc")));
    EXPECT_FALSE(stringc("abc").lessThan(stringc("ab")));
    EXPECT_FALSE(stringc("ab").lessThan(stringc("ab")));
    // Narrow characters compare signed: 0xE9 is -23, below 'a' at 97.
    EXPECT_TRUE(stringc("\xE9") < stringc("a"));
    EXPECT_TRUE(stringc("b") < stringc("c"));
    EXPECT_TRUE(stringc("") < stringc("a"));
    // Wide units compare unsigned.
    EXPECT_TRUE(stringw(u"a").lessThan(stringw(u"\u00E9")));

    EXPECT_TRUE(stringc("ab").equalsText("ab"));
    EXPECT_FALSE(stringc("ab").equalsText("abc"));
    EXPECT_FALSE(stringc("abc").equalsText("ab"));
    // A null text does not count as the empty one.
    EXPECT_FALSE(stringc("").equalsText(nullptr));
    EXPECT_TRUE(stringc("") == "");

    EXPECT_TRUE(stringc("ABC").equalsIgnoringAsciiCase(stringc("abc")));
    EXPECT_FALSE(stringc("ABC").equalsIgnoringAsciiCase(stringc("abcd")));
    // 0xC4 and 0xE4 differ by 0x20 just as 'A' and 'a' do, but they lie outside ASCII, so they
    // must not fold together.
    EXPECT_FALSE(stringc("\xC4").equalsIgnoringAsciiCase(stringc("\xE4")));
    EXPECT_TRUE(stringw(u"Ab").equalsIgnoringAsciiCase(stringw(u"aB")));

    // '@' and '[' sit directly before 'A' and after 'Z', so they catch a range check that is off
    // by one. The literal is split because "\xC4B" would read the B as another hex digit.
    stringc folded("\xC4" "B[@Z");
    folded.toLowerAscii();
    EXPECT_STREQ(folded.c_str(), "\xC4" "b[@z");
}

TEST(String, FindText)
{
    struct Case { const char* haystack; const char* needle; u32 start; int expected; };
    // An empty or null needle gives -1, unlike std::string::find, which returns the start for an
    // empty one. The start itself counts: "lo" is found from 3 but not from 4. In "aab" the failed
    // try at index 0 must not swallow the second a.
    const Case cases[] = {
        {"hello", "lo", 0, 3},  {"hello", "lo", 4, -1}, {"hello", "lo", 3, 3},
        {"hello", "", 0, -1},   {"hello", nullptr, 0, -1}, {"hi", "hij", 0, -1},
        {"hello", "hello", 0, 0}, {"hello", "l", 3, 3},  {"hello", "l", 100, -1},
        {"", "a", 0, -1},       {"aaa", "aa", 1, 1},    {"aab", "ab", 0, 1},
        {"abab", "ab", 1, 2},   {"xxxa", "a", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.haystack << " / " << (c.needle ? c.needle : "null") << " @" << c.start);
        EXPECT_EQ(stringc(c.haystack).findText(c.needle, c.start), c.expected);
    }
    EXPECT_EQ(stringw(u"hello").findText(u"lo"), 3);
    EXPECT_EQ(stringw(u"llol").findText(u"lo", 1), 1);
    EXPECT_EQ(stringw(u"hello").findText(u"lx"), -1);
}

TEST(String, FindFirstCharNotInList)
{
    EXPECT_EQ(stringc("  ab").findFirstCharNotInList(" ", 1), 2);
    EXPECT_EQ(stringc("   ").findFirstCharNotInList(" ", 1), -1);
    EXPECT_EQ(stringc("").findFirstCharNotInList(" ", 1), -1);
    EXPECT_EQ(stringc("ab").findFirstCharNotInList("xyz", 0), 0);
    // Only the first listLength units of the list count.
    EXPECT_EQ(stringc("ba").findFirstCharNotInList("ab", 1), 0);
}

TEST(String, Substring)
{
    struct Case { u32 begin; int length; const char* expected; };
    // The large lengths check for overflow: 4 + INT_MAX does not fit an int, and UINT32_MAX +
    // INT_MAX wraps in 32 bits to 2147483646. The length has to be limited by what remains behind
    // begin instead: 5 - 4 = 1 gives "o".
    const Case cases[] = {
        {1, 100, "ello"}, {5, 1, ""},      {0, 0, ""},          {0, -3, ""},
        {1, 3, "ell"},    {4, 1, "o"},     {0, 5, "hello"},     {100, 2, ""},
        {1, INT_MAX, "ello"}, {4, INT_MAX, "o"}, {UINT32_MAX, INT_MAX, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.begin << "," << c.length);
        const stringc part = stringc("hello").substring(c.begin, c.length);
        EXPECT_STREQ(part.c_str(), c.expected);
        EXPECT_EQ(part.getCapacity(), part.getCount());
        expectSound(part);
    }
}

TEST(String, ReplaceAll)
{
    struct Case { const char* start; const char* what; const char* with; const char* expected; };
    // In "aaa" with "aa" to "xa" the first hit gives "xaa", and the search resumes at index 1,
    // inside the replacement, where it finds "aa" again: "xxa". With unequal lengths the inserted
    // text is not searched, so "aaa" with "a" to "aa" ends at six letters instead of growing
    // without end.
    const Case cases[] = {
        {"a--b--c", "--", "-", "a-b-c"},
        {"a-b", "-", "--", "a--b"},
        {"aaa", "aa", "xa", "xxa"},
        {"abc", "", "x", "abc"},
        {"abab", "ab", "", ""},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"xyz", "q", "qq", "xyz"},
        {"ab", "abc", "x", "ab"},
        {"abcab", "ab", "xyz", "xyzcxyz"},
        {"aXa", "a", "", "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " : " << c.what << " -> " << c.with);
        stringc s(c.start);
        s.replaceAll(stringc(c.what), stringc(c.with));
        EXPECT_STREQ(s.c_str(), c.expected);
        expectSound(s);
    }

    // A shorter replacement works in place; a longer one grows at most once.
    stringc shrink("a--b--c");
    const u32 before = shrink.getCapacity();
    shrink.replaceAll(stringc("--"), stringc("-"));
    EXPECT_EQ(shrink.getCapacity(), before);

    // The search text is the string itself.
    stringc self("abc");
    // Search text and target are one object, so changing the string in place also changes what is
    // being searched for.
    self.replaceAll(self, stringc("xy"));
    EXPECT_STREQ(self.c_str(), "xy");

    stringw wide(u"a-b");
    wide.replaceAll(stringw(u"-"), stringw(u"--"));
    EXPECT_TRUE(wide.equalsText(u"a--b"));
}

// A search text with a zero inside is matched over its whole length, never
// over the part before the zero (which would write past the end).
TEST(String, ReplaceAllWithZeroInsideSearchText)
{
    const stringc what = stringc::fromTextAndLength("a\0b", 3);
    // The replacements are as long as the search text, shorter and longer. In "ba" the a and the
    // terminator match the first two characters of the search text; the third would lie behind the
    // string's end, so there must be no hit.
    for (const char* with : {"xyz", "x", "wxyz"}) {
        SCOPED_TRACE(with);
        stringc s("ba");
        s.replaceAll(what, stringc(with));
        EXPECT_STREQ(s.c_str(), "ba");
        expectSound(s);
    }
    stringc hit = stringc::fromTextAndLength("za\0bz", 5);
    // The zero is matched like another character: three characters become one, so the length is 5
    // - 3 + 1 = 3.
    hit.replaceAll(what, stringc("Q"));
    EXPECT_EQ(hit.length(), 3u);
    EXPECT_STREQ(hit.c_str(), "zQz");
}

TEST(String, Trim)
{
    // The argument is a set of characters, not a sequence, so blanks and tabs are stripped in
    // whatever order they come. Blanks between other characters stay.
    const stringc blanks(" \t");
    stringc s("  ab \t");
    s.trim(blanks);
    EXPECT_STREQ(s.c_str(), "ab");
    stringc only("   ");
    only.trim(blanks);
    EXPECT_STREQ(only.c_str(), "");
    stringc none;
    none.trim(blanks);
    EXPECT_STREQ(none.c_str(), "");
    stringc inner(" a b ");
    inner.trim(blanks);
    EXPECT_STREQ(inner.c_str(), "a b");
    stringc one("x");
    one.trim(blanks);
    EXPECT_STREQ(one.c_str(), "x");
}

TEST(String, Erase)
{
    stringw s(u"abc");
    s.erase(1);
    EXPECT_TRUE(s.equalsText(u"ac"));
    EXPECT_EQ(s.getCount(), 3u);
    // Index 2 is the terminator of "ac", which must not be erased; UINT32_MAX would wrap to 0 if 1
    // were added to it.
    for (u32 index : {2u, 3u, 100u, UINT32_MAX}) {
        SCOPED_TRACE(index);
        stringw t(u"ac");
        t.erase(index);
        EXPECT_TRUE(t.equalsText(u"ac"));
        expectSound(t);
    }
    stringc narrow("xyz");
    narrow.erase(2);
    EXPECT_STREQ(narrow.c_str(), "xy");
    stringc empty;
    empty.erase(0);
    expectSound(empty);
}

TEST(String, DecimalAndFloatText)
{
    struct Case { int value; const char* expected; };
    // INT_MIN has no positive counterpart in int: its digits, 2147483648, need an unsigned or
    // wider type.
    const Case cases[] = {
        {0, "0"}, {-45, "-45"}, {7, "7"}, {1000, "1000"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_STREQ(stringc::fromInt(c.value).c_str(), c.expected);
        EXPECT_TRUE(stringw::fromInt(c.value) == stringw(c.expected));
        stringc appended("n=");
        appended.appendInt(c.value);
        EXPECT_EQ(text(appended), std::string("n=") + c.expected);
    }
    EXPECT_STREQ(stringc::fromUnsigned(0).c_str(), "0");
    EXPECT_STREQ(stringc::fromUnsigned(UINT32_MAX).c_str(), "4294967295");
    EXPECT_EQ(stringc::fromInt(-45).getCapacity(), 4u);

    stringc f("x");
    f.appendFloat(1.5f);
    EXPECT_STREQ(f.c_str(), "x1.500000");
    stringc huge;
    huge.appendFloat(-3.4e38f);
    // 39 integer digits, the sign and ".000000" fit the 64-character work buffer.
    EXPECT_EQ(huge.length(), 47u);
    EXPECT_EQ(text(huge).substr(40), ".000000");
    EXPECT_EQ(huge.c_str()[0], '-');
    stringw wf;
    wf.appendFloat(0.25f);
    EXPECT_TRUE(wf.equalsText(u"0.250000"));
}

TEST(String, FromTextAndLength)
{
    // The length decides, not the zero at index 2: five characters and a terminator are stored.
    // With "hello" a length of 3 takes "hel".
    const stringc withZero = stringc::fromTextAndLength("ab\0cd", 5);
    EXPECT_EQ(withZero.getCount(), 6u);
    EXPECT_EQ(withZero.getCapacity(), 6u);
    EXPECT_EQ(withZero[3], 'c');
    EXPECT_EQ(withZero[5], 0);
    const stringc fromNull = stringc::fromTextAndLength(nullptr, 4);
    EXPECT_EQ(fromNull.getCount(), 1u);
    EXPECT_STREQ(stringc::fromTextAndLength("hello", 3).c_str(), "hel");
}

TEST(String, WideningAndNarrowing)
{
    const char signedText[] = {static_cast<char>(0xE9), 'a', 0};
    const unsigned char unsignedText[] = {0xE9, 'a', 0};
    stringw fromSigned(signedText);
    // As a signed char 0xE9 is -23, and widening carries the sign: 0xFFE9. The same byte as
    // unsigned char gives 0x00E9.
    EXPECT_EQ(fromSigned[0], 0xFFE9);
    EXPECT_EQ(fromSigned[1], u'a');
    EXPECT_EQ(fromSigned.getCount(), 3u);
    stringw fromUnsigned;
    fromUnsigned = unsignedText;
    EXPECT_EQ(fromUnsigned[0], 0x00E9);
    stringw assigned;
    assigned.assignNarrowText(signedText);
    EXPECT_EQ(assigned[0], 0xFFE9);

    const char16_t wideText[] = {0x263A, u'b', 0};
    stringc narrow(wideText);
    // Narrowing keeps the low byte: 0x263A becomes 0x3A.
    EXPECT_EQ(static_cast<unsigned char>(narrow[0]), 0x3A);
    EXPECT_EQ(narrow[1], 'b');
    stringc narrowAssigned("old");
    narrowAssigned = wideText;
    EXPECT_EQ(narrowAssigned.getCount(), 3u);
    narrowAssigned.assignWideText(nullptr);
    EXPECT_STREQ(narrowAssigned.c_str(), "");
    EXPECT_EQ(narrowAssigned.getCapacity(), 3u);
}

// Reference for replaceAll: an equal-length replacement resumes one place
// after each hit in the changed text; otherwise hits never overlap.
std::string modelReplace(std::string s, const std::string& what, const std::string& with)
{
    // std::string finds an empty text at each position, so without this the second loop could
    // insert without end.
    if (what.empty())
        return s;
    if (what.size() == with.size()) {
        for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + 1))
            s.replace(pos, what.size(), with);
        return s;
    }
    // Resuming behind the inserted text keeps a replacement that contains the search text from
    // being found again.
    for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
        s.replace(pos, what.size(), with);
    return s;
}

bool modelLess(const std::string& a, const std::string& b)
{
    // The operator< of std::string compares as unsigned char and would put 0xE9 after 'a';
    // comparing plain char elements follows the order that stringc is expected to have.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());  // char is signed
}

TEST(String, RandomOperationsMatchStdString)
{
    // Four characters only, so that hits, repeats and blanks at the ends come up often; 0xE9
    // brings in a negative char.
    const char alphabet[] = {'a', 'b', ' ', static_cast<char>(0xE9)};
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
        auto randomText = [&](u32 maxLength) {
            std::string t;
            for (u32 n = pick(maxLength + 1); n; --n)
                t += alphabet[pick(4)];
            return t;
        };
        stringc s;
        std::string model;
        for (int op = 0; op < 3000; ++op) {
            const u32 kind = pick(14);
            const std::string t = randomText(4);
            switch (kind) {
            case 0: s.appendChar(alphabet[pick(4)]); model += s[s.length() - 1]; break;
            case 1: s.appendText(t.c_str()); model += t; break;
            // Doubles the string, which is why the default branch cuts long ones back to 50
            // characters.
            case 2: s.appendString(s); model += model; break;
            case 3: {
                const u32 n = pick(6);
                s.appendPrefix(s, n);
                model += model.substr(0, n);
                break;
            }
            case 4: {
                // The offset may equal the length; the source is then the bare terminator and the
                // result is empty.
                const u32 at = pick(s.length() + 1);
                s.assignText(s.c_str() + at);
                model = model.substr(at);
                break;
            }
            case 5: {
                // The start can lie one past the end, and the length runs from -2 to 5. The model
                // answers the odd cases itself, since std::string::substr throws when the start is
                // beyond the size.
                const u32 begin = pick(s.length() + 2);
                const int length = static_cast<int>(pick(8)) - 2;
                s = s.substring(begin, length);
                model = (length <= 0 || begin >= model.size()) ? std::string() : model.substr(begin, length);
                break;
            }
            case 6: {
                const std::string what = randomText(2), with = randomText(3);
                s.replaceAll(stringc(what.c_str()), stringc(with.c_str()));
                model = modelReplace(model, what, with);
                break;
            }
            case 7: {
                // The index can be the terminator's or one more. Both must change nothing, while
                // std::string::erase would throw for the second.
                const u32 at = pick(s.length() + 2);
                s.erase(at);
                if (at < model.size())
                    model.erase(at, 1);
                break;
            }
            case 8: {
                s.trim(stringc(" "));
                const size_t first = model.find_first_not_of(' ');
                model = first == std::string::npos ? std::string()
                                                   : model.substr(first, model.find_last_not_of(' ') - first + 1);
                break;
            }
            case 9: {
                const u32 start = pick(s.length() + 2);
                const size_t hit = t.empty() || start > model.size() ? std::string::npos : model.find(t, start);
                ASSERT_EQ(s.findText(t.c_str(), start), hit == std::string::npos ? -1 : static_cast<int>(hit));
                break;
            }
            case 10: {
                const stringc other(t.c_str());
                ASSERT_EQ(s.lessThan(other), modelLess(model, t));
                ASSERT_EQ(s.equals(other), model == t);
                break;
            }
            // Adds only spare room, up to 3 characters beyond the count, so the model stays as it
            // is and later operations meet a block that they may not need to grow.
            case 11: s.resizeBuffer(s.getCount() + pick(4)); break;
            case 12: s = stringc(t.c_str()); model = t; break;
            default:
                if (model.size() > 200) {
                    s = s.substring(0, 50);
                    model.resize(50);
                }
                break;
            }
            expectSound(s);
            ASSERT_EQ(text(s), model) << "after op " << op << " kind " << kind;
        }
    }
}

} // namespace
