// The combo box: its button and text, selecting and removing texts, the
// wheel and the navigation keys without opening, the list opened and closed
// by button, pointer, Return, Escape and the focus leaving, a choice in the
// list (also of the text already selected), the list's height, a release
// on the list's scroll bar, drawing, and the attribute form with hostile
// item counts.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUIComboBox.h"
#include "gui/CGUIListBox.h"
#include "gui/CGUIScrollBar.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIStaticText.h"

#include <climits>

namespace ulx::gui::test {
namespace {

using ulx::test::FrozenVirtualTime;
using ulx::test::guiEvent;

// Lines 16 pixels high: list items of 20.
class TallFont : public FixedFont
{
public:
    // Scales the base font's height from steps of 10 to steps of 16. The division comes first, so
    // a line of 10 gives 16 and two lines of 10 give 32.
    core::size2du dimension(const wchar* text) const override
    {
        const core::size2du size = FixedFont::dimension(text);
        return core::size2du(size.Width, size.Height / 10 * 16);
    }
};

// A combo box at (100, 100) to (300, 120) under a probe that covers the
// screen.
class GUIComboBoxTest : public GUIEnvironmentTest
{
protected:
    GUIComboBoxTest() { Env->skin()->setFont(Font.get(), EGSF_DEFAULT); }

    // The texts are "0", "1" and so on. With at least one text the box comes back with index 0
    // selected, because the first text added becomes the selection.
    CGUIComboBox* addCombo(u32 texts = 0)
    {
        auto* box = static_cast<CGUIComboBox*>(Env->addComboBox(core::recti(100, 100, 300, 120), Parent, 4));
        for (u32 i = 0; i < texts; ++i)
            box->addItem(core::stringw::fromUnsigned(i).c_str());
        return box;
    }
    // Counts the reports among the events the parent still holds, so clearing Parent->Events sets
    // it back to 0.
    size_t changes() const
    {
        size_t n = 0;
        for (const auto& [kind, caller, element] : Parent->guiEvents())
            n += kind == EGUIEventKind::ComboBoxChanged;
        return n;
    }
    // Goes through the environment, so the element under the point gets the events, and the focus
    // moves as it would for a user.
    void click(s32 x, s32 y)
    {
        Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, x, y));
        Env->postEvent(mouseEvent(EMK_LEFT_RELEASED, x, y));
    }
    // The middle of item i of the open list, not scrolled.
    static s32 itemY(s32 i) { return 120 + 1 + 20 * i + 10; }
    // Opens the list by keyboard, which needs no position on the screen. The assertion at the end
    // leaves this helper but not the calling test, so the test goes on after a failure.
    void open(CGUIComboBox* box)
    {
        Env->setFocus(box);
        Env->postEvent(keyEvent(13, true));
        Env->postEvent(keyEvent(13, false));
        ASSERT_NE(box->listBox(), nullptr);
    }

    FrozenVirtualTime Clock{5000};
    Held<TallFont> Font{new TallFont};
    // The probe records the events that reach it, which makes it the place to look for reports and
    // for input the box passes on.
    ProbeElement* Parent = addProbe(1, core::recti(0, 0, 800, 600));
};

