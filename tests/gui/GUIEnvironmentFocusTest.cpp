// The environment's focus, hover and event routing: clicks that move or clear
// the focus, the vetoes of FocusLost and Focused, Tab, Shift+Tab and Ctrl+Tab
// through the tab orders, and elements that leave the tree inside their own
// handlers.

#include "GUIEnvironmentTestSupport.h"

namespace ulx::gui::test {
namespace {

using Kind = EGUIEventKind;
using Event = std::tuple<EGUIEventKind, IGUIElement*, IGUIElement*>;

class GUIEnvironmentFocusTest : public GUIEnvironmentTest
{
protected:
    ProbeElement* a = addProbe(1, core::recti(10, 10, 50, 50));
    ProbeElement* b = addProbe(2, core::recti(100, 10, 150, 50));
};

TEST_F(GUIEnvironmentFocusTest, ALeftClickFocusesTheElementAndOneOnTheRootClearsTheFocus)
{
    EXPECT_FALSE(Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, 20, 20)));
    EXPECT_EQ(Env->focus(), a);
    EXPECT_TRUE(Env->hasFocus(a));
    // Hovered first, then focused, then the press itself.
    EXPECT_EQ(a->guiEvents(), (std::vector<Event>{{Kind::Hovered, a, nullptr}, {Kind::Focused, a, nullptr}}));
    ASSERT_EQ(a->Events.size(), 3u);
    EXPECT_EQ(a->Events[2].kind, EEK_MOUSE);
    // The root hands the elements' GUI events on to the user receiver.
    EXPECT_EQ(receivedGUIEvents(Kind::Focused).size(), 1u);

    a->Events.clear();
    EXPECT_FALSE(Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, 500, 500)));
    EXPECT_EQ(Env->focus(), nullptr);
    EXPECT_EQ(a->guiEvents(), (std::vector<Event>{{Kind::HoverLeft, a, nullptr}, {Kind::FocusLost, a, nullptr}}));
    // The root's own hover is not reported.
    EXPECT_TRUE(receivedGUIEvents(Kind::Hovered).size() == 1u);
}

TEST_F(GUIEnvironmentFocusTest, FocusChangesAndTheirVetoes)
{
    // A FocusLost veto keeps the focus where it is.
    ASSERT_TRUE(Env->setFocus(a));
    a->Vetoes = {Kind::FocusLost};
    a->Events.clear();
    EXPECT_FALSE(Env->setFocus(b));
    EXPECT_EQ(Env->focus(), a);
    EXPECT_EQ(a->guiEvents(), (std::vector<Event>{{Kind::FocusLost, a, b}}));
    EXPECT_TRUE(b->Events.empty());
    // Also when the move comes from a click.
    Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, 120, 20));
    EXPECT_EQ(Env->focus(), a);

    // A Focused veto refuses the focus; the old element keeps it although it
    // was told it lost it.
    a->Vetoes.clear();
    a->Events.clear();
    b->Events.clear();
    b->Vetoes = {Kind::Focused};
    EXPECT_FALSE(Env->setFocus(b));
    EXPECT_EQ(Env->focus(), a);
    EXPECT_EQ(a->guiEvents(), (std::vector<Event>{{Kind::FocusLost, a, b}}));
    EXPECT_EQ(b->guiEvents(), (std::vector<Event>{{Kind::Focused, b, a}}));

    // The current focus again: false and no event.
    a->Events.clear();
    EXPECT_FALSE(Env->setFocus(a));
    EXPECT_TRUE(a->Events.empty());

    // The root stands for no focus.
    EXPECT_TRUE(Env->setFocus(Env->rootElement()));
    EXPECT_EQ(Env->focus(), nullptr);
    EXPECT_EQ(a->guiEvents(), (std::vector<Event>{{Kind::FocusLost, a, nullptr}}));
    EXPECT_FALSE(Env->setFocus(nullptr));
}

TEST_F(GUIEnvironmentFocusTest, RemoveFocusOfAnotherElementStillClearsTheFocusWithoutAnEvent)
{
    ASSERT_TRUE(Env->setFocus(a));
    a->Events.clear();
    EXPECT_TRUE(Env->removeFocus(b));
    EXPECT_EQ(Env->focus(), nullptr);
    EXPECT_TRUE(a->Events.empty());
    EXPECT_TRUE(b->Events.empty());

    // The focused element itself is told, and may refuse.
    ASSERT_TRUE(Env->setFocus(a));
    a->Vetoes = {Kind::FocusLost};
    a->Events.clear();
    EXPECT_FALSE(Env->removeFocus(a));
    EXPECT_EQ(Env->focus(), a);
    EXPECT_EQ(a->guiEvents(), (std::vector<Event>{{Kind::FocusLost, a, nullptr}}));
    a->Vetoes.clear();
    EXPECT_TRUE(Env->removeFocus(a));
    EXPECT_EQ(Env->focus(), nullptr);
}

