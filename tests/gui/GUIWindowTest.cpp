// The window: its title-bar buttons, bringing to front, dragging within the
// parent, closing with and without the parent's consent (also when the
// parent removes it while it hears of it), and drawing with and without a
// skin.

#include "GUIEnvironmentTestSupport.h"

#include "gui/CGUIWindow.h"
#include "gui/IGUIButton.h"

namespace ulx::gui::test {
namespace {

using ulx::test::FrozenVirtualTime;
using ulx::test::addTestElement;
using ulx::test::TestElement;

// Drives windows in two ways: events posted to the environment, which finds the element to receive
// them, and events handed straight to a window when its own answer is what matters. Results are
// read from the window's rectangle, the order of the root's children, the events a probe parent
// hears and the number of live test elements. That number is how a closed window is checked, since
// its pointer must not be used once it is gone. Virtual time stands still throughout each test.
class GUIWindowTest : public GUIEnvironmentTest
{
protected:
    // Posts both halves at one point through the environment, so a click on the close button
    // reaches the button first and the window only hears of it from there.
    void click(s32 x, s32 y)
    {
        Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, x, y));
        Env->postEvent(mouseEvent(EMK_LEFT_RELEASED, x, y));
    }
    // The middle of the window's close button.
    core::position2di closeButtonCentre(IGUIWindow* window) const
    {
        // Mouse events carry screen coordinates, so the absolute rectangle is needed; the relative
        // one would be off by the window's own position.
        const core::recti& r = window->closeButton()->absoluteRect();
        return core::position2di((r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                                 (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2);
    }

    // Made after the base fixture and destroyed before it, so the clock is held for the whole test
    // body and the press and release of a click fall on the same virtual time.
    FrozenVirtualTime Clock{1000};
    const s32 ButtonWidth = Env->skin()->size(EGSS_WINDOW_BUTTON_WIDTH);
};

TEST_F(GUIWindowTest, HasACloseButtonAndInvisibleMinimiseAndRestoreButtonsAtItsRightEdge)
{
    IGUIWindow* window = Env->addWindow(core::recti(100, 100, 300, 250), false, u"Title", nullptr, 4);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->type(), EGUIET_WINDOW);
    EXPECT_STREQ(window->typeName(), "window");
    EXPECT_EQ(window->getReferenceCount(), 1);
    EXPECT_EQ(std::u16string(window->text()), u"Title");
    EXPECT_TRUE(window->isTabGroup());
    EXPECT_TRUE(window->isTabStop());

    const s32 w = ButtonWidth;
    // The window is 200 wide and the close button ends 4 short of its right edge. With a button
    // width of 15, x is 181 and the button spans 181 to 196; restore then spans 164 to 179 and
    // minimise 147 to 162, each with a gap of 2.
    const s32 x = 200 - w - 4;
    const struct
    {
        IGUIButton* button;
        core::recti rect;
        EGUISkinText tip;
        bool visible;
    } buttons[] = {
        {window->closeButton(), core::recti(x, 3, x + w, 3 + w), EGSX_WINDOW_CLOSE, true},
        {window->restoreButton(), core::recti(x - w - 2, 3, x - 2, 3 + w), EGSX_WINDOW_RESTORE, false},
        {window->minimizeButton(), core::recti(x - 2 * (w + 2), 3, x - w - 4, 3 + w), EGSX_WINDOW_MINIMIZE, false},
    };
    for (const auto& expected : buttons) {
        SCOPED_TRACE(expected.tip);
        ASSERT_NE(expected.button, nullptr);
        EXPECT_EQ(expected.button->parent(), window);
        EXPECT_EQ(expected.button->relativeRect(), expected.rect);
        EXPECT_EQ(expected.button->isVisible(), expected.visible);
        EXPECT_TRUE(expected.button->isSubElement());
        EXPECT_FALSE(expected.button->isTabStop());
        EXPECT_EQ(expected.button->toolTipText(), core::stringw(Env->skin()->defaultText(expected.tip)));
    }
    // A wider window keeps them at its right edge.
    window->setDesiredRect(core::recti(100, 100, 400, 250));
    // The window grew by 100 and the button moved by 100, its size and top unchanged.
    EXPECT_EQ(window->closeButton()->relativeRect(), core::recti(x + 100, 3, x + 100 + w, 3 + w));
}

TEST_F(GUIWindowTest, AClickBringsItToTheFrontAndADragMovesItByTheSameOffset)
{
    IGUIWindow* lower = Env->addWindow(core::recti(100, 100, 300, 250));
    IGUIWindow* upper = Env->addWindow(core::recti(200, 150, 400, 300));
    // The last child is the one in front, which at first is the window added last.
    ASSERT_EQ(Env->rootElement()->children().getLast()->element, upper);

    // The windows overlap from x 200 on; 150 lies in the lower one alone, so the press cannot land
    // on the upper.
    Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, 150, 200));
    EXPECT_EQ(Env->rootElement()->children().getLast()->element, lower);
    Env->postEvent(mouseEvent(EMK_MOVED, 155, 202));
    Env->postEvent(mouseEvent(EMK_MOVED, 160, 205));
    Env->postEvent(mouseEvent(EMK_LEFT_RELEASED, 160, 205));
    // The two moves add up: 5, 2 and then 5, 3 give 10, 5, the whole way from 150, 200 to 160,
    // 205.
    EXPECT_EQ(lower->relativeRect(), core::recti(110, 105, 310, 255));
    // Released: moves do nothing.
    Env->postEvent(mouseEvent(EMK_MOVED, 300, 300));
    EXPECT_EQ(lower->relativeRect(), core::recti(110, 105, 310, 255));

    // The focus reaching a child brings the window in front too.
    auto* child = ulx::test::addTestElement(upper, 9, core::recti(10, 30, 50, 60));
    Env->setFocus(child);
    EXPECT_EQ(Env->rootElement()->children().getLast()->element, upper);
}

