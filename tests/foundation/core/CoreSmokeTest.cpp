/*
 * Smoke test that uses strings, an array, a list and a map together, then takes a block from one
 * allocator type and frees it through another.
 */
#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxList.h"
#include "foundation/core/ulxMap.h"
#include "foundation/core/ulxString.h"

#include <gtest/gtest.h>

TEST(CoreSmoke, ContainersOfStrings)
{
    ulx::core::array<ulx::core::stringc> names;
    names.append("b");
    names.append("a");
    names.sort();
    // Sorting turns b, a into a, b, which moves "b" from index 0 to index 1, the position expected
    // here.
    EXPECT_EQ(names.searchSorted("b"), 1);
    ulx::core::stringw wide = "x";
    wide += u'y';
    EXPECT_TRUE(wide.equalsText(u"xy"));
    ulx::core::list<int> l;
    l.pushBack(1);
    ulx::core::map<int, int> m;
    EXPECT_TRUE(m.insert(1, 2));
    EXPECT_EQ(m.find(1)->value, 2);
}

// Every allocator draws from one heap, so blocks may change hands.
TEST(Allocator, BlocksMayBeReturnedThroughAnyAllocator)
{
    ulx::core::ulxAllocator<int> ints;
    ulx::core::ulxAllocator<char> chars;
    void* block = ints.allocateBytes(64);
    ASSERT_NE(block, nullptr);
    chars.freeBlock(block);
    chars.freeBlock(nullptr);
}
