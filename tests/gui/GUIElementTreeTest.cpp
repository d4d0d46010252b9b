// The element tree: who holds which reference, moving and removing
// children, refusing loops, drawing and event order, and the searches by
// point, by id and by ancestry.

#include "GUITestSupport.h"

#include <string>
#include <vector>

namespace ulx::gui::test {
namespace {

using GUIElementTreeTest = GUITest;

// Gives the ids of the direct children in list order, so one comparison checks both who is in the
// list and where.
std::vector<s32> childIds(const IGUIElement* element)
{
    std::vector<s32> ids;
    for (const IGUIElement* child : element->children())
        ids.push_back(child->id());
    return ids;
}

TEST_F(GUIElementTreeTest, TheParentHoldsTheOnlyReferenceAndReleasesItWhenItLetsGo)
{
    // A count of 1 right after creation means the parent alone owns the element; the raw pointers
    // here dangle as soon as that parent releases it.
    TestElement* a = addTestElement(root(), 1, core::recti(0, 0, 10, 10));
    TestElement* b = addTestElement(root(), 2, core::recti(0, 0, 10, 10));
    TestElement* c = addTestElement(a, 3, core::recti(0, 0, 10, 10));
    EXPECT_EQ(c->getReferenceCount(), 1);
    EXPECT_EQ(c->parent(), a);

    // Moving to another parent keeps the one reference.
    b->addChild(c);
    EXPECT_EQ(c->getReferenceCount(), 1);
    EXPECT_EQ(c->parent(), b);
    EXPECT_TRUE(a->children().empty());
    EXPECT_EQ(childIds(b), std::vector<s32>{3});

    // Adding an element again moves it to the end of its own parent.
    TestElement* d = addTestElement(b, 4, core::recti(0, 0, 10, 10));
    b->addChild(c);
    // The list was 3, 4 before the call, so 4, 3 shows that c was moved and not listed twice.
    EXPECT_EQ(childIds(b), (std::vector<s32>{4, 3}));
    EXPECT_EQ(c->getReferenceCount(), 1);

    // Removing releases the parent's reference.
    c->addReference();
    // The extra reference taken just before keeps c alive here. Without it the parent's release
    // would destroy c and the checks below would read freed memory.
    b->removeChild(c);
    EXPECT_EQ(c->getReferenceCount(), 1);
    EXPECT_EQ(c->parent(), nullptr);
    b->removeChild(c); // not a child any more: nothing
    EXPECT_EQ(c->getReferenceCount(), 1);
    c->releaseReference();

    // A destroyed parent lets its children go.
    d->addReference();
    // Only the root holds b, so this destroys it and b must not be used again. The count of d
    // falls from 2 to 1, the one taken above.
    b->remove();
    EXPECT_EQ(d->getReferenceCount(), 1);
    EXPECT_EQ(d->parent(), nullptr);
    d->releaseReference();
    EXPECT_EQ(childIds(root()), std::vector<s32>{1});
}

TEST_F(GUIElementTreeTest, AnElementIsNeverAddedBelowItselfOrBelowItsDescendants)
{
    TestElement* a = addTestElement(root(), 1, core::recti(0, 0, 100, 100));
    TestElement* b = addTestElement(a, 2, core::recti(0, 0, 50, 50));
    TestElement* c = addTestElement(b, 3, core::recti(0, 0, 20, 20));

    // The refused targets go upwards: the element itself, its parent, its grandparent, the root,
    // and last a null pointer. The checks below expect the same tree as before the calls.
    a->addChild(a);
    c->addChild(c);
    b->addChild(a);
    c->addChild(a);
    c->addChild(root());
    c->addChild(nullptr);

    EXPECT_EQ(a->parent(), root());
    EXPECT_EQ(b->parent(), a);
    EXPECT_EQ(c->parent(), b);
    EXPECT_EQ(root()->parent(), nullptr);
    EXPECT_EQ(childIds(root()), std::vector<s32>{1});
    EXPECT_EQ(childIds(a), std::vector<s32>{2});
    EXPECT_EQ(childIds(b), std::vector<s32>{3});
    EXPECT_TRUE(c->children().empty());
    // A refused call must not touch the counts either: one too many would leak the element, one
    // too few would free it while it is still listed.
    for (const TestElement* e : {a, b, c})
        EXPECT_EQ(e->getReferenceCount(), 1) << e->id();

    // Every walk of the tree still ends.
    resizeRoot(core::recti(0, 0, 400, 300));
    root()->draw();
    // All three elements start at the root's corner, so (5, 5) lies in each of them and the
    // deepest, c, is the answer.
    EXPECT_EQ(root()->elementAt(core::position2di(5, 5)), c);
    EXPECT_TRUE(root()->isDescendant(c));
}

TEST_F(GUIElementTreeTest, DrawingVisitsVisibleChildrenInListOrder)
{
    // All the elements write into this one list, so it shows their calls in order across the whole
    // tree.
    std::vector<std::string> trace;
    TestElement* a = addTestElement(root(), 1, core::recti(0, 0, 10, 10), &trace);
    addTestElement(a, 11, core::recti(0, 0, 10, 10), &trace);
    TestElement* b = addTestElement(root(), 2, core::recti(0, 0, 10, 10), &trace);
    addTestElement(b, 21, core::recti(0, 0, 10, 10), &trace);
    addTestElement(root(), 3, core::recti(0, 0, 10, 10), &trace);

    b->setVisible(false);
    root()->draw();
    root()->afterDraw(1234);
    // The hidden b is still called itself, so 2 appears for both passes, but it does not pass the
    // call on: 21 appears in neither.
    EXPECT_EQ(trace, (std::vector<std::string>{"draw 1", "draw 11", "draw 2", "draw 3", "afterDraw 1 1234",
                                               "afterDraw 11 1234", "afterDraw 2 1234", "afterDraw 3 1234"}));

    trace.clear();
    // Moves a to the end of the root's list, which becomes 2, 3, 1. Later children are drawn
    // later, hence on top.
    EXPECT_TRUE(root()->bringToFront(a));
    // b is a child of the root and not of a, so the call fails and no order changes.
    EXPECT_FALSE(a->bringToFront(b));
    root()->setVisible(false);
    root()->draw();
    EXPECT_TRUE(trace.empty());
    root()->setVisible(true);
    root()->draw();
    EXPECT_EQ(trace, (std::vector<std::string>{"draw 2", "draw 3", "draw 1", "draw 11"}));
}

TEST_F(GUIElementTreeTest, EventsRiseToTheFirstElementThatTakesThem)
{
    std::vector<std::string> trace;
    TestElement* a = addTestElement(root(), 1, core::recti(0, 0, 10, 10), &trace);
    TestElement* b = addTestElement(a, 2, core::recti(0, 0, 10, 10), &trace);
    const SEngineEvent click = ulx::test::mouseEvent(EMK_LEFT_PRESSED, 5, 5);

    // The handler is called directly, so the click position plays no part: b declines, its parent
    // a declines, and false comes back.
    EXPECT_FALSE(b->handleEvent(click));
    EXPECT_EQ(trace, (std::vector<std::string>{"event 2", "event 1"}));

    trace.clear();
    a->Consume = true;
    // The trace is the same as before because b is still asked first; the difference is a's true,
    // which comes back through b.
    EXPECT_TRUE(b->handleEvent(ulx::test::guiEvent(EGUIEventKind::ButtonClicked, b)));
    EXPECT_EQ(trace, (std::vector<std::string>{"event 2", "event 1"}));
}

TEST_F(GUIElementTreeTest, ElementAtFindsTheTopmostVisibleElementWhateverItsState)
{
    TestElement* a = addTestElement(root(), 1, core::recti(0, 0, 50, 50));
    TestElement* b = addTestElement(root(), 2, core::recti(25, 25, 75, 75));
    // Relative to b at (25, 25), so inner covers (35, 35) to (45, 45) on the screen. That leaves
    // (30, 30) to a and b alone, while (40, 40) lies in all three.
    TestElement* inner = addTestElement(b, 3, core::recti(10, 10, 20, 20));
    const core::position2di overlap(30, 30);
    const core::position2di onInner(40, 40);

    // b was added after a, so it lies on top where they overlap.
    EXPECT_EQ(root()->elementAt(overlap), b);
    EXPECT_EQ(root()->elementAt(onInner), inner);
    EXPECT_EQ(root()->elementAt(core::position2di(10, 10)), a);
    EXPECT_EQ(root()->elementAt(core::position2di(700, 500)), root());
    EXPECT_EQ(root()->elementAt(core::position2di(801, 10)), nullptr);

    // Disabled elements and sub-elements are found like any other.
    b->setEnabled(false);
    inner->setSubElement(true);
    EXPECT_EQ(root()->elementAt(overlap), b);
    EXPECT_EQ(root()->elementAt(onInner), inner);

    // Bringing a to the front puts it on top.
    root()->bringToFront(a);
    EXPECT_EQ(root()->elementAt(overlap), a);

    // A hidden element hides its whole subtree.
    b->setVisible(false);
    EXPECT_EQ(root()->elementAt(onInner), a);
    // Only b covers (60, 60), so with b hidden the point falls through to the root.
    EXPECT_EQ(root()->elementAt(core::position2di(60, 60)), root());
    // Asking the hidden element directly gives null too, although the point lies inside it and its
    // child.
    EXPECT_EQ(b->elementAt(onInner), nullptr);
}

TEST_F(GUIElementTreeTest, FindByIdSearchesDepthFirstWhenAskedTo)
{
    // Id 7 is used twice, once below a and once directly under the root, so the result tells which
    // search order was taken.
    TestElement* a = addTestElement(root(), 1, core::recti(0, 0, 10, 10));
    TestElement* deep = addTestElement(a, 7, core::recti(0, 0, 10, 10));
    TestElement* deeper = addTestElement(deep, 8, core::recti(0, 0, 10, 10));
    TestElement* later = addTestElement(root(), 7, core::recti(0, 0, 10, 10));

    EXPECT_EQ(root()->findById(1), a);
    // Without searching children only direct children count.
    EXPECT_EQ(root()->findById(7), later);
    EXPECT_EQ(root()->findById(8), nullptr);
    // Searching children, a's subtree comes before the later sibling.
    EXPECT_EQ(root()->findById(7, true), deep);
    EXPECT_EQ(root()->findById(8, true), deeper);
    EXPECT_EQ(root()->findById(99, true), nullptr);
    EXPECT_EQ(root()->findById(0, true), nullptr); // the root itself is not searched
}

TEST_F(GUIElementTreeTest, IsDescendantLooksUpFromTheOtherElement)
{
    TestElement* a = addTestElement(root(), 1, core::recti(0, 0, 10, 10));
    TestElement* b = addTestElement(a, 2, core::recti(0, 0, 10, 10));
    TestElement* sibling = addTestElement(root(), 3, core::recti(0, 0, 10, 10));

    EXPECT_TRUE(root()->isDescendant(b));
    EXPECT_TRUE(a->isDescendant(b));
    EXPECT_FALSE(b->isDescendant(a));
    // The parents of b are a and then the root; the sibling is not among them.
    EXPECT_FALSE(sibling->isDescendant(b));
    EXPECT_FALSE(root()->isDescendant(nullptr));
    // An element with a parent is not its own descendant; one without is.
    EXPECT_FALSE(b->isDescendant(b));
    EXPECT_TRUE(root()->isDescendant(root()));
}

TEST_F(GUIElementTreeTest, TypeNamesComeFromTheTableAndTheRootHasNone)
{
    EXPECT_EQ(root()->typeName(), nullptr);
    struct Case
    {
        EGUIElementType type;
        const char* name;
    };
    const Case cases[] = {{EGUIET_BUTTON, "button"}, {EGUIET_LIST_BOX, "listBox"}, {EGUIET_TAB, "tab"},
                          {EGUIET_WINDOW, "window"}, {EGUIElementType(22), nullptr}};
    for (const Case& c : cases) {
        // With a null parent no tree owns the element, so the holder keeps it for this one pass of
        // the loop.
        ulx::test::Held<TestElement> element(new TestElement(nullptr, -1, core::recti(), nullptr, nullptr, c.type));
        if (c.name) {
            // Names are compared as text here, since equal strings may have different addresses;
            // the null case below needs a plain pointer comparison.
            EXPECT_STREQ(element->typeName(), c.name);
        } else {
            EXPECT_EQ(element->typeName(), nullptr);
        }
    }
}

TEST_F(GUIElementTreeTest, MoveShiftsTheDesiredRectAndUpdates)
{
    TestElement* a = addTestElement(root(), 1, core::recti(10, 10, 30, 30));
    TestElement* b = addTestElement(a, 2, core::recti(5, 5, 10, 10));
    // Both corners shift by (-4, 6): (10, 10) becomes (6, 16) and (30, 30) becomes (26, 36), so
    // the size stays 20 x 20.
    a->move(core::position2di(-4, 6));
    EXPECT_EQ(a->desiredRect(), core::recti(6, 16, 26, 36));
    // The child's own rectangle is unchanged, but its absolute one follows a's new corner without
    // a further call: 5 + 6 = 11 and 5 + 16 = 21.
    EXPECT_EQ(b->absoluteRect(), core::recti(11, 21, 16, 26));
}

} // namespace
} // namespace ulx::gui::test