TEST_F(GUIEnvironmentFocusTest, MouseEventsGoToTheFocusElseTheHoveredElementAndKeysToTheFocusOnly)
{
    // Nothing focused: the hovered element answers.
    b->Consume = true;
    EXPECT_TRUE(Env->postEvent(mouseEvent(EMK_MOVED, 120, 20)));
    EXPECT_EQ(Env->hoveredElement(), b);
    EXPECT_FALSE(Env->postEvent(keyEvent('A')));

    // With a focus the focused element gets it, also away from it; false
    // from it is the answer while it keeps the focus.
    ASSERT_TRUE(Env->setFocus(a));
    a->Events.clear();
    b->Events.clear();
    EXPECT_FALSE(Env->postEvent(mouseEvent(EMK_MOVED, 130, 20)));
    EXPECT_EQ(a->Events.size(), 1u);
    EXPECT_TRUE(b->Events.empty());
    EXPECT_FALSE(Env->postEvent(keyEvent('A')));
    EXPECT_EQ(a->Events.size(), 2u);

    // A focus given up while handling hands the event on to the hovered one.
    a->OnEvent = [this](const SEngineEvent& e) {
        if (e.kind == EEK_MOUSE)
            Env->removeFocus(nullptr);
        return false;
    };
    b->Events.clear();
    EXPECT_TRUE(Env->postEvent(mouseEvent(EMK_MOVED, 131, 20)));
    ASSERT_EQ(b->Events.size(), 1u);
    EXPECT_EQ(b->Events[0].kind, EEK_MOUSE);

    // Other kinds are not routed.
    SEngineEvent user{};
    user.kind = EEK_USER;
    EXPECT_FALSE(Env->postEvent(user));
}

TEST_F(GUIEnvironmentFocusTest, MovingOffAnElementTellsBothAndLeavingTheRootClearsTheHover)
{
    Env->postEvent(mouseEvent(EMK_MOVED, 20, 20));
    Env->postEvent(mouseEvent(EMK_MOVED, 120, 20));
    EXPECT_EQ(a->guiEvents(), (std::vector<Event>{{Kind::Hovered, a, nullptr}, {Kind::HoverLeft, a, nullptr}}));
    EXPECT_EQ(b->guiEvents(), (std::vector<Event>{{Kind::Hovered, b, nullptr}}));
    // Off the screen nothing is hovered and nobody is told.
    b->Events.clear();
    Env->postEvent(mouseEvent(EMK_MOVED, -5, 20));
    EXPECT_EQ(Env->hoveredElement(), nullptr);
    EXPECT_TRUE(b->guiEvents().empty());
}

// ---- Tab ------------------------------------------------------------------------------

class GUIEnvironmentTabTest : public GUIEnvironmentTest
{
protected:
    ProbeElement* stop(s32 order, IGUIElement* parent = nullptr, bool group = false)
    {
        ProbeElement* e = addProbe(order, core::recti(0, 0, 5, 5), parent);
        e->setTabStop(true);
        e->setTabGroup(group);
        e->setTabOrder(order);
        return e;
    }
    bool tab(bool shift = false, bool control = false)
    {
        return Env->postEvent(keyEvent(9, true, 0, shift, control));
    }
};

TEST_F(GUIEnvironmentTabTest, TabWalksTheOrdersOfTheGroupAndWrapsBothWays)
{
    ProbeElement* one = stop(1);
    ProbeElement* two = stop(2);
    ProbeElement* five = stop(5);
    ASSERT_TRUE(Env->setFocus(two));

    EXPECT_TRUE(tab());
    EXPECT_EQ(Env->focus(), five);
    EXPECT_TRUE(tab());
    EXPECT_EQ(Env->focus(), one);
    EXPECT_TRUE(tab(true));
    EXPECT_EQ(Env->focus(), five);
    EXPECT_TRUE(tab(true));
    EXPECT_EQ(Env->focus(), two);

    // Without a focus Tab starts at the lowest order.
    Env->removeFocus(nullptr);
    EXPECT_TRUE(tab());
    EXPECT_EQ(Env->focus(), one);

    // A key release of Tab, and a Tab nobody can take, go to the focus.
    one->Events.clear();
    EXPECT_FALSE(Env->postEvent(keyEvent(9, false)));
    EXPECT_EQ(one->Events.size(), 1u);
}