TEST_F(GUIWindowTest, MovesOntoTheParentsBorderLineAreIgnoredUntilThePointerIsBackInside)
{
    ProbeElement* parent = addProbe(1, core::recti(50, 50, 450, 350));
    IGUIWindow* window = Env->addWindow(core::recti(10, 10, 110, 110), false, nullptr, parent);
    // On the screen the window covers 60 to 160 both ways, so this press is inside it and starts
    // the drag from 100, 100.
    EXPECT_TRUE(window->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 100, 100)));
    // One point on each of the four border lines, then one well outside. The window still takes
    // these moves, as the drag goes on, but stays where it is.
    for (const core::position2di at : {core::position2di(50, 120), core::position2di(120, 50),
                                       core::position2di(450, 120), core::position2di(120, 350),
                                       core::position2di(20, 120)}) {
        SCOPED_TRACE(at.X * 1000 + at.Y);
        EXPECT_TRUE(window->handleEvent(mouseEvent(EMK_MOVED, at.X, at.Y)));
        EXPECT_EQ(window->relativeRect(), core::recti(10, 10, 110, 110));
    }
    // The first pixels inside; the window jumps by the whole offset.
    EXPECT_TRUE(window->handleEvent(mouseEvent(EMK_MOVED, 51, 349)));
    // The ignored moves did not shift the drag's starting point, so the offset is taken from the
    // press: 51 - 100 = -49 and 349 - 100 = 249, added to 10, 10. Only the pointer is kept inside
    // the parent; the window itself may stick out.
    EXPECT_EQ(window->relativeRect(), core::recti(-39, 259, 61, 359));
    EXPECT_TRUE(window->handleEvent(mouseEvent(EMK_MOVED, 449, 51)));
    // From here the offset counts from the last accepted move: 449 - 51 = 398 and 51 - 349 = -298.
    EXPECT_EQ(window->relativeRect(), core::recti(359, -39, 459, 61));
    // Losing the focus ends the drag.
    window->handleEvent(ulx::test::guiEvent(EGUIEventKind::FocusLost, window));
    EXPECT_FALSE(window->handleEvent(mouseEvent(EMK_MOVED, 200, 200)));
    EXPECT_EQ(window->relativeRect(), core::recti(359, -39, 459, 61));
}

TEST_F(GUIWindowTest, TheCloseButtonClosesUnlessTheParentAnswersClosed)
{
    ProbeElement* parent = addProbe(1, core::recti(0, 0, 800, 600));
    IGUIWindow* window = Env->addWindow(core::recti(100, 100, 300, 250), false, nullptr, parent);
    addTestElement(window, 5, core::recti(10, 30, 50, 60));

    // A parent that answers true keeps it open.
    parent->Vetoes = {EGUIEventKind::Closed};
    // Taken once and used for both clicks, because a refused close leaves the window in place and
    // after the second click there is no button to ask.
    const core::position2di at = closeButtonCentre(window);
    click(at.X, at.Y);
    ASSERT_EQ(window->parent(), parent);
    const auto heard = parent->guiEvents();
    ASSERT_FALSE(heard.empty());
    // The event names the window as its source, not the button that was clicked, and carries no
    // second element.
    EXPECT_EQ(heard.back(), std::make_tuple(EGUIEventKind::Closed, static_cast<IGUIElement*>(window),
                                            static_cast<IGUIElement*>(nullptr)));
    EXPECT_TRUE(receivedGUIEvents(EGUIEventKind::ButtonClicked).empty()) << "the window takes its button's click";

    // Otherwise the window goes, and with it what it holds.
    parent->Vetoes.clear();
    // Counted while the window still holds element 5. The window is no TestElement, so its going
    // shows as a drop of one, the child it held.
    const s32 live = TestElement::live();
    click(at.X, at.Y);
    EXPECT_TRUE(parent->children().empty());
    EXPECT_EQ(TestElement::live(), live - 1);
}

