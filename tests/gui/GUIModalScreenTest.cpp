// The modal screen, on the stopped virtual clock: it covers its parent,
// keeps the focus among its children, flashes their frames after a refused
// focus change or a click, swallows events, leaves with its last child and
// stores nothing.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUIModalScreen.h"
#include "gui/IGUIWindow.h"

namespace ulx::gui::test {
namespace {

using ulx::test::addTestElement;
using ulx::test::FrozenVirtualTime;
using ulx::test::TestElement;

class GUIModalScreenTest : public GUIEnvironmentTest
{
protected:
    FrozenVirtualTime Clock{1000};
};

TEST_F(GUIModalScreenTest, AModalWindowSitsOnAScreenOverItsParentAndKeepsTheFocus)
{
    ProbeElement* outside = addProbe(1, core::recti(0, 0, 50, 50));
    IGUIWindow* window = Env->addWindow(core::recti(100, 100, 300, 250), true, u"Modal");
    IGUIElement* screen = window->parent();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->type(), EGUIET_MODAL_SCREEN);
    EXPECT_STREQ(screen->typeName(), "modalScreen");
    EXPECT_EQ(screen->parent(), Env->rootElement());
    EXPECT_EQ(screen->id(), -1);
    EXPECT_EQ(screen->absoluteRect(), core::recti(0, 0, 800, 600));
    EXPECT_EQ(Env->focus(), window) << "the new child gets the focus";

    EXPECT_FALSE(Env->setFocus(outside));
    EXPECT_EQ(Env->focus(), window);
    // A click beside the window lands on the screen, which takes the focus
    // itself, swallows the press and flashes.
    Clock.set(1234);
    EXPECT_TRUE(Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, 20, 20)));
    EXPECT_EQ(Env->focus(), screen);
    EXPECT_EQ(static_cast<CGUIModalScreen*>(screen)->flashTime(), 1234u);
    EXPECT_TRUE(outside->Events.empty());
    EXPECT_FALSE(Env->setFocus(outside));
    EXPECT_TRUE(Env->setFocus(window));
    // Inside, the focus moves freely.
    auto* inner = new ProbeElement(Env.get(), window, 7, core::recti(10, 30, 60, 60));
    inner->releaseReference();
    EXPECT_TRUE(Env->setFocus(inner));
    EXPECT_TRUE(Env->setFocus(window));

    // It follows the screen's size.
    Driver->screenResized(core::size2du(1024, 768));
    Env->drawAll();
    EXPECT_EQ(screen->absoluteRect(), core::recti(0, 0, 1024, 768));

    // Under a parent that is not at the origin it still covers the parent.
    ProbeElement* panel = addProbe(2, core::recti(100, 50, 400, 250));
    IGUIElement* covering = Env->addModalScreen(panel);
    EXPECT_EQ(covering->absoluteRect(), core::recti(100, 50, 400, 250));
}

TEST_F(GUIModalScreenTest, FramesFlashIn70MsPhasesFor300MsAfterARefusal)
{
    IGUIElement* screen = Env->addModalScreen(nullptr);
    TestElement* child = addTestElement(screen, 3, core::recti(100, 100, 200, 150));
    TestElement* hidden = addTestElement(screen, 4, core::recti(300, 100, 400, 150));
    hidden->setVisible(false);
    ProbeElement* outside = addProbe(1, core::recti(0, 0, 50, 50));
    ASSERT_TRUE(Env->setFocus(child));

    Clock.set(1000);
    EXPECT_FALSE(Env->setFocus(outside));
    const struct
    {
        u32 time;
        bool frame;
    } times[] = {{1000, false}, {1049, false}, {1050, true}, {1119, true}, {1120, false},
                 {1189, false}, {1190, true}, {1259, true}, {1260, false}, {1299, false},
                 {1330, false}, {1400, false}};
    for (const auto& at : times) {
        SCOPED_TRACE(at.time);
        Clock.set(at.time);
        Driver->clearRecords();
        screen->draw();
        if (!at.frame) {
            EXPECT_TRUE(Driver->rects.empty());
            continue;
        }
        ASSERT_EQ(Driver->rects.size(), 1u) << "only visible children get a frame";
        EXPECT_EQ(Driver->rects[0].area, core::recti(99, 99, 201, 151));
        EXPECT_EQ(Driver->rects[0].upperLeft, Env->skin()->color(EGSC_3D_HIGHLIGHT));
        EXPECT_EQ(Driver->rects[0].clip, screen->absoluteClipRect());
    }

    // A left press restarts the flashing; at 1120 + 70 the phase is odd.
    Clock.set(1120);
    EXPECT_TRUE(screen->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 20, 20)));
    Clock.set(1190);
    Driver->clearRecords();
    screen->draw();
    EXPECT_EQ(Driver->rects.size(), 1u);

    // Without a skin nothing is drawn, the children neither.
    std::vector<std::string> trace;
    auto* traced = new TestElement(screen, 5, core::recti(0, 0, 10, 10), &trace);
    traced->releaseReference();
    Env->setSkin(nullptr);
    screen->draw();
    EXPECT_TRUE(trace.empty());
}

