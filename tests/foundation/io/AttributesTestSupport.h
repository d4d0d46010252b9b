#pragma once
// What the attribute bag tests share: a bag held for the length of a test.

#include "foundation/io/CAttributes.h"
#include "video/IVideoDriver.h"

namespace ulx::test {

// A new bag, released at the end of the scope; texture attributes use
// `driver` when there is one.
struct Bag
{
    explicit Bag(video::IVideoDriver* driver = nullptr) : bag(new io::CAttributes(driver)) {}
    ~Bag() { bag->releaseReference(); }
    Bag(const Bag&) = delete;
    Bag& operator=(const Bag&) = delete;
    io::CAttributes* operator->() const { return bag; }
    io::CAttributes* bag;
};

} // namespace ulx::test
