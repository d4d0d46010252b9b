/*
 * Checks the sound library's string, array and list, first with small fixed cases and then with
 * long random sequences run side by side on std::string, std::vector and std::list. In the random
 * tests one operation is applied to both containers in a step, and afterwards contents and counts
 * must agree. The generators have fixed seeds, so a failing step number can be reached again by
 * running the test anew. signedLess serves as the reference order for strings and for sorted
 * arrays, and is itself checked against the fixed comparison cases. Two rules run through the
 * expectations: a string's used count includes its terminator, and an array sorts itself when a
 * binary search needs it.
 */
#include "sound/svArray.h"
#include "sound/svList.h"
#include "sound/svString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

using sonavert::array;
using sonavert::list;
using sonavert::stringc;
using sonavert::stringw;

// Copies up to the terminator, so failures print readable text and comparisons go through
// std::string.
std::string text(const stringc& s)
{
    return std::string(s.c_str());
}

// The order isLess gives: units as signed bytes, a prefix first.
bool signedLess(const std::string& a, const std::string& b)
{
    // The casts are needed because the signedness of plain char depends on the platform, and
    // std::string's own comparison orders bytes as unsigned. As a signed byte 0xE9 is -23 and
    // comes before 'a', which is 97.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return static_cast<signed char>(x) < static_cast<signed char>(y); });
}

// The empty string already holds its terminator, so both counts start at 1, and "abc" needs 4 with
// no spare room.
TEST(SoundString, AppendingToTheEmptyStringGrowsToExactlyTheNeededSize)
{
    stringc s;
    EXPECT_EQ(1, s.getUsed());
    EXPECT_EQ(1, s.getCapacity());
    s.appendText("abc");
    EXPECT_EQ(4, s.getUsed());
    EXPECT_EQ(4, s.getCapacity());
    EXPECT_EQ("abc", text(s));
}

TEST(SoundString, IsLessComparesSignedBytesAndPutsAPrefixFirst)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
    };
    // The cases with high bytes separate signed from unsigned order: 0xE9 is -23 and sorts before
    // 0x7F, and 0x80 is -128 and sorts before 0xFF, which is -1.
    const Case cases[] = {
        {"abc", "abd", true},     {"abd", "abc", false}, {"abc", "abcd", true}, {"abcd", "abc", false},
        {"abc", "abc", false},    {"", "a", true},       {"a", "", false},      {"", "", false},
        {"\xE9", "a", true},      {"a", "\xE9", false},  {"B", "a", true},      {"x\xE9", "x\x7F", true},
        {"\x80z", "\xFF", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.less, stringc(c.a).isLess(stringc(c.b))) << '"' << c.a << "\" < \"" << c.b << '"';
        // The random tests below trust signedLess as their model, so it must pass the same table.
        EXPECT_EQ(c.less, signedLess(c.a, c.b)) << "model disagrees for " << c.a;
    }
}

TEST(SoundString, FindAnswersTheFirstIndexAndMinusOneForNothing)
{
    const stringc name("svpmp3.dll");
    EXPECT_EQ(7, name.find("dll"));
    EXPECT_EQ(0, name.find("svp"));
    EXPECT_EQ(3, name.find("m"));
    // An empty text is not found, whereas std::string::find would answer 0; modelFind below makes
    // up for this difference.
    EXPECT_EQ(-1, name.find(""));
    EXPECT_EQ(-1, name.find(nullptr));
    EXPECT_EQ(-1, name.find(".dlls"));
    EXPECT_EQ(-1, stringc().find("a"));
}

TEST(SoundString, ToLowerChangesOnlyAsciiCapitals)
{
    // '@' and '[' are the neighbours of 'A' and 'Z' in ASCII and catch a range that is one too
    // wide. The bytes above 0x7F must stay as they are, even those that are capitals in Latin-1.
    stringc s("AbZ@[\xC9\xE9\xDA-9");
    s.toLower();
    EXPECT_EQ("abz@[\xC9\xE9\xDA-9", text(s));
}