TEST_F(GUIModalScreenTest, RemovingTheLastChildRemovesTheScreen)
{
    IGUIElement* screen = Env->addModalScreen(nullptr);
    TestElement* first = addTestElement(screen, 1, core::recti(0, 0, 10, 10));
    TestElement* second = addTestElement(screen, 2, core::recti(0, 0, 10, 10));
    EXPECT_EQ(Env->focus(), second);
    first->remove();
    EXPECT_EQ(Env->rootElement()->children().getSize(), 1u);
    // Adding the only child again takes it out first, which must not end
    // the screen.
    screen->addChild(second);
    EXPECT_EQ(second->parent(), screen);
    EXPECT_EQ(Env->rootElement()->children().getSize(), 1u);
    Env->removeFocus(second);
    second->remove();
    EXPECT_TRUE(Env->rootElement()->children().empty());

    // A modal window that closes takes its screen along.
    IGUIWindow* window = Env->addWindow(core::recti(100, 100, 300, 250), true);
    ASSERT_EQ(Env->rootElement()->children().getSize(), 1u);
    window->remove();
    EXPECT_TRUE(Env->rootElement()->children().empty());
}

TEST_F(GUIModalScreenTest, SwallowsWhatReachesItAndStoresNothing)
{
    ProbeElement* parent = addProbe(1, core::recti(0, 0, 800, 600));
    IGUIElement* screen = Env->addModalScreen(parent);
    TestElement* child = addTestElement(screen, 2, core::recti(0, 0, 10, 10));

    const SEngineEvent swallowed[] = {
        mouseEvent(EMK_MOVED, 5, 5), mouseEvent(EMK_RIGHT_PRESSED, 5, 5), keyEvent(65, true, u'a'),
        ulx::test::guiEvent(EGUIEventKind::ButtonClicked, child), ulx::test::guiEvent(EGUIEventKind::Hovered, child)};
    for (const SEngineEvent& event : swallowed) {
        SCOPED_TRACE(static_cast<s32>(event.kind));
        const size_t heard = parent->Events.size();
        EXPECT_TRUE(screen->handleEvent(event));
        EXPECT_EQ(parent->Events.size(), heard + 1) << "the parent still hears of it";
    }
    // Closed and a focus change within take the parent's answer.
    EXPECT_FALSE(screen->handleEvent(ulx::test::guiEvent(EGUIEventKind::Closed, child)));
    EXPECT_FALSE(screen->handleEvent(ulx::test::guiEvent(EGUIEventKind::FocusLost, child, screen)));
    parent->Vetoes = {EGUIEventKind::Closed};
    EXPECT_TRUE(screen->handleEvent(ulx::test::guiEvent(EGUIEventKind::Closed, child)));

    Held<io::CAttributes> bag(new io::CAttributes());
    screen->writeAttributes(bag.get());
    EXPECT_EQ(bag->count(), 0u);
    bag->appendInt("Id", 77);
    screen->readAttributes(bag.get());
    EXPECT_EQ(screen->id(), -1);
}

} // namespace
} // namespace ulx::gui::test
