// Tab order: the candidate rules of the tab search and the automatic order
// a tab stop or tab group takes.

#include "GUITestSupport.h"

namespace ulx::gui::test {
namespace {

using GUIElementTabOrderTest = GUITest;

TestElement* tabStop(IGUIElement* parent, s32 id, s32 order, bool group = false)
{
    TestElement* element = addTestElement(parent, id, core::recti(0, 0, 10, 10));
    element->setTabStop(true);
    element->setTabGroup(group);
    element->setTabOrder(order);
    return element;
}

// A stop whose order is kept as given, negative ones too, as reading a GUI
// file keeps it.
class StoredOrderStop : public TestElement
{
public:
    StoredOrderStop(IGUIElement* parent, s32 id, s32 order) : TestElement(parent, id)
    {
        IsTabStop = true;
        TabOrder = order;
    }
};

s32 idOf(const IGUIElement* element)
{
    return element ? element->id() : -100;
}

TEST_F(GUIElementTabOrderTest, TheSearchFollowsTheCandidateRules)
{
    // A group of stops with a tie, a negative order, a nested container, a
    // hidden stop at the top level and one further down, and a nested group.
    TestElement* group = addTestElement(root(), 10, core::recti(0, 0, 100, 100));
    group->setTabGroup(true);
    tabStop(group, 1, 4);
    tabStop(group, 2, 4);
    TestElement* container = addTestElement(group, 3, core::recti(0, 0, 50, 50));
    tabStop(container, 4, 6);
    tabStop(container, 5, 5)->setVisible(false);
    (new StoredOrderStop(group, 6, -2))->releaseReference();
    TestElement* nested = tabStop(group, 7, 1, true);
    tabStop(nested, 8, 2);
    tabStop(group, 9, 3)->setVisible(false);

    struct Case
    {
        IGUIElement* searchRoot;
        s32 start;
        bool reverse, groupMode, includeInvisible;
        bool exact;
        s32 closest, first; // ids; first is not looked at after an exact match
    };
    const Case cases[] = {
        // Forward: the lowest order above the start, wrapping to the lowest
        // of all; ties keep the first one met.
        {group, 0, false, false, false, false, 1, 6},
        {group, 3, false, false, false, true, 1, 0},
        // Hidden stops below the top level never count.
        {group, 4, false, false, false, false, 4, 6},
        // The nested group's stops are not searched outside group mode.
        {group, 1, false, false, false, false, 1, 6},
        // A hidden stop at the top level counts only when asked for.
        {group, 2, false, false, false, false, 1, 6},
        {group, 2, false, false, true, true, 9, 0},
        // Reverse: the highest order below the start, wrapping to the highest.
        {group, 9, true, false, false, false, 4, 4},
        {group, 5, true, false, false, true, 1, 0},
        {group, 6, true, false, false, false, 1, 4},
        // Backwards from -1 nothing matches exactly, not even order -2.
        {group, -1, true, false, false, false, 6, 4},
        // Group mode looks for tab groups that are tab stops.
        {root(), 0, false, true, false, true, 7, 0},
        {root(), 1, false, true, false, false, -100, 7},
    };
    for (const Case& c : cases) {
        IGUIElement* first = nullptr;
        IGUIElement* closest = nullptr;
        const bool exact = c.searchRoot->nextTabElement(c.start, c.reverse, c.groupMode, first, closest,
                                                        c.includeInvisible);
        const auto where = ::testing::Message() << "start " << c.start << (c.reverse ? " reverse" : " forward")
                                                << (c.groupMode ? " groups" : "")
                                                << (c.includeInvisible ? " with hidden" : "");
        EXPECT_EQ(exact, c.exact) << where;
        EXPECT_EQ(idOf(closest), c.closest) << where;
        if (!c.exact) {
            EXPECT_EQ(idOf(first), c.first) << where;
        }
    }
}

TEST_F(GUIElementTabOrderTest, ANegativeOrderTakesTheOneAfterTheHighestOfTheGroup)
{
    TestElement* group = addTestElement(root(), 10, core::recti(0, 0, 100, 100));
    group->setTabGroup(true);

    // Alone in its group, a stop counts itself as 0 and takes 1.
    TestElement* lone = tabStop(group, 1, -1);
    EXPECT_EQ(lone->tabOrder(), 1);

    tabStop(group, 2, 2);
    tabStop(group, 3, 5)->setVisible(false); // hidden, at the top level: counts
    TestElement* container = addTestElement(group, 4, core::recti(0, 0, 50, 50));
    tabStop(container, 5, 7);
    TestElement* nested = addTestElement(group, 6, core::recti(0, 0, 50, 50));
    nested->setTabGroup(true);
    tabStop(nested, 7, 20); // another group's order: does not count
    EXPECT_EQ(tabStop(container, 8, -1)->tabOrder(), 8);

    // An explicit order is taken as it is.
    EXPECT_EQ(tabStop(group, 9, 3)->tabOrder(), 3);

    // Outside any tab group there is nothing to follow: 0.
    EXPECT_EQ(tabStop(root(), 11, -1)->tabOrder(), 0);

    // A tab group follows the other tab groups of the whole tree.
    group->setTabStop(true);
    group->setTabOrder(4);
    TestElement* nextGroup = tabStop(root(), 12, -1, true);
    EXPECT_EQ(nextGroup->tabOrder(), 5);
}

} // namespace
} // namespace ulx::gui::test