TEST_F(GUIComboBoxTest, ShowsTheSelectedTextWhichTheFirstAddedTextBecomes)
{
    CGUIComboBox* box = addCombo();
    EXPECT_EQ(box->type(), EGUIET_COMBO_BOX);
    EXPECT_STREQ(box->typeName(), "comboBox");
    EXPECT_EQ(box->getReferenceCount(), 1);
    EXPECT_TRUE(box->isTabStop());
    EXPECT_TRUE(box->isNoClip());
    EXPECT_EQ(box->selected(), -1);
    // With nothing selected the text is null, not empty, so callers have to test for it before
    // building a string.
    EXPECT_EQ(box->text(), nullptr);

    IGUIButton* button = box->listButton();
    EXPECT_EQ(button->parent(), box);
    // The button is 15 pixels wide and stays 2 away from the edges of the 200 by 20 box. The text
    // field below fills the space from 2 up to the button at 183.
    EXPECT_EQ(button->relativeRect(), core::recti(183, 2, 198, 18));
    EXPECT_TRUE(button->isSubElement());
    // The box itself is the tab stop, so its button must not be a second one.
    EXPECT_FALSE(button->isTabStop());
    IGUIStaticText* shown = box->selectedText();
    EXPECT_EQ(shown->relativeRect(), core::recti(2, 2, 183, 18));
    EXPECT_TRUE(shown->isSubElement());
    EXPECT_TRUE(shown->isOverrideColorEnabled());

    EXPECT_EQ(box->addItem(u"alpha"), 0);
    EXPECT_EQ(box->selected(), 0);
    EXPECT_EQ(std::u16string(shown->text()), u"alpha");
    EXPECT_EQ(std::u16string(box->text()), u"alpha");
    EXPECT_EQ(box->addItem(u"beta"), 1);
    box->addItem(u"gamma");
    box->addItem(u"delta");
    EXPECT_EQ(box->selected(), 0);
    EXPECT_EQ(box->itemCount(), 4u);
    EXPECT_EQ(box->item(4), nullptr);

    box->setSelected(2);
    EXPECT_EQ(std::u16string(shown->text()), u"gamma");
    // 4 is one past the last index. These values leave the selection alone, unlike -1, which is
    // used further down to select nothing.
    for (const s32 ignored : {4, -2, INT_MIN})
        box->setSelected(ignored);
    EXPECT_EQ(box->selected(), 2);
    // An earlier text goes: the index stays, so "delta" is selected while
    // "gamma" is still shown.
    box->removeItem(0);
    EXPECT_EQ(box->selected(), 2);
    EXPECT_EQ(std::u16string(box->item(2)), u"delta");
    EXPECT_EQ(std::u16string(shown->text()), u"gamma");
    // The selected text goes: nothing is selected or shown.
    box->removeItem(2);
    EXPECT_EQ(box->selected(), -1);
    EXPECT_EQ(std::u16string(shown->text()), u"");
    EXPECT_EQ(box->text(), nullptr);
    // An index beyond the end is ignored: four texts less the two removed above leaves two.
    box->removeItem(7);
    EXPECT_EQ(box->itemCount(), 2u);
    box->setSelected(1);
    box->clear();
    EXPECT_EQ(box->itemCount(), 0u);
    EXPECT_EQ(box->selected(), -1);
    EXPECT_EQ(changes(), 0u) << "only the user's choices are reported";
}

TEST_F(GUIComboBoxTest, TheWheelSelectsWithoutOpeningAndAlsoReachesTheParent)
{
    CGUIComboBox* box = addCombo(5);
    box->setSelected(3);
    // Clears the parent's events first, so changes() afterwards tells about this one turn. The
    // result says whether the wheel event itself got through to the parent.
    const auto wheel = [&](f32 notches) {
        Parent->Events.clear();
        box->handleEvent(mouseEvent(EMK_WHEEL, 150, 110, notches));
        bool reached = false;
        for (const SEngineEvent& e : Parent->Events)
            reached |= e.kind == EEK_MOUSE && e.mouse.mouseKind == EMK_WHEEL;
        return reached;
    };
    EXPECT_TRUE(wheel(1.0f));
    // A positive turn goes towards the start of the list, here from 3 to 2, and a negative one
    // towards its end.
    EXPECT_EQ(box->selected(), 2);
    EXPECT_EQ(changes(), 1u);
    EXPECT_TRUE(wheel(-1.0f));
    EXPECT_EQ(box->selected(), 3);
    EXPECT_EQ(changes(), 1u);
    box->setSelected(4);
    EXPECT_TRUE(wheel(-1.0f)) << "the last text stays selected";
    EXPECT_EQ(box->selected(), 4);
    // At the end of the list there is nothing to report, yet the wheel event was still passed on.
    EXPECT_EQ(changes(), 0u);
    EXPECT_EQ(box->listBox(), nullptr);

    // Nothing selected: forward selects the first text.
    box->setSelected(-1);
    wheel(1.0f);
    EXPECT_EQ(box->selected(), 0);
    EXPECT_EQ(changes(), 1u);
}

