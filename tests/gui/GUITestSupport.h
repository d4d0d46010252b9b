#pragma once
// The fixture of the element tests: a parentless element over an 800 x 600
// screen stands for the environment's root, and the leak check runs after
// everything the test made is gone.

#include "support/GUITestKit.h"
#include "support/Held.h"

#include <gtest/gtest.h>

namespace ulx::gui::test {

using ulx::test::addTestElement;
using ulx::test::TestElement;

class GUITest : public ::testing::Test
{
protected:
    TestElement* root() const { return Root.get(); }

    // Moves and sizes the root the way the environment does when the screen
    // changes: a new desired rectangle and an update of the whole tree.
    void resizeRoot(const core::recti& rectangle) { Root->setDesiredRect(rectangle); }

    ulx::test::GUILeakCheck LeakCheck;
    ulx::test::Held<TestElement> Root{new TestElement(nullptr, 0, core::recti(0, 0, 800, 600))};
};

} // namespace ulx::gui::test