TEST(SoundString, FromIntegerAndWideAssignment)
{
    // INT_MIN is the delicate value, because its positive counterpart doesn't fit an int.
    const std::pair<int, const char*> numbers[] = {
        {0, "0"}, {7, "7"}, {-5, "-5"}, {1500, "1500"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const auto& [value, expected] : numbers) {
        // Starts with other text to show that the number replaces it and is not appended.
        stringc s("old text");
        s.fromInteger(value);
        EXPECT_EQ(expected, text(s));
        EXPECT_EQ(s.length() + 1, s.getUsed());
    }

    stringc narrow;
    // Narrowing keeps the low byte of a unit: U+0142 becomes 0x42, while U+00E9 fits and stays
    // 0xE9.
    narrow.assignWide(u"A\u0142\u00E9");
    ASSERT_EQ(3, narrow.length());
    EXPECT_EQ('A', narrow[0]);
    EXPECT_EQ(0x42, static_cast<unsigned char>(narrow[1]));
    EXPECT_EQ(0xE9, static_cast<unsigned char>(narrow[2]));

    // The wide string keeps the full unit, so the same character survives here.
    stringw wide;
    wide.assignWide(u"\u0142x");
    EXPECT_EQ(u'\u0142', wide[0]);
    EXPECT_EQ(2, wide.length());
}

TEST(SoundString, AssignmentFromNullOwnTextAndEquality)
{
    stringc s("abcdef");
    // The source lies inside the string's own block, so the text must be moved to the front
    // without being lost on the way.
    s.assignText(s.c_str() + 2);
    EXPECT_EQ("cdef", text(s));
    s.assignText(s.c_str());
    EXPECT_EQ("cdef", text(s));
    // Null is taken as an empty text, leaving just the terminator.
    s.assignText(nullptr);
    EXPECT_EQ("", text(s));
    EXPECT_EQ(1, s.getUsed());

    EXPECT_TRUE(stringc("ab").equals(stringc("ab")));
    EXPECT_FALSE(stringc("ab").equals(stringc("abc")));
    EXPECT_FALSE(stringc("ab").equals(stringc("aB")));
    stringc copy(stringc("xyz"));
    // Assigning a string to itself must leave the text alone.
    copy = copy;
    EXPECT_EQ("xyz", text(copy));
}

// Appending a string to itself, or a text inside its own block, must read
// the text before the old block is freed.
TEST(SoundString, AppendingItsOwnTextWhileGrowing)
{
    // The block is exactly full, so appending has to grow it: six characters and the terminator
    // make 7.
    stringc s("abc");
    s.appendString(s);
    EXPECT_EQ("abcabc", text(s));
    EXPECT_EQ(7, s.getCapacity());

    // Offset 4 of "abcabc" is "bc", a source that ends at the same terminator the append
    // overwrites.
    s.appendText(s.c_str() + 4);
    EXPECT_EQ("abcabcbc", text(s));

    // With room to spare the text is moved inside the block.
    stringc roomy("xy");
    // Nothing has to grow from here on, as the final 8 characters and terminator need 9 of the 20
    // units. The first character copied replaces the terminator of the source, so the length must
    // be taken before copying; a copy waiting for the terminator would run on over its own output.
    roomy.reallocate(20);
    roomy.appendText(roomy.c_str());
    roomy.appendString(roomy);
    EXPECT_EQ("xyxyxyxy", text(roomy));
    EXPECT_EQ(20, roomy.getCapacity());
}

TEST(SoundString, ShrinkingKeepsATerminatedPrefix)
{
    stringc s("abcdef");
    // A capacity of 3 leaves room for two characters and the terminator.
    s.reallocate(3);
    EXPECT_EQ(3, s.getCapacity());
    EXPECT_EQ(3, s.getUsed());
    EXPECT_EQ("ab", text(s));
    // Appending continues at the new end, which shows that the used count was lowered along with
    // the text.
    s.appendText("Z");
    EXPECT_EQ("abZ", text(s));

    // Even a size of 0 keeps one unit, so that c_str still has a terminator to point to.
    s.reallocate(0);
    EXPECT_EQ("", text(s));
    EXPECT_EQ(1, s.getUsed());

    stringc grown("ab");
    // Growing changes only the capacity; the used count stays at 3 for "ab".
    grown.reallocate(10);
    EXPECT_EQ("ab", text(grown));
    EXPECT_EQ(3, grown.getUsed());
}

TEST(SoundArray, PushBackOfItsOwnElementWhenFull)
{
    array<stringc> a;
    a.pushBack(stringc("first, long enough to live on the heap"));
    // The array must be full here, or the next call wouldn't grow and the test would miss its
    // point.
    ASSERT_EQ(a.size(), a.getCapacity());
    // The argument refers to an element inside the block that is being replaced, so it must be
    // copied before that block goes away.
    a.pushBack(a[0]);
    ASSERT_EQ(2, a.size());
    // A full array grows to twice its capacity plus one: from 1 to 3, and later from 3 to 7.
    EXPECT_EQ(3, a.getCapacity());
    // Fits without growing and fills the array again, so that the push after it repeats the case
    // with more elements to move.
    a.pushBack(a[1]);
    ASSERT_EQ(a.size(), a.getCapacity());
    a.pushBack(a[2]);
    EXPECT_EQ(7, a.getCapacity());
    for (int i = 0; i < a.size(); ++i)
        EXPECT_EQ("first, long enough to live on the heap", text(a[i]));
}

TEST(SoundArray, APushBackAfterSortingIsSortedAgainBeforeSearching)
{
    array<stringc> a;
    for (const char* name : {"m", "c", "x"})
        a.pushBack(stringc(name));
    // The search sorts first: m, c, x become c, m, x, and "m" is at index 1.
    EXPECT_EQ(1, a.binarySearch(stringc("m")));
    EXPECT_TRUE(a.isSorted());
    // Appending leaves the new element at the end and only clears the sorted flag; the next search
    // puts "a" at index 0 and moves "x" to 3.
    a.pushBack(stringc("a"));
    EXPECT_FALSE(a.isSorted());
    EXPECT_EQ(0, a.binarySearch(stringc("a")));
    EXPECT_EQ("a", text(a[0]));
    EXPECT_EQ("x", text(a[3]));
    EXPECT_EQ(-1, a.binarySearch(stringc("b")));
    // An empty array has to answer -1 without touching an element.
    EXPECT_EQ(-1, array<stringc>().binarySearch(stringc("a")));
}

TEST(SoundArray, ShrinkingLowersTheCount)
{
    array<stringc> a;
    for (int i = 0; i < 5; ++i) {
        stringc s;
        s.fromInteger(1000000 + i);
        a.pushBack(s);
    }
    // Shrinking below the count drops the elements from the end and keeps the first two.
    a.reallocate(2);
    EXPECT_EQ(2, a.size());
    EXPECT_EQ(2, a.getCapacity());
    EXPECT_EQ("1000001", text(a[1]));
    a.pushBack(stringc("next"));
    EXPECT_EQ(3, a.size());
    EXPECT_EQ("next", text(a[2]));
    // Giving up all room must leave an array that can be filled again.
    a.reallocate(0);
    EXPECT_EQ(0, a.size());
    a.pushBack(stringc("again"));
    EXPECT_EQ(1, a.size());
}

TEST(SoundArray, EraseSearchAndClear)
{
    array<int> a;
    for (int v : {4, 8, 4, 2})
        a.pushBack(v);
    // The first of two equal values is found. After index 0 is erased the others move down one
    // place, so the second 4 goes from index 2 to 1.
    EXPECT_EQ(0, a.linearSearch(4));
    EXPECT_EQ(-1, a.linearSearch(5));
    a.erase(0);
    EXPECT_EQ(3, a.size());
    EXPECT_EQ(8, a[0]);
    EXPECT_EQ(1, a.linearSearch(4));
    a.clear();
    EXPECT_EQ(0, a.size());
    // Clearing gives up the block as well, and an empty array counts as sorted.
    EXPECT_EQ(0, a.getCapacity());
    EXPECT_TRUE(a.isSorted());
}

TEST(SoundArray, ABlockTakenOverIsNotFreed)
{
    int* taken = nullptr;
    {
        array<int> a;
        a.pushBack(41);
        a.pushBack(42);
        // Taken only after the last pushBack, because a push that grows the array puts the
        // elements in a new block.
        taken = a.pointer();
        // Passes ownership to the caller: the array's destructor leaves the block alone, and the
        // test frees it below with the same kind of allocator.
        a.setFreeWhenDestroyed(false);
    }
    EXPECT_EQ(42, taken[1]);
    sonavert::ulxAllocator<int>().deallocate(taken);
}

TEST(SoundList, EraseAnswersTheNextNodeAndMendsBothEnds)
{
    list<int> l;
    for (int v : {1, 2, 3})
        l.pushBack(v);
    auto* second = l.first()->next;
    // Answers the node after the erased one, so a loop can go on from there; second must not be
    // used afterwards.
    auto* third = l.erase(second);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(3, third->element);
    EXPECT_EQ(third, l.first()->next);
    EXPECT_EQ(l.first(), third->previous);
    // Erasing the last node answers null and moves the end of the list back to the first node.
    EXPECT_EQ(nullptr, l.erase(third));
    EXPECT_EQ(l.first(), l.last());
    // With the only node gone, both ends must be null, otherwise the pushBack below would link to
    // a freed node.
    EXPECT_EQ(nullptr, l.erase(l.first()));
    EXPECT_EQ(nullptr, l.first());
    EXPECT_EQ(nullptr, l.last());
    EXPECT_EQ(0, l.size());
    l.pushBack(9);
    EXPECT_EQ(9, l.last()->element);
    l.clear();
    EXPECT_TRUE(l.empty());
}

// ---- random operation sequences against the standard containers --------

std::string randomText(std::mt19937& rng)
{
    // Mixes capitals, small letters and two high bytes, so that toLower and the signed order both
    // get work. It has no zero character, so passing texts through c_str loses nothing.
    static const char alphabet[] = "abcABZxyz.\xE9\xC9 ";
    std::uniform_int_distribution<int> length(0, 12);
    // The range includes both ends and sizeof counts the terminator, hence the 2: of 14 bytes, 12
    // is the last usable index.
    std::uniform_int_distribution<int> pick(0, sizeof(alphabet) - 2);
    std::string out;
    for (int n = length(rng); n > 0; --n)
        out += alphabet[pick(rng)];
    return out;
}

// std::string::find changed to the answers the string class gives: -1 for no match and for an
// empty needle.
int modelFind(const std::string& haystack, const std::string& needle)
{
    if (needle.empty())
        return -1;
    const size_t at = haystack.find(needle);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

TEST(SoundContainersModel, StringFollowsStdString)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> op(0, 8);
    stringc s;
    std::string model;
    for (int step = 0; step < 4000; ++step) {
        switch (op(rng)) {
        case 0: {
            const std::string t = randomText(rng);
            s.assignText(t.c_str());
            model = t;
            break;
        }
        case 1: {
            const std::string t = randomText(rng);
            s.appendText(t.c_str());
            model += t;
            break;
        }
        case 2:
            // Without a limit, repeated doubling would soon use up the memory. Case 3 needs the
            // same limit, as it can append the whole text too.
            if (model.size() < 2000) {
                s.appendString(s);
                model += model;
            }
            break;
        case 3: {
            // The range includes length() itself, where the source is just the terminator and
            // nothing is appended.
            const int from = std::uniform_int_distribution<int>(0, s.length())(rng);
            if (model.size() < 2000) {
                s.appendText(s.c_str() + from);
                model += model.substr(static_cast<size_t>(from));
            }
            break;
        }
        case 4: {
            // Covers a negative size, zero, shrinking, the exact size and growing.
            const int n = std::uniform_int_distribution<int>(-1, s.getUsed() + 4)(rng);
            s.reallocate(n);
            // One unit goes to the terminator, so a size of 3 keeps 2 characters, while -1 and 0
            // are raised to 1 and keep none.
            const size_t keep = static_cast<size_t>(std::max(n, 1) - 1);
            if (keep < model.size())
                model.resize(keep);
            EXPECT_EQ(std::max(n, 1), s.getCapacity());
            break;
        }
        case 5:
            s.toLower();
            for (char& c : model)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c + 32);
            break;
        case 6: {
            const int v = std::uniform_int_distribution<int>(INT_MIN, INT_MAX)(rng);
            s.fromInteger(v);
            model = std::to_string(v);
            break;
        }
        case 7: {
            // Needles of at most two characters make matches frequent; a longer one would rarely
            // occur in the text.
            const std::string needle = randomText(rng).substr(0, 2);
            EXPECT_EQ(modelFind(model, needle), s.find(needle.c_str())) << model << " / " << needle;
            break;
        }
        case 8: {
            const stringc other(randomText(rng).c_str());
            EXPECT_EQ(signedLess(model, other.c_str()), s.isLess(other));
            EXPECT_EQ(model == other.c_str(), s.equals(other));
            break;
        }
        }
        // Stops at the first difference, because later steps build on the same text and would only
        // repeat the failure.
        ASSERT_EQ(model, text(s)) << "step " << step;
        ASSERT_EQ(static_cast<int>(model.size()) + 1, s.getUsed());
        ASSERT_LE(s.getUsed(), s.getCapacity());
    }
}