TEST_F(GUIComboBoxTest, NavigationKeysSelectWithoutOpeningAndOnlyWhereThereAreTexts)
{
    const s32 keys[] = {0x21, 0x22, 0x23, 0x24, 0x26, 0x28};
    CGUIComboBox* empty = addCombo();
    // An empty box takes these keys too, so they do not wander on to the parent, but there is
    // nothing to select or report.
    for (const s32 key : keys)
        EXPECT_TRUE(empty->handleEvent(keyEvent(key))) << key;
    EXPECT_EQ(empty->selected(), -1);
    EXPECT_EQ(changes(), 0u);

    CGUIComboBox* box = addCombo(4);
    // With no selection both Down and Up select the first text.
    for (const s32 key : {0x28, 0x26}) {
        SCOPED_TRACE(key);
        box->setSelected(-1);
        Parent->Events.clear();
        EXPECT_TRUE(box->handleEvent(keyEvent(key)));
        EXPECT_EQ(box->selected(), 0);
        EXPECT_EQ(changes(), 1u);
    }
    // 0x28 and 0x26 move by one and stop at the ends, 0x21 and 0x24 go to the first text, 0x22 and
    // 0x23 to the last. Two rows start where they end, to cover the ends.
    const struct
    {
        s32 key;
        s32 from, to;
    } moves[] = {{0x28, 1, 2}, {0x28, 3, 3}, {0x26, 2, 1}, {0x26, 0, 0}, {0x21, 3, 0},
                 {0x24, 2, 0}, {0x22, 0, 3}, {0x23, 1, 3}};
    for (const auto& m : moves) {
        // Joins key and start into one number for failure messages: key 0x28, which is 40, from
        // index 1 reads 4001.
        SCOPED_TRACE(m.key * 100 + m.from);
        box->setSelected(m.from);
        Parent->Events.clear();
        EXPECT_TRUE(box->handleEvent(keyEvent(m.key)));
        EXPECT_EQ(box->selected(), m.to);
        // A key that leaves the selection where it was is taken but not reported.
        EXPECT_EQ(changes(), m.from == m.to ? 0u : 1u);
    }
    EXPECT_EQ(box->listBox(), nullptr);
    // Other keys, and releases, go to the parent.
    Parent->Events.clear();
    EXPECT_FALSE(box->handleEvent(keyEvent(0x41, true, u'a')));
    EXPECT_FALSE(box->handleEvent(keyEvent(0x28, false)));
    EXPECT_EQ(Parent->Events.size(), 2u);
}

TEST_F(GUIComboBoxTest, ReturnPressesTheButtonWhileDownAndItsReleaseOpensTheList)
{
    CGUIComboBox* box = addCombo(3);
    box->setSelected(1);
    Env->setFocus(box);
    Env->postEvent(keyEvent(13, true));
    // The key going down merely presses the button. The list waits for the release, so it does not
    // exist yet.
    EXPECT_TRUE(box->listButton()->isPressed());
    EXPECT_EQ(box->listBox(), nullptr);
    Env->postEvent(keyEvent(13, false));
    EXPECT_FALSE(box->listButton()->isPressed());
    CGUIListBox* list = static_cast<CGUIListBox*>(box->listBox());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parent(), box);
    EXPECT_TRUE(list->isSubElement());
    EXPECT_TRUE(list->isMoveOverSelect());
    EXPECT_TRUE(list->drawsBackground());
    EXPECT_TRUE(list->isNoClip());
    EXPECT_EQ(list->itemCount(), 3u);
    // The new list takes over the box's selection, so the current text is already marked when it
    // opens.
    EXPECT_EQ(list->selected(), 1);
    EXPECT_EQ(Env->focus(), list);
    EXPECT_EQ(Parent->children().getLast()->element, box) << "brought in front of its siblings";

    // Escape closes it and gives the focus back.
    Env->postEvent(keyEvent(27, true));
    EXPECT_EQ(box->listBox(), nullptr);
    EXPECT_EQ(Env->focus(), box);
    // Only the button and the text field remain; a third child would mean that the list had been
    // left behind.
    EXPECT_EQ(box->children().getSize(), 2u);
    // Space opens it as Return does; the button closes it again.
    Env->postEvent(keyEvent(32, true));
    Env->postEvent(keyEvent(32, false));
    ASSERT_NE(box->listBox(), nullptr);
    box->handleEvent(guiEvent(EGUIEventKind::ButtonClicked, box->listButton()));
    EXPECT_EQ(box->listBox(), nullptr);
    // Opening and closing the list without a choice is not a change.
    EXPECT_EQ(changes(), 0u);
}

