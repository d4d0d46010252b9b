// The tab control and its pages: adding and activating pages with their
// reports, removing pages without moving the active index, the scroll
// buttons, the pages' attribute form inserting them into their numbered
// slots, empty slots passed by everywhere, hostile tab numbers, and the
// strip drawn at the top and at the bottom.

#include "GUIEnvironmentTestSupport.h"
#include "GUIRecordingSkin.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUITabControl.h"
#include "gui/IGUIButton.h"

#include <climits>

namespace ulx::gui::test {
namespace {

using ulx::test::guiEvent;

// A control at (100, 100) to (400, 300) under the root; the fixed font makes
// a button of a one-letter caption 28 pixels wide. The metallic skin's
// button height gives a strip of 32 pixels and scroll buttons of 15.
class GUITabControlTest : public GUIEnvironmentTest
{
protected:
    GUITabControlTest()
    {
        Env->setSkin(Skin.get());
        Skin->setFont(Font.get(), EGSF_DEFAULT);
    }

    CGUITabControl* addControl(IGUIElement* parent = nullptr)
    {
        return static_cast<CGUITabControl*>(Env->addTabControl(core::recti(100, 100, 400, 300), parent, true, true, 3));
    }
    size_t tabChanges() const { return receivedGUIEvents(EGUIEventKind::TabChanged).size(); }
    void click(s32 x, s32 y)
    {
        Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, x, y));
        Env->postEvent(mouseEvent(EMK_LEFT_RELEASED, x, y));
    }
    static core::position2di centre(const IGUIElement* element)
    {
        const core::recti& r = element->absoluteRect();
        return core::position2di((r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                                 (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2);
    }
    // The tab buttons of one draw as (rectangle, active).
    std::vector<std::pair<core::recti, bool>> drawnButtons(CGUITabControl* control)
    {
        Skin->Calls.clear();
        control->draw();
        std::vector<std::pair<core::recti, bool>> out;
        for (const RecordingSkin::Call& call : Skin->of("tabButton"))
            out.emplace_back(call.rect, call.flag);
        return out;
    }
    bool drewLine(const core::recti& area, EGUISkinColor colour) const
    {
        for (const auto& rect : Driver->rects)
            if (rect.oneColour && rect.area == area && rect.upperLeft == Skin->color(colour))
                return true;
        return false;
    }
    // A page under control made by the environment (number -1, in no slot)
    // that reads the attributes of its own written form with the number.
    IGUITab* readTab(IGUITabControl* control, s32 number, bool visible = false)
    {
        IGUITab* page = Env->addTab(core::recti(1, 32, 299, 199), control);
        page->setVisible(visible);
        Held<io::CAttributes> bag(new io::CAttributes());
        page->writeAttributes(bag.get());
        bag->storeInt("TabNumber", number);
        page->readAttributes(bag.get());
        return page;
    }

    Held<RecordingSkin> Skin{new RecordingSkin(Driver.get())};
    Held<FixedFont> Font{new FixedFont};
};

TEST_F(GUITabControlTest, AddedPagesLeaveTheFirstActiveAndOnlyAChangeOfIndexIsReported)
{
    CGUITabControl* control = addControl();
    EXPECT_EQ(control->type(), EGUIET_TAB_CONTROL);
    EXPECT_STREQ(control->typeName(), "tabControl");
    EXPECT_EQ(control->getReferenceCount(), 1);
    EXPECT_EQ(control->tabHeight(), 32);
    EXPECT_EQ(control->activeTab(), -1);

    IGUITab* pages[3];
    for (s32 i = 0; i < 3; ++i)
        pages[i] = control->addTab(core::stringw::fromInt(i).c_str(), 10 + i);
    ASSERT_EQ(control->tabCount(), 3);
    for (s32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        IGUITab* page = pages[i];
        ASSERT_EQ(control->tab(i), page);
        EXPECT_EQ(page->type(), EGUIET_TAB);
        EXPECT_STREQ(page->typeName(), "tab");
        EXPECT_EQ(page->parent(), control);
        EXPECT_EQ(page->number(), i);
        EXPECT_EQ(page->id(), 10 + i);
        EXPECT_EQ(page->relativeRect(), core::recti(1, 32, 299, 199));
        EXPECT_EQ(page->isVisible(), i == 0);
        EXPECT_EQ(page->textColor(), Skin->color(EGSC_BUTTON_TEXT));
        EXPECT_EQ(page->alignRight(), EGUIA_LOWERRIGHT);
    }
    EXPECT_EQ(control->activeTab(), 0);
    EXPECT_EQ(tabChanges(), 0u) << "the first page is shown without a report";
    EXPECT_EQ(control->tab(3), nullptr);
    EXPECT_EQ(control->tab(-1), nullptr);

    EXPECT_TRUE(control->setActiveTab(2));
    for (s32 i = 0; i < 3; ++i)
        EXPECT_EQ(pages[i]->isVisible(), i == 2) << i;
    ASSERT_EQ(tabChanges(), 1u);
    EXPECT_EQ(receivedGUIEvents(EGUIEventKind::TabChanged)[0].gui.caller, control);
    EXPECT_TRUE(control->setActiveTab(2));
    EXPECT_TRUE(control->setActiveTab(pages[2]));
    EXPECT_EQ(tabChanges(), 1u);

    // Out of range, null, or not one of its pages: false, nothing changes.
    IGUITab* stranger = Env->addTab(core::recti(0, 0, 10, 10));
    for (const bool answer : {control->setActiveTab(3), control->setActiveTab(-1), control->setActiveTab(nullptr),
                              control->setActiveTab(stranger)})
        EXPECT_FALSE(answer);
    EXPECT_EQ(control->activeTab(), 2);
    EXPECT_TRUE(pages[2]->isVisible());
    EXPECT_EQ(tabChanges(), 1u);

    // A click on a button activates its page: "1" lies at 130 to 158.
    click(140, 110);
    EXPECT_EQ(control->activeTab(), 1);
    EXPECT_EQ(tabChanges(), 2u);
    // Outside the strip nothing is selected.
    click(110, 200);
    EXPECT_EQ(control->activeTab(), 1);

    // Without a skin no page is made, and a page has a black caption.
    Env->setSkin(nullptr);
    EXPECT_EQ(control->addTab(u"x"), nullptr);
    EXPECT_EQ(control->tabCount(), 3);
    EXPECT_EQ(Env->addTab(core::recti(0, 0, 5, 5))->textColor(), video::SColor(0xFF000000));
}

TEST_F(GUITabControlTest, RemovingTheActivePageLeavesTheActiveIndexWhereItWas)
{
    CGUITabControl* control = addControl();
    IGUITab* a = control->addTab(u"A");
    IGUITab* b = control->addTab(u"B");
    IGUITab* c = control->addTab(u"C");
    control->setActiveTab(1);
    const size_t reported = tabChanges();

    b->remove();
    EXPECT_EQ(control->tabCount(), 2);
    EXPECT_EQ(control->activeTab(), 1);
    EXPECT_EQ(control->tab(1), c);
    EXPECT_EQ(c->number(), 1);
    EXPECT_FALSE(c->isVisible()) << "shown only by the next setActiveTab";
    EXPECT_EQ(tabChanges(), reported);
    // C's button moved down into the active place and is drawn as active,
    // widened by 2 and raised by 2.
    using Buttons = std::vector<std::pair<core::recti, bool>>;
    EXPECT_EQ(drawnButtons(control),
              (Buttons{{core::recti(102, 102, 130, 134), false}, {core::recti(128, 100, 160, 134), true}}));

    // With the last page gone no button is active, and one line runs along
    // the strip's last row.
    c->remove();
    EXPECT_EQ(control->activeTab(), 1);
    Driver->clearRecords();
    EXPECT_EQ(drawnButtons(control), (Buttons{{core::recti(102, 102, 130, 134), false}}));
    EXPECT_TRUE(drewLine(core::recti(100, 133, 400, 134), EGSC_3D_HIGHLIGHT));
    EXPECT_EQ(control->tab(0), a);

    // A child that is not a page leaves as any child does.
    const s32 live = ulx::test::TestElement::live();
    ulx::test::addTestElement(control, 9, core::recti(0, 0, 5, 5))->remove();
    EXPECT_EQ(ulx::test::TestElement::live(), live);
    EXPECT_EQ(control->tabCount(), 1);
}

TEST_F(GUITabControlTest, WideCaptionsBringTheScrollButtonsWhichScrollOnlyWhileTheRestStillOverflows)
{
    CGUITabControl* control = addControl();
    IGUIButton* left = control->scrollLeftButton();
    IGUIButton* right = control->scrollRightButton();
    EXPECT_EQ(control->scrollAreaWidth(), 37);
    EXPECT_EQ(left->relativeRect(), core::recti(262, 9, 277, 24));
    EXPECT_EQ(right->relativeRect(), core::recti(278, 9, 293, 24));
    for (IGUIButton* button : {left, right}) {
        EXPECT_TRUE(button->isSubElement());
        EXPECT_FALSE(button->isVisible());
        EXPECT_EQ(button->parent(), control);
    }

    // Five buttons of 100 pixels from x = 102: the third passes 400.
    for (s32 i = 0; i < 5; ++i)
        control->addTab(u"0123456789");
    EXPECT_TRUE(control->showsScrollButtons());
    EXPECT_TRUE(left->isVisible());
    EXPECT_TRUE(right->isVisible());
    EXPECT_EQ(control->children().getLast()->element, right) << "in front of the pages";

    // Less the scroll area the edge is 363: from tab 3 on the two left end
    // at 302, so the strip stops there.
    const s32 expected[] = {1, 2, 3, 3};
    for (const s32 first : expected) {
        const core::position2di at = centre(right);
        click(at.X, at.Y);
        EXPECT_EQ(control->firstVisibleTab(), first);
    }
    // The strip is drawn from there.
    EXPECT_EQ(drawnButtons(control).front().first, core::recti(102, 102, 202, 134));
    const core::position2di at = centre(left);
    click(at.X, at.Y);
    EXPECT_EQ(control->firstVisibleTab(), 2);
    EXPECT_TRUE(receivedGUIEvents(EGUIEventKind::ButtonClicked).empty()) << "the control takes its buttons' clicks";

    // Narrow captions: shown while the strip is scrolled, hidden once back.
    for (s32 i = 0; i < control->tabCount(); ++i)
        control->tab(i)->setText(u"x");
    control->setTabExtraWidth(-4);
    EXPECT_EQ(control->tabExtraWidth(), 0);
    EXPECT_TRUE(left->isVisible());
    click(centre(left).X, centre(left).Y);
    click(centre(left).X, centre(left).Y);
    EXPECT_EQ(control->firstVisibleTab(), 0);
    EXPECT_FALSE(left->isVisible());
}

TEST_F(GUITabControlTest, PagesReadUnderATabControlTakeTheSlotsOfTheirNumbers)
{
    CGUITabControl* control = addControl();
    IGUITab* one = readTab(control, 1, true);
    EXPECT_EQ(control->tabCount(), 2);
    EXPECT_EQ(control->tab(0), nullptr);
    EXPECT_EQ(control->tab(1), one);
    EXPECT_EQ(control->activeTab(), 1);
    IGUITab* zero = readTab(control, 0);
    ASSERT_EQ(control->tabCount(), 2);
    EXPECT_EQ(control->tab(0), zero);
    EXPECT_EQ(control->tab(1), one);
    EXPECT_EQ(zero->number(), 0);
    EXPECT_EQ(one->number(), 1);
    EXPECT_EQ(control->activeTab(), 1);
    EXPECT_FALSE(zero->isVisible());

    // A page read into a taken slot moves the one there to the end.
    IGUITab* other = readTab(control, 0, true);
    EXPECT_EQ(control->tab(0), other);
    EXPECT_EQ(control->tab(2), zero);
    EXPECT_EQ(zero->number(), 2);
    EXPECT_EQ(control->activeTab(), 0) << "a visible page read becomes the active one";
    // Read again, it stays where it is.
    Held<io::CAttributes> bag(new io::CAttributes());
    other->writeAttributes(bag.get());
    other->readAttributes(bag.get());
    EXPECT_EQ(control->tabCount(), 3);

    // The page's own keys.
    EXPECT_EQ(bag->fetchInt("TabNumber"), 0);
    other->setDrawBackground(true);
    other->setBackgroundColor(video::SColor(0xFF102030));
    other->setTextColor(video::SColor(0xFF405060));
    Held<io::CAttributes> keys(new io::CAttributes());
    other->writeAttributes(keys.get());
    IGUITab* loose = Env->addTab(core::recti(0, 0, 5, 5));
    loose->readAttributes(keys.get());
    EXPECT_TRUE(loose->isDrawingBackground());
    EXPECT_EQ(loose->backgroundColor(), video::SColor(0xFF102030));
    EXPECT_EQ(loose->textColor(), video::SColor(0xFF405060));
    EXPECT_EQ(loose->number(), 0) << "no tab control to insert it into";

    // The control's own keys: the active index, the strip's place and size.
    control->setTabVerticalAlignment(EGUIA_LOWERRIGHT);
    control->setTabHeight(20);
    Held<io::CAttributes> controlKeys(new io::CAttributes());
    control->writeAttributes(controlKeys.get());
    EXPECT_EQ(controlKeys->fetchInt("ActiveTab"), 0);
    CGUITabControl* copy = addControl();
    copy->addTab(u"a");
    copy->addTab(u"b");
    controlKeys->storeInt("ActiveTab", 1);
    copy->readAttributes(controlKeys.get());
    EXPECT_EQ(copy->activeTab(), 1);
    EXPECT_EQ(copy->tabHeight(), 20);
    EXPECT_EQ(copy->tabVerticalAlignment(), EGUIA_LOWERRIGHT);
    EXPECT_FALSE(copy->tab(0)->isVisible());
    EXPECT_TRUE(copy->tab(1)->isVisible());
}

TEST_F(GUITabControlTest, EmptySlotsArePassedByEverywhere)
{
    CGUITabControl* control = addControl();
    IGUITab* page = Env->addTab(core::recti(1, 32, 299, 199), control);
    page->setText(u"P");
    page->setNumber(5);
    control->insertTab(page);
    ASSERT_EQ(control->tabCount(), 6);
    for (s32 i = 0; i < 5; ++i)
        EXPECT_EQ(control->tab(i), nullptr) << i;
    EXPECT_EQ(control->tab(5), page);
    EXPECT_EQ(control->activeTab(), 5);
    EXPECT_TRUE(page->isVisible());

    // Activating, also an empty slot, which shows nothing.
    EXPECT_TRUE(control->setActiveTab(page));
    EXPECT_TRUE(control->setActiveTab(2));
    EXPECT_FALSE(page->isVisible());
    // The strip measures each empty slot as an empty caption, 20 pixels,
    // and draws no button for it.
    using Buttons = std::vector<std::pair<core::recti, bool>>;
    EXPECT_EQ(drawnButtons(control), (Buttons{{core::recti(202, 102, 230, 134), false}}));
    // A click on an empty slot selects nothing; one on the page selects it.
    click(110, 110);
    EXPECT_EQ(control->activeTab(), 2);
    click(210, 110);
    EXPECT_EQ(control->activeTab(), 5);
    EXPECT_EQ(drawnButtons(control), (Buttons{{core::recti(200, 100, 232, 134), true}}));

    // Measuring for the scroll buttons, and scrolling.
    control->setTabExtraWidth(60);
    EXPECT_TRUE(control->showsScrollButtons());
    click(centre(control->scrollRightButton()).X, centre(control->scrollRightButton()).Y);
    EXPECT_EQ(control->firstVisibleTab(), 1);
    drawnButtons(control);
    control->setTabExtraWidth(20);

    // Removing a page renumbers the pages after it, not the empty slots.
    IGUITab* last = control->addTab(u"L");
    EXPECT_EQ(last->number(), 6);
    page->remove();
    EXPECT_EQ(control->tabCount(), 6);
    EXPECT_EQ(control->tab(5), last);
    EXPECT_EQ(last->number(), 5);
    drawnButtons(control);

    // And the control goes with its empty slots.
    control->remove();
    EXPECT_TRUE(Env->rootElement()->children().empty());
}

TEST_F(GUITabControlTest, TabNumbersOutsideTheSlotsAControlCanHaveAppend)
{
    const struct
    {
        s32 number;
        s32 slot;
    } cases[] = {{-1, 1}, {-5, 1}, {INT_MIN, 1}, {INT_MAX, 1}, {1001, 1}, {1000, 1000}, {3, 3}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        CGUITabControl* control = addControl();
        IGUITab* first = control->addTab(u"first");
        IGUITab* page = readTab(control, c.number);
        EXPECT_EQ(page->number(), c.slot);
        EXPECT_EQ(control->tab(c.slot), page);
        EXPECT_EQ(control->tabCount(), c.slot == 0 ? 2 : c.slot + 1);
        if (c.slot == 0) {
            EXPECT_EQ(control->tab(1), first);
            EXPECT_EQ(first->number(), 1);
        }
        control->remove();
    }
}

TEST_F(GUITabControlTest, DrawsTheStripAtTheTopOrAtTheBottomWithAGapUnderTheActiveButton)
{
    CGUITabControl* control = addControl();
    control->addTab(u"A");
    control->addTab(u"BB");
    Driver->clearRecords();
    Font->Draws.clear();
    Skin->Calls.clear();
    control->draw();

    const auto expectDrawing = [&](const core::recti& inactive, const core::recti& active, EGUIAlignment activeAlign,
                                   EGUIAlignment alignment) {
        const auto buttons = Skin->of("tabButton");
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0].rect, inactive);
        EXPECT_FALSE(buttons[0].flag);
        EXPECT_EQ(buttons[0].alignment, alignment);
        EXPECT_EQ(buttons[1].rect, active);
        EXPECT_TRUE(buttons[1].flag);
        EXPECT_EQ(buttons[1].alignment, activeAlign);
        // Captions centred in their buttons, the active one last.
        ASSERT_EQ(Font->Draws.size(), 2u);
        EXPECT_EQ(Font->Draws[0].text, u"BB");
        EXPECT_EQ(Font->Draws[0].rect, inactive);
        EXPECT_EQ(Font->Draws[1].text, u"A");
        EXPECT_EQ(Font->Draws[1].rect, active);
        EXPECT_TRUE(Font->Draws[1].centreHorizontally && Font->Draws[1].centreVertically);
        EXPECT_EQ(Font->Draws[1].colour, Skin->color(EGSC_BUTTON_TEXT));
        // The body after the strip.
        const auto body = Skin->of("tabBody");
        ASSERT_EQ(body.size(), 1u);
        EXPECT_EQ(body[0].rect, core::recti(100, 100, 400, 300));
        EXPECT_TRUE(body[0].flag);
        EXPECT_TRUE(body[0].second);
        EXPECT_EQ(body[0].tabHeight, control->tabHeight());
        EXPECT_EQ(body[0].alignment, alignment);
        EXPECT_EQ(Skin->Calls.back().what, "tabBody");
    };
    // At the top: the strip from y 102 to 134, the active button raised by
    // 2, the edge on row 133 open from x 101 to 130.
    expectDrawing(core::recti(130, 102, 166, 134), core::recti(100, 100, 132, 134), EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    EXPECT_TRUE(drewLine(core::recti(100, 133, 101, 134), EGSC_3D_HIGHLIGHT));
    EXPECT_TRUE(drewLine(core::recti(130, 133, 400, 134), EGSC_3D_HIGHLIGHT));

    // At the bottom: the strip from y 267 to 298, the active button 2
    // further down, the edge on the row above the strip.
    control->setTabVerticalAlignment(EGUIA_LOWERRIGHT);
    EXPECT_EQ(control->scrollLeftButton()->relativeRect(), core::recti(262, 177, 277, 192));
    EXPECT_EQ(control->scrollLeftButton()->alignBottom(), EGUIA_LOWERRIGHT);
    Driver->clearRecords();
    Font->Draws.clear();
    Skin->Calls.clear();
    control->draw();
    expectDrawing(core::recti(130, 267, 166, 298), core::recti(100, 267, 132, 300), EGUIA_LOWERRIGHT,
                  EGUIA_LOWERRIGHT);
    EXPECT_TRUE(drewLine(core::recti(100, 266, 101, 267), EGSC_3D_DARK_SHADOW));
    EXPECT_TRUE(drewLine(core::recti(130, 266, 400, 267), EGSC_3D_DARK_SHADOW));

    // Without an active page, at the bottom the line runs to x = 1000.
    CGUITabControl* empty = addControl();
    empty->setTabVerticalAlignment(EGUIA_LOWERRIGHT);
    Driver->clearRecords();
    empty->draw();
    EXPECT_TRUE(drewLine(core::recti(100, 100, 400, 300), EGSC_3D_HIGHLIGHT)) << "no pages: the area is filled";
    EXPECT_TRUE(drewLine(core::recti(100, 266, 1000, 267), EGSC_3D_DARK_SHADOW));

    // A negative strip height gives 0; the scroll area follows it.
    control->setTabHeight(-3);
    EXPECT_EQ(control->tabHeight(), 0);
    EXPECT_EQ(control->scrollAreaWidth(), 0);

    // No font: only the empty control's fill; no skin or hidden: nothing.
    Skin->setFont(nullptr, EGSF_DEFAULT);
    Skin->Calls.clear();
    Driver->clearRecords();
    control->draw();
    empty->draw();
    EXPECT_TRUE(Skin->Calls.empty());
    EXPECT_EQ(Driver->rects.size(), 1u);
    Skin->setFont(Font.get(), EGSF_DEFAULT);
    control->setVisible(false);
    Skin->Calls.clear();
    control->draw();
    EXPECT_TRUE(Skin->Calls.empty());
}

TEST_F(GUITabControlTest, APageFillsItselfWhenAskedAndDrawsItsChildren)
{
    CGUITabControl* control = addControl();
    IGUITab* page = control->addTab(u"A");
    std::vector<std::string> trace;
    (new ulx::test::TestElement(page, 4, core::recti(0, 0, 5, 5), &trace))->releaseReference();
    page->setBackgroundColor(video::SColor(0xFF00FF00));
    EXPECT_FALSE(page->isDrawingBackground()) << "the colour does not switch the fill on";
    Skin->Calls.clear();
    page->draw();
    EXPECT_TRUE(Skin->of("rectangle").empty());
    page->setDrawBackground(true);
    page->draw();
    const auto fills = Skin->of("rectangle");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, page->absoluteRect());
    EXPECT_EQ(fills[0].color, video::SColor(0xFF00FF00));
    EXPECT_EQ(trace, (std::vector<std::string>{"draw 4", "draw 4"}));
}

} // namespace
} // namespace ulx::gui::test