TEST(SoundContainersModel, ArrayFollowsStdVector)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> op(0, 7);
    array<stringc> a;
    std::vector<std::string> model;
    // Tracks whether the array may still be out of order. Pushes clear it; erasing and shrinking
    // keep the order and leave it alone. It decides when the model has to be sorted along with the
    // array.
    bool modelSorted = true;
    for (int step = 0; step < 3000; ++step) {
        switch (op(rng)) {
        case 0:
        case 1: {
            const std::string t = randomText(rng);
            a.pushBack(stringc(t.c_str()));
            model.push_back(t);
            modelSorted = false;
            break;
        }
        case 2:
            if (!model.empty()) {
                const int i = std::uniform_int_distribution<int>(0, a.size() - 1)(rng);
                // Pushes a reference into the array's own block, at times when it is full and must
                // grow.
                a.pushBack(a[i]);
                model.push_back(model[static_cast<size_t>(i)]);
                modelSorted = false;
            }
            break;
        case 3:
            if (!model.empty()) {
                const int i = std::uniform_int_distribution<int>(0, a.size() - 1)(rng);
                a.erase(i);
                model.erase(model.begin() + i);
            }
            break;
        case 4: {
            const int n = std::uniform_int_distribution<int>(0, a.size() + 3)(rng);
            a.reallocate(n);
            if (static_cast<size_t>(n) < model.size())
                model.resize(static_cast<size_t>(n));
            EXPECT_EQ(n, a.getCapacity());
            break;
        }
        case 5:
            // Clears in about one of ten cases, so the array has time to grow in between.
            if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) {
                a.clear();
                model.clear();
                modelSorted = true;
            }
            break;
        case 6: {
            // Half of the searches use a text known to be present. The check for an empty model
            // comes first, because the remainder by its size would divide by zero.
            const std::string t = model.empty() || rng() % 2 ? randomText(rng) : model[rng() % model.size()];
            const int found = a.binarySearch(stringc(t.c_str()));
            // The search sorts the array even when the text is missing, so the model must follow
            // in either case. Equal strings can't be told apart, so both end up with the same
            // sequence.
            if (!modelSorted) {
                std::sort(model.begin(), model.end(), signedLess);
                modelSorted = true;
            }
            const bool present = std::binary_search(model.begin(), model.end(), t, signedLess);
            if (present) {
                ASSERT_GE(found, 0);
                // With duplicates any matching index will do, so the text at that index is
                // compared and not the index.
                EXPECT_EQ(t, model[static_cast<size_t>(found)]);
            } else {
                EXPECT_EQ(-1, found);
            }
            break;
        }
        case 7: {
            const std::string t = model.empty() || rng() % 2 ? randomText(rng) : model[rng() % model.size()];
            const auto it = std::find(model.begin(), model.end(), t);
            // A linear search doesn't sort and gives the first match in the current order, so here
            // the index itself can be compared.
            EXPECT_EQ(it == model.end() ? -1 : static_cast<int>(it - model.begin()), a.linearSearch(stringc(t.c_str())));
            break;
        }
        }
        ASSERT_EQ(static_cast<int>(model.size()), a.size()) << "step " << step;
        ASSERT_LE(a.size(), a.getCapacity());
        for (int i = 0; i < a.size(); ++i)
            ASSERT_EQ(model[static_cast<size_t>(i)], text(a[i])) << "step " << step << " index " << i;
    }
}