TEST_F(GUIComboBoxTest, TheListShowsUpToFiveTextsInTheFontsItemHeight)
{
    const struct
    {
        u32 texts;
        s32 height;
    } cases[] = {{8, 100}, {5, 100}, {2, 40}, {0, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts);
        CGUIComboBox* box = addCombo(c.texts);
        open(box);
        // The rectangle is relative to the box, so the list starts at its lower edge, 20, and has
        // its full width of 200.
        EXPECT_EQ(box->listBox()->relativeRect(), core::recti(0, 20, 200, 20 + c.height));
        box->remove();
    }
    // Without a font only the count, at most 5, in pixels.
    Env->skin()->setFont(nullptr, EGSF_DEFAULT);
    CGUIComboBox* box = addCombo(8);
    open(box);
    EXPECT_EQ(box->listBox()->relativeRect(), core::recti(0, 20, 200, 25));
}

TEST_F(GUIComboBoxTest, AChoiceInTheListSelectsItClosesTheListAndReportsAlsoWhenUnchanged)
{
    CGUIComboBox* box = addCombo(4);
    box->setSelected(2);
    // Text 2 is already selected, so the first pass shows that choosing it again is still
    // reported; the second pass makes a real change.
    for (const s32 chosen : {2, 1}) {
        SCOPED_TRACE(chosen);
        open(box);
        const size_t before = changes();
        click(150, itemY(chosen));
        EXPECT_EQ(box->selected(), chosen);
        EXPECT_EQ(std::u16string(box->selectedText()->text()), std::u16string(box->item(chosen)));
        EXPECT_EQ(box->listBox(), nullptr);
        EXPECT_EQ(box->children().getSize(), 2u);
        // The focus was in the list that has just gone, so it has to return to the box.
        EXPECT_EQ(Env->focus(), box);
        EXPECT_EQ(changes(), before + 1);
    }
    // Events of list boxes not its own are taken and do nothing.
    IGUIListBox* stranger = Env->addListBox(core::recti(0, 0, 10, 10));
    // The box compares the caller with its own list, which is closed here. The event ends at the
    // box, and selection and count stay the same.
    EXPECT_TRUE(box->handleEvent(guiEvent(EGUIEventKind::ListBoxChanged, stranger)));
    EXPECT_EQ(box->selected(), 1);
    EXPECT_EQ(changes(), 2u);
}

