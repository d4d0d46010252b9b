// The display-mode list: order, duplicates, range checks and the choice of
// the closest resolution.
#include "foundation/device/CVideoModeList.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace ulx::video {
namespace {

using core::size2di;

// A plain aggregate, so the tables below can write a mode as three numbers in braces.
struct Mode
{
    s32 width, height, depth;
};

// Adds in the order given, which lets a test choose an unsorted order and leave the sorting to the
// list.
void addModes(CVideoModeList& list, std::initializer_list<Mode> modes)
{
    for (const Mode& m : modes)
        list.addMode(size2di(m.width, m.height), m.depth);
}

// Copies the list in index order into tuples, so one comparison checks order, duplicates and
// content together. Tuples compare by width, then height, then depth, which is the order the list
// has to keep.
std::vector<std::tuple<s32, s32, s32>> listed(const CVideoModeList& list)
{
    std::vector<std::tuple<s32, s32, s32>> modes;
    for (s32 i = 0; i < list.modeCount(); ++i)
        modes.emplace_back(list.modeResolution(i).Width, list.modeResolution(i).Height, list.modeDepth(i));
    return modes;
}

TEST(VideoModeListTest, KeepsModesSortedAndListsEachOnce)
{
    CVideoModeList list;
    // Four additions leave three modes. 640 x 480 at 16 bits was added twice and is listed once,
    // while the two 800 x 600 modes differ in depth and both stay, the smaller depth first.
    addModes(list, {{800, 600, 32}, {640, 480, 16}, {800, 600, 16}, {640, 480, 16}});
    EXPECT_EQ(listed(list), (std::vector<std::tuple<s32, s32, s32>>{{640, 480, 16}, {800, 600, 16}, {800, 600, 32}}));
}

TEST(VideoModeListTest, ManyModesInAnyOrderComeOutSortedAndUnique)
{
    CVideoModeList list;
    // The set is the reference: it sorts by the same three values and drops duplicates by itself.
    std::set<std::tuple<s32, s32, s32>> expected;
    u32 seed = 12345;
    auto next = [&seed](u32 range) {
        // Unsigned arithmetic wraps by definition, and the fixed seed repeats the same modes on
        // each run. The result uses the upper bits, since the low bits of such a generator repeat
        // quickly. The first call turns 12345 into 3554416254; shifted that is 54236, and modulo 6
        // it is 2, so the first width is 2 * 320 - 320 = 320.
        seed = seed * 1103515245u + 12345u;
        return static_cast<s32>((seed >> 16) % range);
    };
    for (int i = 0; i < 500; ++i) {
        // Few distinct values, so duplicates and equal widths are common;
        // negative values sort by signed comparison.
        const s32 w = next(6) * 320 - 320, h = next(5) * 240, d = 8 << next(3);
        list.addMode(size2di(w, h), d);
        expected.emplace(w, h, d);
    }
    const std::vector<std::tuple<s32, s32, s32>> sortedUnique(expected.begin(), expected.end());
    EXPECT_EQ(listed(list), sortedUnique);
}

TEST(VideoModeListTest, OutOfRangeQueriesAnswerZero)
{
    CVideoModeList list;
    addModes(list, {{640, 480, 16}, {800, 600, 32}});
    // With two modes, 2 is the first index past the end. The extreme values catch index arithmetic
    // that overflows.
    for (const s32 index : {-1, 2, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(list.modeResolution(index), size2di(0, 0));
        EXPECT_EQ(list.modeDepth(index), 0);
    }
    EXPECT_EQ(list.modeResolution(list.modeCount()), size2di(0, 0));
}

TEST(VideoModeListTest, DesktopModeIsZeroUntilSet)
{
    CVideoModeList list;
    EXPECT_EQ(list.desktopResolution(), size2di(0, 0));
    EXPECT_EQ(list.desktopDepth(), 0);
    list.setDesktopMode(32, size2di(1920, 1080));
    EXPECT_EQ(list.desktopResolution(), size2di(1920, 1080));
    EXPECT_EQ(list.desktopDepth(), 32);
    // The desktop mode is kept apart from the list, so setting it adds no entry.
    EXPECT_EQ(list.modeCount(), 0);
}

TEST(VideoModeListTest, ClosestResolution)
{
    struct Case
    {
        const char* name;
        std::vector<Mode> modes;
        size2di minimum, maximum, expected;
    };
    const std::vector<Mode> three = {{800, 600, 32}, {640, 480, 16}, {800, 600, 16}};
    // A mode is within the bounds when both its sides are. If none is, the area nearest to the
    // area of either bound decides. In "distance to either bound" the modes have areas 10000 and
    // 1000000 and the bounds 40000 and 980100. The distances are 30000 and 19900, so the second
    // mode wins.
    const Case cases[] = {
        {"a mode within the bounds", three, {700, 500}, {900, 700}, {800, 600}},
        {"none within: the nearest area", three, {1000, 1000}, {1200, 1200}, {800, 600}},
        {"none within, below: the nearest area", three, {10, 10}, {20, 20}, {640, 480}},
        {"the largest within wins", three, {0, 0}, {5000, 5000}, {800, 600}},
        {"bounds are inclusive", three, {640, 480}, {640, 480}, {640, 480}},
        {"width in, height out is not within", {{640, 480, 16}, {1024, 768, 16}}, {600, 500}, {700, 1000}, {640, 480}},
        {"equal distances: the first", {{100, 100, 16}, {300, 100, 16}}, {200, 100}, {200, 100}, {100, 100}},
        {"distance to either bound", {{100, 100, 16}, {1000, 1000, 16}}, {200, 200}, {990, 990}, {1000, 1000}},
        {"no modes", {}, {0, 0}, {1000, 1000}, {0, 0}},
        {"one mode, whatever the bounds", {{320, 200, 8}}, {1000, 1000}, {2000, 2000}, {320, 200}},
        // 70000 x 70000 and 65536 x 65536 wrap in 32 bits and would make
        // 1000 x 1000 look nearest.
        {"areas beyond 32 bits", {{1000, 1000, 32}, {65536, 65536, 32}}, {70000, 70000}, {70000, 70000}, {65536, 65536}},
        {"largest sides", {{1, 1, 32}, {INT32_MAX, INT32_MAX, 32}}, {INT32_MAX - 1, 1}, {INT32_MAX - 1, 1},
         {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVideoModeList list;
        for (const Mode& m : c.modes)
            list.addMode(size2di(m.width, m.height), m.depth);
        EXPECT_EQ(list.closestResolution(c.minimum, c.maximum), c.expected);
    }
}

} // namespace
} // namespace ulx::video
