/*
 * Checks the growable array and the heapsort against fixed results and against std::vector and
 * std::sort. Array contents are flattened to a vector of ints for comparison, and for counted
 * records that step also checks the owned string of each element. The counter of live records is
 * shared by the whole process, so a test that relies on it sets it to zero first and reads it
 * again after an inner scope has destroyed its arrays. The bulk append tests share one template,
 * which prepares two equal arrays, fills one in bulk and the other singly, and compares them.
 */
#include "foundation/core/heapsort.h"
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using ulx::s32;
using ulx::u32;
using ulx::core::array;
using ulx::core::stringc;

// A record with an owned part that counts its live instances, so a test can
// prove an array destroys exactly what it constructed.
struct Tracked
{
    // Both constructors add one and the destructor takes one away. Temporaries count too, so the
    // number matches the elements held only between full statements.
    static int live;
    // Holds the decimal text of value, so a record that was moved in memory or copied only in part
    // shows up as a mismatch between the two.
    stringc name;
    int value = 0;

    // Not explicit, so append(i) with an int builds a temporary record that is gone again by the
    // end of the statement.
    Tracked(int v) : name(stringc::fromInt(v)), value(v) { ++live; }
    Tracked(const Tracked& o) : name(o.name), value(o.value) { ++live; }
    // The target is already a counted instance, so assignment leaves the counter alone.
    Tracked& operator=(const Tracked& o)
    {
        name = o.name;
        value = o.value;
        return *this;
    }
    ~Tracked() { --live; }
    // The only comparison a record offers: sorting and searching arrays of records have to manage
    // without operator==.
    bool operator<(const Tracked& o) const { return value < o.value; }
};
int Tracked::live = 0;

template <typename T>
std::vector<int> values(const array<T>& a)
{
    std::vector<int> out;
    for (const T& e : a) {
        // Must be if constexpr, since a record does not convert to int and the other branch would
        // not compile for it.
        if constexpr (std::is_same_v<T, Tracked>) {
            out.push_back(e.value);
            EXPECT_TRUE(e.name == stringc::fromInt(e.value));
        } else {
            out.push_back(e);
        }
    }
    return out;
}

TEST(Array, AppendGrowsToTwiceCountPlusOne)
{
    array<int> a;
    // A full block of n elements is replaced by one of 2n + 1: 0 gives 1, 1 gives 3, 3 gives 7 and
    // 7 gives 15. In between the capacity stays put.
    const u32 expected[] = {1, 3, 3, 7, 7, 7, 7, 15};
    for (u32 i = 0; i < 8; ++i) {
        a.append(static_cast<int>(i));
        EXPECT_EQ(a.getCapacity(), expected[i]);
        EXPECT_EQ(a.size(), i + 1);
    }
    EXPECT_EQ(a.getLast(), 7);
}

// The appended element lives in the block the append moves.
TEST(Array, AppendingOwnElementWhenFull)
{
    // These are the capacities that growth passes through, so after that many appends the block is
    // exactly full and the next append has to move it.
    for (u32 full : {1u, 3u, 7u}) {
        SCOPED_TRACE(full);
        array<int> ints;
        array<stringc> names;
        for (u32 i = 0; i < full; ++i) {
            ints.append(static_cast<int>(i + 10));
            names.append(stringc::fromInt(static_cast<int>(i + 10)));
        }
        ASSERT_EQ(ints.getCapacity(), ints.size());
        // The argument refers into the old block, so its value must be taken before that block is
        // released.
        ints.append(ints[0]);
        names.append(names[full - 1]);
        EXPECT_EQ(ints.getLast(), 10);
        // The last name was made from (full - 1) + 10, which is full + 9.
        EXPECT_TRUE(names.getLast() == stringc::fromInt(static_cast<int>(full + 9)));
        // With room to spare as well.
        ints.append(ints[1 % ints.size()]);
        // The append has raised the size by one, so size() - 1 gives back the divisor used to pick
        // the element.
        EXPECT_EQ(ints.getLast(), ints[1 % (ints.size() - 1)]);
    }
}