TEST_F(GUIComboBoxTest, ThePointerOpensOnTheFieldAndClosesOutsideAsDoesTheFocusLeaving)
{
    // Eight texts are more than the five that fit, so the list has a visible scroll bar for the
    // focus steps below.
    CGUIComboBox* box = addCombo(8);
    ProbeElement* outside = addProbe(2, core::recti(500, 500, 600, 550));
    // A release on the field opens the list; one outside closes it.
    click(120, 110);
    ASSERT_NE(box->listBox(), nullptr);
    click(550, 525);
    EXPECT_EQ(box->listBox(), nullptr);
    // Closing the list must not pull the focus back to the box here, since the user has moved on
    // to another element.
    EXPECT_EQ(Env->focus(), outside);
    // The button opens it too.
    click(190, 110);
    ASSERT_NE(box->listBox(), nullptr);

    // The focus moving inside the list (its scroll bar) keeps it open; an
    // element outside closes it.
    CGUIListBox* list = static_cast<CGUIListBox*>(box->listBox());
    ASSERT_TRUE(list->scrollBar()->isVisible());
    // The scroll bar is a child of the list and so lies inside the box, which is why this change
    // of focus does not count as leaving.
    EXPECT_TRUE(Env->setFocus(list->scrollBar()));
    EXPECT_EQ(box->listBox(), list);
    EXPECT_TRUE(Env->setFocus(outside));
    EXPECT_EQ(box->listBox(), nullptr);
    EXPECT_EQ(Env->focus(), outside);
    EXPECT_EQ(box->children().getSize(), 2u);
    EXPECT_EQ(changes(), 0u);

    // A disabled box passes the pointer on.
    box->setEnabled(false);
    click(120, 110);
    EXPECT_EQ(box->listBox(), nullptr);
}

TEST_F(GUIComboBoxTest, ReleasingOnTheListsScrollBarChoosesTheItemAndDestroysTheListOnce)
{
    CGUIComboBox* box = addCombo(8);
    open(box);
    CGUIListBox* list = static_cast<CGUIListBox*>(box->listBox());
    CGUIScrollBar* bar = list->scrollBar();
    ASSERT_TRUE(bar->isVisible());
    const core::recti& barRect = bar->absoluteRect();
    // Worked out while the list is open. The bar and the rectangle referred to belong to the list
    // and must not be read after the release below.
    const s32 barX = (barRect.UpperLeftCorner.X + barRect.LowerRightCorner.X) / 2;

    Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, 150, itemY(3)));
    // The press was on item 3 and the pointer now slides sideways onto the scroll bar at the same
    // height, so the bar and not the list is under it.
    Env->postEvent(mouseEvent(EMK_MOVED, barX, itemY(3)));
    EXPECT_EQ(Env->hoveredElement(), bar);
    Env->postEvent(mouseEvent(EMK_LEFT_RELEASED, barX, itemY(3)));
    // Although the release happens over the bar, its height alone decides, and item 3 is chosen.
    // That closes the list while the pointer still rests on its scroll bar.
    EXPECT_EQ(box->selected(), 3);
    EXPECT_EQ(box->listBox(), nullptr);
    EXPECT_EQ(box->children().getSize(), 2u);
    EXPECT_EQ(changes(), 1u);
    // The hover moving on lets the scroll bar go as well.
    Env->postEvent(mouseEvent(EMK_MOVED, 700, 50));
    EXPECT_EQ(changes(), 1u);
}

TEST_F(GUIComboBoxTest, DrawsASunkenFieldHighlightedWhileTheFocusIsInside)
{
    CGUIComboBox* box = addCombo(2);
    IGUISkin* skin = Env->skin();
    // Before the focus ever changed too.
    EXPECT_EQ(box->selectedText()->overrideColor(), skin->color(EGSC_BUTTON_TEXT));
    box->draw();
    EXPECT_EQ(box->selectedText()->overrideColor(), skin->color(EGSC_BUTTON_TEXT));
    Env->setFocus(box);
    box->draw();
    EXPECT_EQ(box->selectedText()->overrideColor(), skin->color(EGSC_HIGHLIGHT_TEXT));
    // Opening moves the focus from the box to its list, and the highlight has to stay.
    open(box);
    box->draw();
    EXPECT_EQ(box->selectedText()->overrideColor(), skin->color(EGSC_HIGHLIGHT_TEXT)) << "the list is inside";
    Env->setFocus(nullptr);
    box->draw();
    EXPECT_EQ(box->selectedText()->overrideColor(), skin->color(EGSC_BUTTON_TEXT));

    // The field's sunken pane is filled over the whole box.
    Driver->clearRecords();
    box->draw();
    ASSERT_FALSE(Driver->rects.empty());
    const core::recti& abs = box->absoluteRect();
    bool covered = false;
    // One recorded rectangle must span the box by itself, with one pixel of slack on each side for
    // the border.
    for (const auto& rect : Driver->rects)
        covered |= rect.area.UpperLeftCorner.X <= abs.UpperLeftCorner.X + 1 &&
                   rect.area.LowerRightCorner.X >= abs.LowerRightCorner.X - 1 &&
                   rect.area.UpperLeftCorner.Y <= abs.UpperLeftCorner.Y + 1 &&
                   rect.area.LowerRightCorner.Y >= abs.LowerRightCorner.Y - 1;
    EXPECT_TRUE(covered);
    // A hidden box must draw neither its pane nor its text, so both records are cleared and
    // expected to stay empty.
    box->setVisible(false);
    Driver->clearRecords();
    Font->Draws.clear();
    box->draw();
    EXPECT_TRUE(Driver->rects.empty());
    EXPECT_TRUE(Font->Draws.empty());
}