TEST(SoundContainersModel, ListFollowsStdList)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> op(0, 5);
    list<int> l;
    std::list<int> model;
    for (int step = 0; step < 3000; ++step) {
        // Half of the operations push and a third erase, so the list tends to grow between the
        // rare clears.
        switch (op(rng)) {
        case 0:
        case 1:
        case 2: {
            const int v = static_cast<int>(rng() % 1000);
            l.pushBack(v);
            model.push_back(v);
            break;
        }
        case 3:
        case 4:
            if (!model.empty()) {
                const int at = static_cast<int>(rng() % model.size());
                auto* node = l.first();
                auto it = model.begin();
                // Neither list has access by index, so both are walked in step to the same
                // position.
                for (int i = 0; i < at; ++i) {
                    node = node->next;
                    ++it;
                }
                // The node is gone after this call. The answer must match std::list's, with null
                // standing for end().
                auto* following = l.erase(node);
                it = model.erase(it);
                if (it == model.end())
                    EXPECT_EQ(nullptr, following);
                else
                    EXPECT_EQ(*it, following->element);
            }
            break;
        case 5:
            if (rng() % 8 == 0) {
                l.clear();
                model.clear();
            }
            break;
        }
        ASSERT_EQ(static_cast<int>(model.size()), l.size());
        std::vector<int> forward, backward;
        for (auto* n = l.first(); n; n = n->next)
            forward.push_back(n->element);
        // Follows the previous links from the end and inserts at the front, which gives the
        // forward order again. A link mended in only one direction makes one of the two lists
        // differ.
        for (auto* n = l.last(); n; n = n->previous)
            backward.insert(backward.begin(), n->element);
        const std::vector<int> expected(model.begin(), model.end());
        ASSERT_EQ(expected, forward) << "step " << step;
        ASSERT_EQ(expected, backward) << "step " << step;
    }
}

} // namespace