TEST(Array, SortedFlagFollowsAppendAndSort)
{
    array<int> a;
    EXPECT_TRUE(a.isSorted());
    a.append(1);
    // One element is trivially in order, yet append clears the flag without looking at the values.
    EXPECT_FALSE(a.isSorted());
    a.sort();  // one element: nothing happens, the flag stays
    EXPECT_FALSE(a.isSorted());
    a.clearAll();
    EXPECT_TRUE(a.isSorted());

    for (char c : {'d', 'a', 'c', 'b'})
        a.append(c);
    a.sort();
    EXPECT_TRUE(a.isSorted());
    EXPECT_EQ(values(a), (std::vector<int>{'a', 'b', 'c', 'd'}));
    // The new value belongs at the end, and the flag is still cleared.
    a.append('e');
    EXPECT_FALSE(a.isSorted());
}

TEST(Array, ResizeBuffer)
{
    Tracked::live = 0;
    {
        array<Tracked> a;
        for (int i = 0; i < 5; ++i)
            a.append(i);
        a.resizeBuffer(10);
        EXPECT_EQ(a.getCapacity(), 10u);
        EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2, 3, 4}));
        // Shrinking below the count cuts off the tail: of five records the first two stay, and the
        // other three must be destroyed, which the live count shows.
        a.resizeBuffer(2);
        EXPECT_EQ(a.getCapacity(), 2u);
        EXPECT_EQ(values(a), (std::vector<int>{0, 1}));
        EXPECT_EQ(Tracked::live, 2);
        // A capacity of zero gives up the block altogether, and the append further down has to
        // start again from a null pointer.
        a.resizeBuffer(0);
        EXPECT_EQ(a.size(), 0u);
        EXPECT_EQ(a.getCapacity(), 0u);
        EXPECT_EQ(a.constPointer(), nullptr);
        EXPECT_EQ(Tracked::live, 0);
        a.append(7);
        EXPECT_EQ(values(a), (std::vector<int>{7}));
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Array, AssignmentCopiesCapacityCountAndFlags)
{
    array<int> emptyOther;
    array<int> target;
    target.append(1);
    // Assigning an empty array drops the target's block as well as its elements. The flag comes
    // from the source too: it was false after the append and is true now.
    target = emptyOther;
    EXPECT_EQ(target.constPointer(), nullptr);
    EXPECT_EQ(target.getCapacity(), 0u);
    EXPECT_EQ(target.size(), 0u);
    EXPECT_TRUE(target.isSorted());

    array<stringc> source;
    for (const char* n : {"x", "y", "z", "w"})
        source.append(stringc(n));
    array<stringc> copy;
    copy.assign(source);
    // Four appends take the source through capacities 1, 3, 3 and 7. The copy takes over the 7 and
    // does not shrink to the four elements.
    EXPECT_EQ(copy.getCapacity(), 7u);
    EXPECT_EQ(copy.size(), 4u);
    EXPECT_FALSE(copy.isSorted());
    EXPECT_NE(copy.constPointer(), source.constPointer());
    // The strings must have buffers of their own, not just lie in a different block, or the change
    // to the source below would show in the copy.
    EXPECT_NE(copy[0].c_str(), source[0].c_str());
    source[0] = "changed";
    EXPECT_TRUE(copy[0] == stringc("x"));

    const array<stringc> constructed(copy);
    EXPECT_EQ(constructed.getCapacity(), 7u);
    EXPECT_TRUE(constructed[3] == stringc("w"));
}

