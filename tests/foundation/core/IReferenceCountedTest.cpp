/*
 * Checks that a reference-counted object starts at one, dies when its last reference is released,
 * and keeps a single count when reached through two interfaces.
 */
#include "foundation/core/IReferenceCounted.h"

#include <gtest/gtest.h>

namespace {

using ulx::IReferenceCounted;

// Virtual inheritance gives the combined object one shared base; without it there would be two
// counters, and calls through the combined type would be ambiguous.
struct IFirst : virtual IReferenceCounted {};
struct ISecond : virtual IReferenceCounted {};

struct Both : IFirst, ISecond
{
    explicit Both(bool* destroyed) : destroyed(destroyed) {}
    ~Both() override { *destroyed = true; }
    // Points to a flag outside the object, which can still be read after the destructor has run.
    bool* destroyed;
};

TEST(ReferenceCounted, ReleaseDestroysOnlyAtZero)
{
    bool destroyed = false;
    auto* object = new Both(&destroyed);
    EXPECT_EQ(object->getReferenceCount(), 1);
    EXPECT_EQ(object->getDebugName(), nullptr);
    object->addReference();
    EXPECT_FALSE(object->releaseReference());
    EXPECT_EQ(object->getReferenceCount(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(object->releaseReference());
    EXPECT_TRUE(destroyed);
}

TEST(ReferenceCounted, InterfacesShareOneCount)
{
    bool destroyed = false;
    auto* object = new Both(&destroyed);
    IFirst* first = object;
    ISecond* second = object;
    first->addReference();
    EXPECT_EQ(second->getReferenceCount(), 2);
    EXPECT_FALSE(second->releaseReference());
    EXPECT_TRUE(first->releaseReference());
    EXPECT_TRUE(destroyed);
}

} // namespace