TEST_F(GUIComboBoxTest, TheAttributeFormKeepsTextsSelectionAndAlignmentWithinTheItemCap)
{
    CGUIComboBox* box = addCombo();
    box->addItem(u"one");
    box->addItem(u"two");
    box->addItem(u"three");
    box->setSelected(2);
    // Two different alignments, so mixing up the horizontal and the vertical one would show.
    box->setTextAlignment(EGUIA_CENTER, EGUIA_LOWERRIGHT);
    Held<io::CAttributes> bag(new io::CAttributes());
    box->writeAttributes(bag.get());
    EXPECT_EQ(bag->fetchInt("ItemCount"), 3);
    EXPECT_EQ(bag->fetchInt("Selected"), 2);
    // The keys count from 0, so Item1Text holds the second text.
    EXPECT_EQ(bag->fetchWideString("Item1Text"), core::stringw(u"two"));
    EXPECT_EQ(bag->fetchEnumIndex("HTextAlign", guiAlignmentNames), EGUIA_CENTER);
    EXPECT_EQ(bag->fetchEnumIndex("VTextAlign", guiAlignmentNames), EGUIA_LOWERRIGHT);

    // Starts with five texts of its own, so ending up with three shows that reading replaces the
    // old ones and does not add to them.
    CGUIComboBox* copy = addCombo(5);
    copy->readAttributes(bag.get());
    ASSERT_EQ(copy->itemCount(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(std::u16string(copy->item(i)), std::u16string(box->item(i)));
    EXPECT_EQ(copy->selected(), 2);
    EXPECT_EQ(std::u16string(copy->selectedText()->text()), u"three");
    // The alignment is checked by writing the copy out again and looking at the new bag.
    Held<io::CAttributes> again(new io::CAttributes());
    copy->writeAttributes(again.get());
    EXPECT_EQ(again->fetchEnumIndex("HTextAlign", guiAlignmentNames), EGUIA_CENTER);

    // Counts from a file: none below 0, at most the cap, empty texts where
    // keys are missing.
    const struct
    {
        s32 count;
        u32 items;
    } counts[] = {{-5, 0}, {INT_MIN, 0}, {0, 0}, {4, 4}, {INT_MAX, CGUIComboBox::maxStoredItems}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.count);
        Held<io::CAttributes> hostile(new io::CAttributes());
        hostile->appendInt("ItemCount", c.count);
        hostile->appendInt("Selected", 1);
        // The same box is read into each time, so a count of 0 or less also has to clear what the
        // previous round left.
        copy->readAttributes(hostile.get());
        EXPECT_EQ(copy->itemCount(), c.items);
        // The stored selection is 1, which needs two texts. With a single one the first stays
        // selected, and with none there is no selection, -1.
        EXPECT_EQ(copy->selected(), c.items > 1 ? 1 : c.items == 1 ? 0 : -1);
        // Without this check item(0) could be null for an empty box, and a string cannot be built
        // from that.
        if (c.items > 0) {
            EXPECT_EQ(std::u16string(copy->item(0)), u"");
        }
    }
}

} // namespace
} // namespace ulx::gui::test
