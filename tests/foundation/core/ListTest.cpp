/*
 * Tests the doubly linked list through its public nodes as well as its methods. A helper turns a
 * list into a vector and verifies the links on the way, so a comparison of contents is also a
 * check of the structure. Fixed cases cover the ends, copying and single-node lists, and a random
 * run compares each step with std::list.
 */
#include "foundation/core/ulxList.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <random>
#include <vector>

namespace {

using ulx::u32;
using ulx::core::list;

// Walks both directions and checks every link and the size.
std::vector<int> contents(const list<int>& l)
{
    std::vector<int> forward;
    // Trails one node behind the walk. The first node must therefore have a null back link, and
    // after the loop this holds the last node, or null for an empty list.
    const list<int>::Node* previous = nullptr;
    for (const list<int>::Node* n = l.getFirst(); n; n = n->next) {
        EXPECT_EQ(n->previous, previous);
        forward.push_back(n->element);
        previous = n;
    }
    EXPECT_EQ(l.getLast(), previous);
    std::vector<int> backward;
    // Inserting at the front undoes the reversed order of the walk, so an intact list gives two
    // equal vectors.
    for (const list<int>::Node* n = l.getLast(); n; n = n->previous)
        backward.insert(backward.begin(), n->element);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(l.getSize(), forward.size());
    return forward;
}

TEST(List, EmptyAndSingleNode)
{
    list<int> l;
    l.clear();
    EXPECT_EQ(l.getFirst(), nullptr);
    EXPECT_EQ(l.getLast(), nullptr);
    EXPECT_EQ(l.getSize(), 0u);
    EXPECT_TRUE(l.begin() == l.end());

    l.pushBack(1);
    EXPECT_EQ(l.getFirst(), l.getLast());
    // Removing the only node has to reset both ends; a stale last pointer would break the next
    // push.
    l.eraseNode(l.getFirst());
    EXPECT_EQ(l.getFirst(), nullptr);
    EXPECT_EQ(l.getLast(), nullptr);
    EXPECT_EQ(l.getSize(), 0u);

    l.pushFront(2);
    EXPECT_EQ(l.getFirst(), l.getLast());
    EXPECT_EQ(contents(l), std::vector<int>{2});
}

TEST(List, InsertAndEraseAtEveryPosition)
{
    list<int> l;
    l.pushBack(2);
    l.pushFront(1);
    l.pushBack(4);
    // Inserting in the middle must also fix the back link of the node that follows; the insertion
    // after it has to move the end of the list instead.
    l.insertAfter(l.getFirst()->next, 3);  // after 2
    l.insertAfter(l.getLast(), 5);         // becomes last
    EXPECT_EQ(contents(l), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(l.getLast()->element, 5);

    l.eraseNode(l.getFirst()->next->next);  // middle
    EXPECT_EQ(contents(l), (std::vector<int>{1, 2, 4, 5}));
    l.eraseNode(l.getFirst());
    EXPECT_EQ(contents(l), (std::vector<int>{2, 4, 5}));
    l.eraseNode(l.getLast());
    EXPECT_EQ(contents(l), (std::vector<int>{2, 4}));

    std::vector<int> iterated;
    for (int v : l)
        iterated.push_back(v);
    EXPECT_EQ(iterated, (std::vector<int>{2, 4}));
    *l.begin() = 9;
    EXPECT_EQ(l.getFirst()->element, 9);
}

TEST(List, ErasingLeavesPointedToObjectsAlone)
{
    int a = 1, b = 2;
    list<int*> l;
    l.pushBack(&a);
    l.pushBack(&b);
    l.eraseNode(l.getFirst());
    // The list owns its nodes but not what pointer elements refer to. Both integers live on the
    // stack, so deleting them here would be an error.
    l.clear();
    EXPECT_EQ(a + b, 3);
    EXPECT_EQ(l.getSize(), 0u);
}

TEST(List, CopiesShareNoNodes)
{
    list<int> original;
    for (int v : {1, 2, 3})
        original.pushBack(v);
    list<int> copy(original);
    list<int> assigned;
    // Gives the target an element of its own, to show that assignment replaces the old contents
    // and does not append to them.
    assigned.pushBack(42);
    assigned = original;
    // Changes the original only after both copies exist, so a shared node would show up in their
    // contents.
    original.getFirst()->element = 100;
    original.eraseNode(original.getLast());
    EXPECT_EQ(contents(copy), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(contents(assigned), (std::vector<int>{1, 2, 3}));
    EXPECT_NE(copy.getFirst(), original.getFirst());

    list<int>& alias = assigned;
    // Self-assignment: clearing the target before reading the source would lose all three
    // elements.
    assigned = alias;
    EXPECT_EQ(contents(assigned), (std::vector<int>{1, 2, 3}));
}

TEST(List, RandomOperationsMatchStdList)
{
    for (unsigned seed : {21u, 22u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
        list<int> l;
        std::list<int> model;
        for (int op = 0; op < 3000; ++op) {
            const int v = static_cast<int>(pick(1000));
            const u32 kind = pick(6);
            // An empty list must not reach pick, which would then divide by zero. In that case the
            // node below is null and the cases that need one do nothing.
            const u32 at = model.empty() ? 0 : pick(static_cast<u32>(model.size()));
            list<int>::Node* node = l.getFirst();
            for (u32 i = 0; node && i < at; ++i)
                node = node->next;
            auto modelAt = std::next(model.begin(), model.empty() ? 0 : at);
            switch (kind) {
            case 0: l.pushBack(v); model.push_back(v); break;
            case 1: l.pushFront(v); model.push_front(v); break;
            case 2:
                if (node) {
                    l.insertAfter(node, v);
                    // std::list inserts before an iterator, so the model steps one further to
                    // match an insertion after the node.
                    model.insert(std::next(modelAt), v);
                }
                break;
            case 3:
            // Two of six kinds erase and three can insert, so the list tends to grow until a
            // clear, which comes up about once in 180 steps.
            case 4:
                if (node) {
                    l.eraseNode(node);
                    model.erase(modelAt);
                }
                break;
            default:
                if (pick(30) == 0) {
                    l.clear();
                    model.clear();
                }
                break;
            }
            // Comparing after each step stops the run at the first operation that breaks the list,
            // and the message names it.
            ASSERT_EQ(contents(l), std::vector<int>(model.begin(), model.end())) << "op " << op;
        }
    }
}

} // namespace