TEST_F(GUIWindowTest, AReceiverThatRemovesTheWindowWhileHearingClosedLeavesNothingBehind)
{
    // One round removes the window itself, the other the holder between it and the receiver, which
    // takes the window along.
    for (const bool removeHolder : {false, true}) {
        SCOPED_TRACE(removeHolder);
        ProbeElement* receiver = addProbe(1, core::recti(0, 0, 800, 600));
        TestElement* holder = addTestElement(receiver, 2, core::recti(0, 0, 800, 600));
        IGUIWindow* window = Env->addWindow(core::recti(100, 100, 300, 250), false, nullptr, holder);
        addTestElement(window, 5, core::recti(10, 30, 50, 60));
        // The receiver takes the window, or the element holding it, away
        // and still answers false.
        receiver->OnEvent = [=](const SEngineEvent& event) {
            if (event.kind == EEK_GUI && event.gui.guiKind == EGUIEventKind::Closed) {
                if (removeHolder)
                    holder->remove();
                else
                    window->remove();
            }
            // False is consent, so the window carries on with closing although it has already been
            // taken out of the tree. That is the case under test.
            return false;
        };
        const s32 live = TestElement::live();
        // Through the close button: the environment holds the button, not
        // the window.
        const core::position2di at = closeButtonCentre(window);
        click(at.X, at.Y);
        // Without the holder, element 5 and the holder itself are gone, which makes two; otherwise
        // only element 5. The receiver lives on in both rounds.
        EXPECT_EQ(TestElement::live(), live - (removeHolder ? 2 : 1));
        // Clears the root, so the second round does not start with the first receiver still in it.
        receiver->remove();
    }
}

TEST_F(GUIWindowTest, DrawsItsFrameAndCaptionWithASkinAndOnlyItsChildrenWithout)
{
    Held<FixedFont> font(new FixedFont);
    Env->skin()->setFont(font.get(), EGSF_WINDOW);
    IGUIWindow* window = Env->addWindow(core::recti(100, 100, 300, 250), false, u"Title");
    std::vector<std::string> trace;
    auto* child = new TestElement(window, 5, core::recti(10, 30, 50, 60), &trace);
    child->releaseReference();

    // Drops what was recorded before, so that the rectangles found below come from this draw
    // alone.
    Driver->clearRecords();
    window->draw();
    EXPECT_FALSE(Driver->rects.empty());
    ASSERT_EQ(font->Draws.size(), 1u);
    const FixedFont::Draw& caption = font->Draws[0];
    EXPECT_EQ(caption.text, u"Title");
    EXPECT_EQ(caption.colour, Env->skin()->color(EGSC_ACTIVE_CAPTION));
    EXPECT_FALSE(caption.centreHorizontally);
    EXPECT_TRUE(caption.centreVertically);
    const s32 w = ButtonWidth;
    const s32 dx = Env->skin()->size(EGSS_TEXT_DISTANCE_X);
    const s32 dy = Env->skin()->size(EGSS_TEXT_DISTANCE_Y);
    // The caption starts 2 inside the frame plus the skin's text distance. Its right edge, 293 -
    // w, stops 3 short of the close button, which begins at 296 - w; the invisible buttons get no
    // room.
    EXPECT_EQ(caption.rect, core::recti(102 + dx, 102 + dy, 298 - w - 5, 102 + w + 2));
    EXPECT_EQ(trace, std::vector<std::string>{"draw 5"});

    // No skin: no frame, no caption, the children still.
    Env->setSkin(nullptr);
    Driver->clearRecords();
    trace.clear();
    window->draw();
    EXPECT_TRUE(Driver->rects.empty());
    // The font's list was not cleared, so a count of one is the caption of the first draw and
    // nothing new.
    EXPECT_EQ(font->Draws.size(), 1u);
    EXPECT_EQ(trace, std::vector<std::string>{"draw 5"});

    // Hidden: nothing.
    window->setVisible(false);
    trace.clear();
    window->draw();
    EXPECT_TRUE(trace.empty());
}

} // namespace
} // namespace ulx::gui::test
