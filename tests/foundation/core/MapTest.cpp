/*
 * Tests the map as an ordered dictionary and as a red-black tree. The checker walks the public
 * nodes recursively and compares colours, parent links, key order and node count with the rules a
 * balanced tree must keep. Random, rising and falling insertions run it after each insert, next to
 * a std::map that supplies the expected results.
 */
#include "foundation/core/ulxMap.h"
#include "foundation/core/ulxString.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using ulx::u32;
using ulx::core::map;

using IntMap = map<int, int>;

// Checks the red-black rules below `node`, the parent links and the key
// order; returns the black height, or -1 after reporting a fault.
int checkSubtree(const IntMap::Node* node, const IntMap::Node* parent, const int* low, const int* high, u32& nodes)
{
    // An empty subtree counts as one black level, which lets nodes with one child and leaves go
    // through the same comparison below.
    if (!node)
        return 1;
    ++nodes;
    EXPECT_EQ(node->parent, parent) << "key " << node->key;
    // The bounds come from the ancestors, and null means no limit on that side. Checking only
    // against the parent would miss a key placed in the wrong subtree further up. Both comparisons
    // are strict, so a duplicate key fails too.
    if (low) {
        EXPECT_LT(*low, node->key);
    }
    if (high) {
        EXPECT_LT(node->key, *high);
    }
    if (node->red) {
        EXPECT_FALSE(node->left && node->left->red) << "red-red at " << node->key;
        EXPECT_FALSE(node->right && node->right->red) << "red-red at " << node->key;
    }
    const int left = checkSubtree(node->left, node, low, &node->key, nodes);
    const int right = checkSubtree(node->right, node, &node->key, high, nodes);
    EXPECT_EQ(left, right) << "black heights differ below " << node->key;
    // Red nodes add nothing to the height. With a black root 2 and red children 1 and 3, each
    // child returns 1 and the root returns 2.
    return left + (node->red ? 0 : 1);
}

void expectRedBlack(const IntMap& m)
{
    if (m.getRoot()) {
        EXPECT_FALSE(m.getRoot()->red);
    }
    u32 nodes = 0;
    checkSubtree(m.getRoot(), nullptr, nullptr, nullptr, nodes);
    // An unbalanced count means that a node was lost from the tree or that the size was not kept
    // up; an empty map passes with zero on both sides.
    EXPECT_EQ(nodes, m.getSize());
}

TEST(Map, ThreeAscendingKeysRotateAroundTheMiddle)
{
    IntMap m;
    EXPECT_EQ(m.getRoot(), nullptr);
    EXPECT_EQ(m.find(1), nullptr);
    // Without rebalancing, these keys would form a chain with 1 at the root.
    for (int k : {1, 2, 3})
        EXPECT_TRUE(m.insert(k, k * 10));
    const IntMap::Node* root = m.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->key, 2);
    EXPECT_FALSE(root->red);
    ASSERT_NE(root->left, nullptr);
    ASSERT_NE(root->right, nullptr);
    EXPECT_EQ(root->left->key, 1);
    EXPECT_EQ(root->right->key, 3);
    EXPECT_TRUE(root->left->red);
    EXPECT_TRUE(root->right->red);
    expectRedBlack(m);
}

TEST(Map, DuplicateKeyChangesNothing)
{
    IntMap m;
    EXPECT_TRUE(m.insert(5, 50));
    EXPECT_TRUE(m.insert(3, 30));
    // The result tells the caller that the key was taken; the first value, 50, stays in place.
    EXPECT_FALSE(m.insert(5, 99));
    EXPECT_EQ(m.getSize(), 2u);
    ASSERT_NE(m.find(5), nullptr);
    EXPECT_EQ(m.find(5)->value, 50);
    EXPECT_EQ(m.find(4), nullptr);
}

TEST(Map, ClearAllFreesEverythingAndTheMapStaysUsable)
{
    // Owned values show under the leak checker if a node is missed.
    map<char16_t, ulx::core::stringc> m;
    for (char16_t k = 0; k < 200; ++k)
        m.insert(static_cast<char16_t>((k * 37) % 200), ulx::core::stringc::fromInt(k));
    EXPECT_EQ(m.getSize(), 200u);
    m.clearAll();
    EXPECT_EQ(m.getRoot(), nullptr);
    EXPECT_EQ(m.getSize(), 0u);
    m.clearAll();
    EXPECT_TRUE(m.insert(u'a', ulx::core::stringc("x")));
    EXPECT_TRUE(m.find(u'a')->value == ulx::core::stringc("x"));
}

TEST(Map, RandomInsertsKeepTheTreeRedBlack)
{
    enum Order { Random, Ascending, Descending };
    for (Order order : {Random, Ascending, Descending}) {
        SCOPED_TRACE(order);
        std::mt19937 rng(31 + order);
        IntMap m;
        std::map<int, int> model;
        for (int i = 0; i < 3000; ++i) {
            // Random keys come from 2000 values over 3000 inserts, so duplicates are certain; the
            // other two orders never repeat a key.
            const int key = order == Random ? static_cast<int>(rng() % 2000) : order == Ascending ? i : -i;
            const int value = static_cast<int>(rng());
            // emplace also leaves an existing key alone, so its flag and the stored value are
            // exactly what the map must match.
            const bool fresh = model.emplace(key, value).second;
            ASSERT_EQ(m.insert(key, value), fresh);
            ASSERT_EQ(m.getSize(), model.size());
            expectRedBlack(m);
            // The checker reports without stopping the test, so the loop has to end here or one
            // fault would be reported again at each later insert.
            if (::testing::Test::HasFailure())
                return;
            // Falling keys are zero or negative, so the probes move to the range -2000 to -1,
            // where they can find something.
            const int probe = static_cast<int>(rng() % 2000) - (order == Descending ? 2000 : 0);
            const IntMap::Node* hit = m.find(probe);
            const auto expected = model.find(probe);
            ASSERT_EQ(hit != nullptr, expected != model.end());
            if (hit) {
                ASSERT_EQ(hit->value, expected->second);
            }
        }
        for (const auto& [key, value] : model)
            ASSERT_EQ(m.find(key)->value, value);
    }
}

} // namespace