TEST(Array, SelfAssignmentChangesNothing)
{
    Tracked::live = 0;
    {
        array<Tracked> a;
        for (int i = 0; i < 3; ++i)
            a.append(i);
        // Remembered to show that self-assignment keeps the very same block. An assignment that
        // released its target first would destroy the elements it was about to copy.
        const Tracked* block = a.constPointer();
        array<Tracked>& alias = a;
        a = alias;
        a.assign(alias);
        EXPECT_EQ(a.constPointer(), block);
        EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(Tracked::live, 3);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Array, RemoveAtAndErase)
{
    array<int> single;
    single.append(5);
    single.removeAt(0);
    EXPECT_TRUE(single.empty());
    // Removing the last element keeps the block, unlike clearAll.
    EXPECT_EQ(single.getCapacity(), 1u);

    Tracked::live = 0;
    {
        array<Tracked> records;
        array<int> ints;
        for (int v : {'a', 'b', 'c'}) {
            records.append(v);
            ints.append(v);
        }
        records.removeAt(0);
        ints.removeAt(0);
        EXPECT_EQ(values(records), (std::vector<int>{'b', 'c'}));
        EXPECT_EQ(values(ints), (std::vector<int>{'b', 'c'}));
        EXPECT_EQ(Tracked::live, 2);
        EXPECT_EQ(records.getCapacity(), 3u);

        // Erasing m elements from index start leaves the values in left: {1, 2} on 0 to 4 removes
        // 1 and 2 and leaves 0, 3, 4.
        struct Case { u32 start, m; std::vector<int> left; };
        const Case cases[] = {
            {0, 0, {0, 1, 2, 3, 4}}, {1, 2, {0, 3, 4}}, {0, 5, {}}, {3, 2, {0, 1, 2}}, {0, 1, {1, 2, 3, 4}},
            {1, 4, {0}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.start << "+" << c.m);
            array<Tracked> r;
            array<int> p;
            for (int i = 0; i < 5; ++i) {
                r.append(i);
                p.append(i);
            }
            // The two records left in the outer array count as well, so this is 2 + 5 = 7, and
            // erasing two must bring it to 5.
            const int before = Tracked::live;
            r.erase(c.start, c.m);
            p.erase(c.start, c.m);
            EXPECT_EQ(values(r), c.left);
            EXPECT_EQ(values(p), c.left);
            EXPECT_EQ(Tracked::live, before - static_cast<int>(c.m));
        }
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Array, ClearAll)
{
    array<stringc> a;
    a.append(stringc("x"));
    a.clearAll();
    EXPECT_EQ(a.constPointer(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.getCapacity(), 0u);
    EXPECT_TRUE(a.isSorted());
    // Clearing an array that has no block must be harmless.
    a.clearAll();
    EXPECT_EQ(a.size(), 0u);
}

TEST(Array, SearchSorted)
{
    array<int> empty;
    EXPECT_EQ(empty.searchSorted(1), -1);

    array<int> a;
    for (int c : {'e', 'a', 'c'})
        a.append(c);
    // The search relies on sorted order. Here a, c and e end up at 0, 1 and 2, and the misses
    // below cover a gap, a value past the end and one before the start.
    a.sort();
    EXPECT_EQ(a.searchSorted('c'), 1);
    EXPECT_EQ(a.searchSorted('d'), -1);
    EXPECT_EQ(a.searchSorted('a'), 0);
    EXPECT_EQ(a.searchSorted('e'), 2);
    EXPECT_EQ(a.searchSorted('z'), -1);
    EXPECT_EQ(a.searchSorted(' '), -1);
    // A sub-range, and an empty one.
    EXPECT_EQ(a.searchSorted('a', 1, 2), -1);
    // Both bounds are inclusive, and the result counts from the start of the array, not of the
    // sub-range: e is found at 2.
    EXPECT_EQ(a.searchSorted('e', 1, 2), 2);
    EXPECT_EQ(a.searchSorted('c', 2, 1), -1);

    // Records named by a string order with the signed-character rule.
    array<stringc> names;
    for (const char* n : {"b", "\xE9", "a", "ab"})
        names.append(stringc(n));
    names.sort();
    // As a signed char 0xE9 is -23, which is below 'a' at 97, so the order is \xE9, a, ab, b and
    // "ab" sits at 2.
    EXPECT_TRUE(names[0] == stringc("\xE9"));
    EXPECT_EQ(names.searchSorted(stringc("ab")), 2);
    EXPECT_EQ(names.searchSorted(stringc("abc")), -1);
}

TEST(Heapsort, MatchesStdSortOnRandomDataWithDuplicates)
{
    // A fixed seed gives the same data on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (s32 n : {0, 1, 2, 3, 4, 5, 8, 17, 100, 1000, 4097}) {
        // With range 3 the values are just -1, 0 and 1, which makes long runs of duplicates. The
        // large range gives mostly distinct values.
        for (int range : {3, 1000000}) {
            SCOPED_TRACE(testing::Message() << n << " in " << range);
            std::vector<int> data(static_cast<size_t>(n));
            for (int& v : data)
                v = static_cast<int>(rng() % range) - range / 2;
            std::vector<int> expected = data;
            std::sort(expected.begin(), expected.end());
            ulx::core::heapsort(data.data(), n);
            EXPECT_EQ(data, expected);
        }
    }
    std::vector<int> descending{9, 8, 7, 6, 5, 4, 3, 2, 1};
    ulx::core::heapsort(descending.data(), 9);
    EXPECT_TRUE(std::is_sorted(descending.begin(), descending.end()));
}

TEST(Heapsort, SortsRecordsWithoutLeaking)
{
    Tracked::live = 0;
    {
        std::mt19937 rng(3);
        array<Tracked> a;
        std::vector<int> expected;
        for (int i = 0; i < 300; ++i) {
            // 300 records share 50 possible values, so duplicates are certain. Copies made while
            // sorting must all be gone when the count is read.
            const int v = static_cast<int>(rng() % 50);
            a.append(v);
            expected.push_back(v);
        }
        a.sort();
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(values(a), expected);
        EXPECT_EQ(Tracked::live, 300);
    }
    EXPECT_EQ(Tracked::live, 0);
}

// Random operations on an array of ints and of counted records against
// std::vector; live records must always equal the elements held.
TEST(Array, RandomOperationsMatchStdVector)
{
    Tracked::live = 0;
    for (unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Gives 0 to n - 1 and must not be called with zero, hence the checks for an empty model
        // and the + 1 in the cases below.
        auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
        {
            // This scope ends before the final count, so the arrays are destroyed by then.
            array<int> ints;
            array<Tracked> records;
            std::vector<int> model;
            for (int op = 0; op < 3000; ++op) {
                const u32 kind = pick(10);
                const u32 n = static_cast<u32>(model.size());
                switch (kind) {
                case 0:
                case 1:
                case 2: {
                    const int v = static_cast<int>(pick(100));
                    ints.append(v);
                    records.append(v);
                    model.push_back(v);
                    break;
                }
                case 3:
                    if (n) {
                        const u32 i = pick(n);
                        // Appends an element of the array itself, at times when the block is full
                        // and has to move.
                        ints.append(ints[i]);
                        records.append(records[i]);
                        model.push_back(model[i]);
                    }
                    break;
                case 4:
                    if (n) {
                        const u32 i = pick(n);
                        ints.removeAt(i);
                        records.removeAt(i);
                        model.erase(model.begin() + i);
                    }
                    break;
                case 5: {
                    // The start may equal the size, and then only an empty erase is possible. With
                    // n = 5 and start = 3, m is 0, 1 or 2.
                    const u32 start = pick(n + 1), m = pick(n - start + 1);
                    ints.erase(start, m);
                    records.erase(start, m);
                    model.erase(model.begin() + start, model.begin() + start + m);
                    break;
                }
                case 6: {
                    // Ranges from 0 to n + 4, so it covers dropping the block, cutting off
                    // elements, an exact fit and spare room.
                    const u32 cap = pick(n + 5);
                    ints.resizeBuffer(cap);
                    records.resizeBuffer(cap);
                    // The model follows only the elements, so extra capacity leaves it unchanged.
                    if (cap < n)
                        model.resize(cap, 0);
                    ASSERT_EQ(ints.getCapacity(), cap);
                    break;
                }
                case 7: {
                    ints.sort();
                    records.sort();
                    std::sort(model.begin(), model.end());
                    const int probe = static_cast<int>(pick(100));
                    const s32 at = ints.searchSorted(probe);
                    const bool present = std::binary_search(model.begin(), model.end(), probe);
                    ASSERT_EQ(at != -1, present);
                    if (present) {
                        // With duplicates the search may land on any equal element, so the value
                        // found is compared and not its position.
                        ASSERT_EQ(ints[static_cast<u32>(at)], probe);
                        ASSERT_EQ(records[static_cast<u32>(records.searchSorted(Tracked(probe)))].value, probe);
                    }
                    break;
                }
                case 8: {
                    // Copies and assigns back from a separate block, so this takes the full
                    // copying path and not the self-assignment one. The copies die at the closing
                    // brace, before the live count is checked.
                    const array<int> copyInts(ints);
                    const array<Tracked> copyRecords(records);
                    ints = copyInts;
                    records.assign(copyRecords);
                    break;
                }
                default:
                    // Kind 9 clears only one time in twenty, about once in 200 operations, which
                    // lets the arrays grow in between.
                    if (pick(20) == 0) {
                        ints.clearAll();
                        records.clearAll();
                        model.clear();
                    }
                    break;
                }
                ASSERT_LE(ints.size(), ints.getCapacity());
                ASSERT_EQ(values(ints), model) << "op " << op << " kind " << kind;
                ASSERT_EQ(values(records), model) << "op " << op << " kind " << kind;
                ASSERT_EQ(Tracked::live, static_cast<int>(model.size()));
            }
        }
        ASSERT_EQ(Tracked::live, 0);
    }
}

// A bulk append leaves the array as one append per element would: the same
// elements, count, block size and sorted flag, whatever the start, and from
// elements of the array itself.
template <typename T, typename BulkAppend>
void checkBulkAppendMatchesAppends(BulkAppend bulkAppend)
{
    // Without a reserve the block is full at 1, 3 and 7 elements, so these starts lie on, just
    // below and just above those points.
    for (u32 start : {0u, 1u, 2u, 3u, 6u, 7u, 8u}) {
        for (u32 reserve : {0u, 4u, 20u}) {
            for (u32 n : {0u, 1u, 2u, 5u, 8u, 9u, 40u}) {
                for (bool own : {false, true}) {
                    // A source inside the array cannot be longer than what the array holds.
                    if (own && n > start)
                        continue;
                    SCOPED_TRACE(testing::Message() << start << " " << reserve << " " << n << " " << own);
                    array<T> bulk, single;
                    for (array<T>* a : {&bulk, &single}) {
                        if (reserve)
                            a->resizeBuffer(reserve);
                        for (u32 i = 0; i < start; ++i)
                            a->append(T(static_cast<int>(i)));
                        // Gives one start whose sorted flag is set by a sort: an append of nothing
                        // must keep it, and any real append must clear it.
                        if (start == 2)
                            a->sort();
                    }
                    std::vector<T> others;
                    for (u32 i = 0; i < n; ++i)
                        others.push_back(T(static_cast<int>(100 + i)));
                    // The array's own source is its last n elements, ending right where the new
                    // ones go.
                    const T* source = own ? bulk.constPointer() + (start - n) : others.data();
                    // Copied before the bulk append, which may move the block and leave source
                    // pointing at released memory.
                    std::vector<T> appended(source, source + n);
                    bulkAppend(bulk, source, n);
                    for (const T& e : appended)
                        single.append(e);
                    EXPECT_EQ(values(bulk), values(single));
                    EXPECT_EQ(bulk.size(), single.size());
                    // Growth has to follow the single steps: from 3 full elements, 5 more go
                    // through 7 to 15, so neither 7 nor an exact 8 would match.
                    EXPECT_EQ(bulk.getCapacity(), single.getCapacity());
                    EXPECT_EQ(bulk.isSorted(), single.isSorted());
                }
            }
        }
    }
}

template <typename T>
void checkAppendRangeMatchesAppends()
{
    checkBulkAppendMatchesAppends<T>([](array<T>& a, const T* values, u32 n) { a.appendRange(values, n); });
}

TEST(Array, AppendRangeMatchesOneAppendPerElement)
{
    checkAppendRangeMatchesAppends<int>();
    // Set to zero between the two passes, since only the second one creates records.
    Tracked::live = 0;
    checkAppendRangeMatchesAppends<Tracked>();
    EXPECT_EQ(Tracked::live, 0);
}

// The room handed back lies right after the old elements; filled, the array
// is what appending its values one by one gives.
TEST(Array, AppendUninitialisedLeavesWhatOneAppendPerElementWould)
{
    // Run for int only: std::copy assigns to the room and constructs nothing, so records placed
    // this way would never be counted.
    checkBulkAppendMatchesAppends<int>([](array<int>& a, const int* values, u32 n) {
        // The values may lie in the array, whose block the append may move.
        const std::vector<int> copy(values, values + n);
        const u32 before = a.size();
        int* room = a.appendUninitialised(n);
        // The pointer is read after the call, so the check also holds when the block has moved. No
        // later call reports how much was written, so the size must already include n.
        ASSERT_EQ(room, a.pointer() + before);
        std::copy(copy.begin(), copy.end(), room);
    });
}

} // namespace