TEST_F(GUIEnvironmentTabTest, NestedGroupsAreNeverEnteredAndCtrlTabMovesBetweenGroups)
{
    ProbeElement* two = stop(2);
    ProbeElement* five = stop(5);
    ProbeElement* groupA = stop(1, nullptr, true);
    ProbeElement* groupB = stop(3, nullptr, true);
    // Order 3 inside a group would be Tab's next after 2 if groups were
    // entered.
    ProbeElement* inner = stop(3, groupA);
    ProbeElement* innerTwo = stop(4, groupA);

    ASSERT_TRUE(Env->setFocus(two));
    EXPECT_TRUE(tab());
    EXPECT_EQ(Env->focus(), five);

    // Within a group Tab stays in it.
    ASSERT_TRUE(Env->setFocus(inner));
    EXPECT_TRUE(tab());
    EXPECT_EQ(Env->focus(), innerTwo);
    EXPECT_TRUE(tab());
    EXPECT_EQ(Env->focus(), inner);

    // Ctrl+Tab goes by the groups' own orders, from the focus's group.
    EXPECT_TRUE(tab(false, true));
    EXPECT_EQ(Env->focus(), groupB);
    EXPECT_TRUE(tab(false, true));
    EXPECT_EQ(Env->focus(), groupA);
    EXPECT_TRUE(tab(true, true));
    EXPECT_EQ(Env->focus(), groupB);
}

TEST_F(GUIEnvironmentTabTest, CtrlTabWithoutAGroupClearsTheFocusAndTabWithoutStopsDoesNothing)
{
    ProbeElement* plain = addProbe(7, core::recti(0, 0, 5, 5));
    ASSERT_TRUE(Env->setFocus(plain));
    plain->Events.clear();
    EXPECT_FALSE(tab());
    EXPECT_EQ(Env->focus(), plain);
    EXPECT_EQ(plain->Events.size(), 1u) << "the Tab went to the focus";

    EXPECT_TRUE(tab(false, true));
    EXPECT_EQ(Env->focus(), nullptr);
}

// ---- elements leaving the tree inside their handlers -----------------------------------

// Each case hands an event to the doomed element, whose handler takes it out
// of the tree while the environment's focus and hover references end up on
// another element or nowhere: only the reference of the call that handed it
// the event keeps it alive to the end of its handler.
TEST_F(GUIEnvironmentFocusTest, AnElementRemovedInsideItsHandlerRunsToTheEnd)
{
    enum Escape { MoveAwayAndLeave, ClearTheTree };
    struct Case
    {
        const char* name;
        bool focusedFirst;
        EEventKind trigger;
        Escape escape;
        std::function<void(IGUIElement* doomed, IGUIElement* other)> act;
    };
    const auto keyPress = [this](IGUIElement*, IGUIElement*) { Env->postEvent(keyEvent('A')); };
    const auto moveOnto = [this](IGUIElement*, IGUIElement*) { Env->postEvent(mouseEvent(EMK_MOVED, 300, 300)); };
    const auto focusOther = [this](IGUIElement*, IGUIElement* o) { Env->setFocus(o); };
    const auto unfocus = [this](IGUIElement* d, IGUIElement*) { Env->removeFocus(d); };
    const Case cases[] = {
        {"focused element given a key", true, EEK_KEY, MoveAwayAndLeave, keyPress},
        {"focused element given a mouse event", true, EEK_MOUSE, MoveAwayAndLeave, moveOnto},
        {"hovered element given a mouse event", false, EEK_MOUSE, MoveAwayAndLeave, moveOnto},
        {"newly hovered element", false, EEK_GUI, MoveAwayAndLeave, moveOnto},
        {"newly hovered element clearing the tree", false, EEK_GUI, ClearTheTree, moveOnto},
        {"element losing the focus", true, EEK_GUI, MoveAwayAndLeave, focusOther},
        {"element giving up the focus", true, EEK_GUI, MoveAwayAndLeave, unfocus},
        {"element giving up the focus clearing the tree", true, EEK_GUI, ClearTheTree, unfocus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env->clear();
        ProbeElement* other = addProbe(10, core::recti(10, 10, 50, 50));
        ProbeElement* doomed = addProbe(11, core::recti(200, 200, 400, 400));
        if (c.focusedFirst) {
            ASSERT_TRUE(Env->setFocus(doomed));
        }
        bool armed = true;
        bool ranToTheEnd = false;
        doomed->OnEvent = [&, doomed, other](const SEngineEvent& e) {
            if (e.kind != c.trigger || !armed)
                return false;
            armed = false;
            if (c.escape == ClearTheTree) {
                Env->clear();
            } else {
                // The focus to the other element, the hover onto it by a
                // nested move, then out of the tree.
                if (Env->focus() == doomed)
                    Env->setFocus(other);
                Env->postEvent(mouseEvent(EMK_MOVED, 20, 20));
                doomed->remove();
            }
            ranToTheEnd = true;
            return false;
        };
        const s32 before = ulx::test::TestElement::live();
        c.act(doomed, other);
        EXPECT_TRUE(ranToTheEnd);
        EXPECT_LT(ulx::test::TestElement::live(), before) << "the element is gone afterwards";
        EXPECT_NE(Env->focus(), static_cast<IGUIElement*>(doomed));
        EXPECT_NE(Env->hoveredElement(), static_cast<IGUIElement*>(doomed));
    }
}

} // namespace
} // namespace ulx::gui::test
