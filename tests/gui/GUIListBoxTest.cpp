// The list box: its scroll bar and item height, selection by pointer with
// the "selected again" window, keys and type-ahead, keeping the selection
// in view, the wheel, icons, colours, drawing, the attribute form with its
// item cap, a parent that removes the list box while it hears of a
// selection, and the debug console's use.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUIListBox.h"
#include "gui/CGUIScrollBar.h"
#include "gui/IGUIFontBitmap.h"
#include "gui/IGUISpriteBank.h"
#include "video/IImage.h"

namespace ulx::gui::test {
namespace {

using ulx::test::FrozenVirtualTime;
using ulx::test::guiEvent;

// 200 x 140 at (100, 100); the fixed font makes items 14 pixels high, so
// ten fit.
class GUIListBoxTest : public GUIEnvironmentTest
{
protected:
    // The font is set on the skin before a test makes its list, so the items have a height from
    // the start. The body runs after the members are initialised, so Font already exists here.
    GUIListBoxTest() { Env->skin()->setFont(Font.get(), EGSF_DEFAULT); }

    // The id 6 and the drawn background are checked by the first test. Without a parent given, the
    // environment places the list itself.
    CGUIListBox* addList(IGUIElement* parent = nullptr)
    {
        return static_cast<CGUIListBox*>(Env->addListBox(core::recti(100, 100, 300, 240), parent, 6, true));
    }
    // The texts are the numbers from 0 up, so in a list that was empty before, an item's text
    // equals its index.
    void fill(IGUIListBox* list, u32 count)
    {
        for (u32 i = 0; i < count; ++i)
            list->addItem(core::stringw::fromUnsigned(i).c_str());
    }
    // The screen y of the middle of item i while the list is not scrolled.
    static s32 itemY(s32 i) { return 100 + 1 + 14 * i + 7; }
    // The event goes straight to the list and not through the environment, so the result is the
    // list's own answer. The x of 150 lies within the list and left of its scroll bar.
    bool release(IGUIElement* list, s32 y) { return list->handleEvent(mouseEvent(EMK_LEFT_RELEASED, 150, y)); }
    // The list box events that reached the user receiver, in order.
    std::vector<EGUIEventKind> listEvents() const
    {
        // Other events may reach the receiver too, so only the two selection kinds are kept and
        // their order is preserved.
        std::vector<EGUIEventKind> out;
        for (const SEngineEvent& e : Receiver.events)
            if (e.kind == EEK_GUI && (e.gui.guiKind == EGUIEventKind::ListBoxChanged ||
                                      e.gui.guiKind == EGUIEventKind::ListBoxSelectedAgain))
                out.push_back(e.gui.guiKind);
        return out;
    }
    // Sprite i gets a single frame that shows rectangle i of texture 0, 8 pixels high and as wide
    // as the i-th entry. An icon number in a test is therefore an index into the widths passed
    // here.
    IGUISpriteBank* iconBank(std::initializer_list<s32> widths)
    {
        IGUISpriteBank* bank = Env->addEmptySpriteBank("icons");
        Held<video::IImage> image(Driver->newImage(video::ECF_A8R8G8B8, core::size2du(64, 16)));
        bank->addTexture(Driver->addTextureFromImage("icons.png", image.get()));
        u32 rect = 0;
        for (const s32 width : widths) {
            bank->rectangles().append(core::recti(0, 0, width, 8));
            SGUISprite sprite;
            // The rectangle index advances together with the sprites, which keeps the two arrays
            // in step.
            sprite.frames.append({0, rect++});
            bank->sprites().append(sprite);
        }
        return bank;
    }

    static constexpr auto Changed = EGUIEventKind::ListBoxChanged;
    static constexpr auto Again = EGUIEventKind::ListBoxSelectedAgain;

    FrozenVirtualTime Clock{10000};
    // The fixture keeps its own hold on the font, so a test can still use it after taking it away
    // from the skin.
    Held<FixedFont> Font{new FixedFont};
};

TEST_F(GUIListBoxTest, ComesWithAHiddenScrollBarThatShowsOnceTheItemsOverflow)
{
    CGUIListBox* list = addList();
    EXPECT_EQ(list->type(), EGUIET_LIST_BOX);
    EXPECT_STREQ(list->typeName(), "listBox");
    // The parent's reference is the one left; the caller gets a pointer it must not release.
    EXPECT_EQ(list->getReferenceCount(), 1);
    EXPECT_EQ(list->id(), 6);
    EXPECT_TRUE(list->isTabStop());
    EXPECT_TRUE(list->drawsBackground());
    EXPECT_FALSE(list->isMoveOverSelect());
    EXPECT_TRUE(list->isAutoScroll());
    EXPECT_EQ(list->selected(), -1);
    EXPECT_EQ(list->itemHeight(), 14);

    CGUIScrollBar* bar = list->scrollBar();
    const s32 barSize = Env->skin()->size(EGSS_SCROLLBAR_SIZE);
    EXPECT_EQ(bar->parent(), list);
    EXPECT_EQ(bar->id(), 0);
    EXPECT_FALSE(bar->isHorizontal());
    EXPECT_TRUE(bar->isSubElement());
    EXPECT_FALSE(bar->isTabStop());
    // The bar's rectangle is relative to the list: the full height, and barSize wide along the
    // right edge.
    EXPECT_EQ(bar->relativeRect(), core::recti(200 - barSize, 0, 200, 140));

    // Ten items take 10 * 14 = 140 pixels, exactly the list's height, so there is nothing to
    // scroll. The eleventh makes it 154, which leaves 154 - 140 = 14 to scroll.
    fill(list, 10);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->max(), 0);
    list->addItem(u"10");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->max(), 14);
    // The bar follows the list's height.
    list->setDesiredRect(core::recti(100, 100, 300, 300));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->relativeRect(), core::recti(200 - barSize, 0, 200, 200));
    list->clear();
    EXPECT_EQ(list->itemCount(), 0u);
    EXPECT_EQ(bar->value(), 0);

    // The item height follows the skin's font, and is 0 without one.
    Env->skin()->setFont(nullptr, EGSF_DEFAULT);
    // The list is drawn before its height is read, which gives it the chance to notice that the
    // skin's font has changed.
    list->draw();
    EXPECT_EQ(list->itemHeight(), 0);
}

TEST_F(GUIListBoxTest, TakesTheSkinsSpriteBankOrElseTheBuiltInFonts)
{
    IGUISpriteBank* own = iconBank({24});
    // The skin's bank is set before the list is made, because the test never hands the list a
    // bank: it has to find one by itself.
    Env->skin()->setSpriteBank(own);
    IGUIListBox* withSkinBank = addList();
    withSkinBank->addItem(u"a", 0);
    EXPECT_EQ(static_cast<CGUIListBox*>(withSkinBank)->iconsWidth(), 24);

    Env->skin()->setSpriteBank(nullptr);
    IGUIListBox* withFontBank = addList();
    withFontBank->addItem(u"a", 33);
    auto* font = dynamic_cast<IGUIFontBitmap*>(Env->builtInFont());
    // The built-in font is known here only by its general interface; the cast must succeed before
    // its sprite bank can be asked for.
    ASSERT_NE(font, nullptr);
    IGUISpriteBank* glyphs = font->spriteBank();
    // Follows the path an icon number takes: sprite 33, its first frame, then the rectangle that
    // frame names. Its width is what the icon column must have.
    const core::recti& glyph = glyphs->rectangles()[glyphs->sprites()[33].frames[0].rectIndex];
    EXPECT_EQ(static_cast<CGUIListBox*>(withFontBank)->iconsWidth(), glyph.LowerRightCorner.X - glyph.UpperLeftCorner.X);
}

TEST_F(GUIListBoxTest, ReleasesSelectAndRepeatsWithin500MsAreSelectedAgain)
{
    CGUIListBox* list = addList();
    // An empty list: -1 both times, the second within 500 ms.
    EXPECT_TRUE(release(list, itemY(0)));
    EXPECT_EQ(list->selected(), -1);
    Clock.set(10300);
    release(list, itemY(0));
    // The first release counts as a change although the selection was -1 before and after it. What
    // matters for a repeat is the time since the last selection as well as the index.
    EXPECT_EQ(listEvents(), (std::vector<EGUIEventKind>{Changed, Again}));

    fill(list, 5);
    Receiver.events.clear();
    const struct
    {
        // Each release restarts the window: 20998 is 998 ms after the first release but 499 after
        // the second, so it is a repeat. At 21999 exactly 500 ms have passed since 21499, which is
        // too late. Item 9 does not exist among five items, so it is clamped to 4; that differs
        // from 3 and is a change, and 100 ms later it is a repeat.
        u32 time;
        s32 item;
        s32 selected;
        EGUIEventKind kind;
    } releases[] = {
        {20000, 2, 2, Changed}, {20499, 2, 2, Again},   {20998, 2, 2, Again}, {21499, 3, 3, Changed},
        {21999, 3, 3, Changed}, {22100, 9, 4, Changed}, {22200, 9, 4, Again},
    };
    std::vector<EGUIEventKind> expected;
    for (const auto& r : releases) {
        SCOPED_TRACE(r.time);
        Clock.set(r.time);
        EXPECT_TRUE(release(list, itemY(r.item)));
        EXPECT_EQ(list->selected(), r.selected);
        // The kinds are gathered and compared once after the loop, since the receiver goes on
        // collecting over all the rows.
        expected.push_back(r.kind);
    }
    EXPECT_EQ(listEvents(), expected);

    // A release outside selects nothing; a press only starts selecting.
    Receiver.events.clear();
    // The release is still consumed, although it lies outside the list and reports nothing.
    EXPECT_TRUE(list->handleEvent(mouseEvent(EMK_LEFT_RELEASED, 50, 50)));
    EXPECT_TRUE(list->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 150, itemY(0))));
    EXPECT_TRUE(listEvents().empty());
    // Moving while pressed selects without a word.
    EXPECT_TRUE(list->handleEvent(mouseEvent(EMK_MOVED, 150, itemY(1))));
    EXPECT_EQ(list->selected(), 1);
    EXPECT_TRUE(listEvents().empty());
    // The release ends the selecting that the press began, so the move after it is no longer the
    // list's business and is passed on.
    EXPECT_TRUE(release(list, itemY(1)));
    EXPECT_FALSE(list->handleEvent(mouseEvent(EMK_MOVED, 150, itemY(0)))) << "not selecting any more";
}

TEST_F(GUIListBoxTest, HoveringWithMoveOverSelectSelectsSilentlyAndRestartsTheWindow)
{
    // Built directly, because selecting on hover is asked for through the constructor. The
    // creator's reference is then given up and the root element keeps the list alive.
    auto* list = new CGUIListBox(Env.get(), Env->rootElement(), 1, core::recti(100, 100, 300, 240), true, false, true);
    list->releaseReference();
    fill(list, 5);
    Clock.set(20000);
    release(list, itemY(1));
    Clock.set(20400);
    EXPECT_TRUE(list->handleEvent(mouseEvent(EMK_MOVED, 150, itemY(3))));
    EXPECT_EQ(list->selected(), 3);
    EXPECT_EQ(listEvents(), std::vector<EGUIEventKind>{Changed});
    // 800 ms after the first release, 400 after the hover.
    Clock.set(20800);
    // The hover has already made item 3 the selection, so this release finds the index unchanged
    // and within the window.
    release(list, itemY(3));
    EXPECT_EQ(listEvents(), (std::vector<EGUIEventKind>{Changed, Again}));
    // Keys and type-ahead stay silent while moving selects.
    EXPECT_TRUE(list->handleEvent(keyEvent(0x28)));
    // The key steps from 3 to 4, yet the event count stays at 2.
    EXPECT_EQ(list->selected(), 4);
    EXPECT_EQ(listEvents().size(), 2u);
}

// Each case gives the keys with their times and the selection expected after each one. Letters
// typed less than 500 ms apart form one text, which is compared with the start of the items
// without regard to case. Repeating a single letter instead steps through the items that begin
// with it and wraps around.
TEST_F(GUIListBoxTest, TypeAheadFindsItemsByTheirFirstLetters)
{
    const struct
    {
        // With Bar, baz and Cat: "b" selects 0, "ba" still fits 0 and stays there, and "baz" moves
        // on to 1. A gap of exactly 500 ms already starts a new text, so the "c" at 1500 finds
        // Cat. When nothing begins with the typed letter, as with the late "z", the selection
        // stays where it was.
        const char* name;
        std::vector<std::pair<u32, wchar>> keys;
        std::vector<s32> selections;
    } cases[] = {
        {"same letter steps", {{1000, u'b'}, {1100, u'b'}, {1200, u'b'}}, {0, 1, 0}},
        {"still matching", {{1000, u'b'}, {1100, u'a'}, {1200, u'z'}}, {0, 0, 1}},
        {"capitals fold", {{1000, u'C'}, {1100, u'A'}}, {2, 2}},
        {"a pause starts again", {{1000, u'b'}, {1500, u'c'}}, {0, 2}},
        {"a pause, then no match", {{1000, u'b'}, {1100, u'a'}, {1700, u'z'}}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is set back before the list is made, so the times in a row mean the same for
        // every case.
        Clock.set(0);
        CGUIListBox* list = addList();
        for (const wchar* text : {u"Bar", u"baz", u"Cat"})
            list->addItem(text);
        Receiver.events.clear();
        std::vector<s32> selections;
        s32 changes = 0;
        s32 previous = -1;
        for (const auto& [time, character] : c.keys) {
            Clock.set(time);
            // The key code is the same for every letter; matching goes by the character.
            EXPECT_TRUE(list->handleEvent(keyEvent(0x41, true, character)));
            selections.push_back(list->selected());
            // Counts the moves of the selection, starting from -1. For 0, 0, 1 that makes two, and
            // the list must have reported exactly that many changes.
            changes += list->selected() != previous;
            previous = list->selected();
        }
        EXPECT_EQ(selections, c.selections);
        EXPECT_EQ(listEvents(), std::vector<EGUIEventKind>(static_cast<size_t>(changes), Changed));
        // Removed so that the next case starts with a new list and no typed letters left over.
        list->remove();
    }
}

TEST_F(GUIListBoxTest, NavigationKeysMoveWithinTheListAndOnlyChangesAreReported)
{
    CGUIListBox* list = addList();
    // Nothing on an empty list.
    for (const s32 code : {0x21, 0x22, 0x23, 0x24, 0x26, 0x28}) {
        // The keys are consumed even though there is nothing to move to.
        EXPECT_TRUE(list->handleEvent(keyEvent(code)));
        EXPECT_EQ(list->selected(), -1);
    }
    EXPECT_TRUE(listEvents().empty());

    fill(list, 31);
    const struct
    {
        // A page is the list's height over the item height, 140 / 14 = 10, so 15 goes to 5 or 25.
        // Targets beyond the ends are clamped: 3 - 10 becomes 0 and 28 + 10 becomes 30. With
        // nothing selected, both single steps land on 0, the one up because -2 is clamped as well.
        s32 code, from, to;
    } keys[] = {{0x28, -1, 0}, {0x26, -1, 0}, {0x21, 15, 5},  {0x22, 15, 25}, {0x23, 15, 30}, {0x24, 15, 0},
                {0x26, 15, 14}, {0x28, 15, 16}, {0x21, 3, 0},  {0x22, 28, 30}, {0x28, 30, 30}, {0x26, 0, 0}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.code * 100 + key.from);
        // setSelected() reports nothing, but the events of the row before have to be cleared so
        // that the count below belongs to this key.
        list->setSelected(key.from);
        Receiver.events.clear();
        EXPECT_TRUE(list->handleEvent(keyEvent(key.code)));
        EXPECT_EQ(list->selected(), key.to);
        EXPECT_EQ(listEvents().size(), key.from != key.to ? 1u : 0u);
    }
    // Return and Space confirm on release; other releases and keys without
    // a character pass on.
    Receiver.events.clear();
    EXPECT_TRUE(list->handleEvent(keyEvent(13, false)));
    EXPECT_TRUE(list->handleEvent(keyEvent(32, false)));
    // Both confirmations report a repeat and leave the selection alone, so a user can accept the
    // current item without moving.
    EXPECT_EQ(listEvents(), (std::vector<EGUIEventKind>{Again, Again}));
    EXPECT_FALSE(list->handleEvent(keyEvent(0x28, false)));
    EXPECT_FALSE(list->handleEvent(keyEvent(0x70)));

    // Without a font there are no pages: the selection stays.
    Env->skin()->setFont(nullptr, EGSF_DEFAULT);
    list->draw();
    // A page could not be worked out by dividing by this 0. The keys below must still be consumed
    // and leave the selection where it is.
    ASSERT_EQ(list->itemHeight(), 0);
    list->setSelected(5);
    EXPECT_TRUE(list->handleEvent(keyEvent(0x22)));
    EXPECT_EQ(list->selected(), 5);
    EXPECT_TRUE(list->handleEvent(keyEvent(0x21)));
    EXPECT_EQ(list->selected(), 5);
    // A release still clamps and reports.
    Receiver.events.clear();
    // With no height the pointer's y cannot be turned into an index, so the selection must come
    // out unchanged and in range. The test asks for one report and leaves its kind open.
    EXPECT_TRUE(release(list, itemY(9)));
    EXPECT_EQ(list->selected(), 5);
    EXPECT_EQ(listEvents().size(), 1u);
}

TEST_F(GUIListBoxTest, SelectingOutOfRangeSelectsNothingAndRemovalsMoveTheSelection)
{
    CGUIListBox* list = addList();
    fill(list, 31);
    for (const s32 index : {31, 100, -1, -3, INT32_MIN}) {
        SCOPED_TRACE(index);
        // A valid selection comes first, so the -1 below is the work of the second call and not a
        // leftover.
        list->setSelected(4);
        list->setSelected(index);
        EXPECT_EQ(list->selected(), -1);
    }
    EXPECT_TRUE(listEvents().empty()) << "setSelected reports nothing";

    const struct
    {
        // Removing an item before the selection moves it down by one, 30 to 29, so it stays on the
        // same text. Removing the selected item leaves none selected, and a later one changes
        // nothing. With -1 there is nothing to shift, so it must not become -2. Index 31 is past
        // the end and removes nothing.
        u32 count;
        s32 selected;
        u32 removed;
        s32 after;
    } removals[] = {{31, 30, 0, 29}, {31, 5, 5, -1}, {31, 5, 6, 5}, {31, -1, 0, -1}, {31, 5, 31, 5}};
    for (const auto& r : removals) {
        SCOPED_TRACE(r.removed);
        list->clear();
        fill(list, r.count);
        list->setSelected(r.selected);
        list->removeItem(r.removed);
        EXPECT_EQ(list->selected(), r.after);
        EXPECT_EQ(list->itemCount(), r.removed < r.count ? r.count - 1 : r.count);
    }
}

TEST_F(GUIListBoxTest, TheSelectionIsKeptInViewAndTheWheelScrollsTenPixelsANotch)
{
    CGUIListBox* list = addList();
    fill(list, 31);
    CGUIScrollBar* bar = list->scrollBar();
    // 31 items take 434 pixels and 140 are in view, so the bar runs from 0 to 294.
    ASSERT_EQ(bar->max(), 31 * 14 - 140);
    list->setSelected(30);
    EXPECT_EQ(bar->value(), 31 * 14 - 140) << "the last item's bottom at the bottom";
    list->setSelected(25);
    // Item 25 spans 350 to 364 and the view 294 to 434, so no scrolling is needed.
    EXPECT_EQ(bar->value(), 31 * 14 - 140) << "already in view";
    list->setSelected(3);
    // Item 3 starts at 42, above the view, so the list scrolls just far enough up to show its top.
    EXPECT_EQ(bar->value(), 3 * 14) << "its top at the top";
    list->setSelected(-1);
    EXPECT_EQ(bar->value(), 31 * 14 - 140) << "nothing selected scrolls to the end";

    const struct
    {
        // The turn is cut to whole notches before it is multiplied by ten: 0.5 and -0.9 become 0
        // and scroll nothing, while 3 scrolls 30 up. Large turns stop at the ends of the bar. Ten
        // times -1e9 does not fit into an s32, so that row checks that the product does not wrap
        // to the wrong end.
        f32 wheel;
        s32 to;
    } turns[] = {{1.0f, 90}, {-1.0f, 110}, {0.5f, 100}, {-0.9f, 100}, {3.0f, 70}, {100.0f, 0}, {-1e9f, 294}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.wheel);
        // Every row starts from 100 again, so the turns do not add up.
        bar->setValue(100);
        EXPECT_TRUE(list->handleEvent(mouseEvent(EMK_WHEEL, 150, 150, turn.wheel)));
        EXPECT_EQ(bar->value(), turn.to);
    }

    // Without auto scroll nothing moves; the scroll bar's reports stop at
    // the list box.
    list->setAutoScroll(false);
    bar->setValue(0);
    list->setSelected(30);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(list->handleEvent(guiEvent(EGUIEventKind::ScrollBarChanged, bar)));
    // The same kind of event with another sender is not the list's own bar and is passed on.
    EXPECT_FALSE(list->handleEvent(guiEvent(EGUIEventKind::ScrollBarChanged, list)));
}

TEST_F(GUIListBoxTest, ItemsKeepTextsIconsAndColoursThroughEveryOperation)
{
    CGUIListBox* list = addList();
    EXPECT_EQ(list->addItem(u"zero", 3), 0);
    EXPECT_EQ(list->addItem(u"one"), 1);
    EXPECT_EQ(list->icon(0), 3);
    EXPECT_EQ(list->icon(1), -1);
    EXPECT_EQ(list->icon(2), -1);
    EXPECT_EQ(list->listItem(2), nullptr);
    // A null text is stored as an empty one, so listItem() can tell an empty item from a missing
    // one, for which it returns null.
    EXPECT_EQ(list->addItem(nullptr), 2);
    EXPECT_EQ(std::u16string(list->listItem(2)), u"");

    const video::SColor red(0xFFFF0000), blue(0xFF0000FF);
    // This form overrides one kind of colour; the next one, without a kind, overrides every kind
    // of the item.
    list->setItemOverrideColor(0, EGUI_LBC_ICON, red);
    list->setItemOverrideColor(1, blue);
    EXPECT_TRUE(list->hasItemOverrideColor(0, EGUI_LBC_ICON));
    EXPECT_FALSE(list->hasItemOverrideColor(0, EGUI_LBC_TEXT));
    EXPECT_EQ(list->itemOverrideColor(0, EGUI_LBC_ICON), red);
    for (s32 kind = 0; kind < EGUI_LBC_COUNT; ++kind)
        EXPECT_TRUE(list->hasItemOverrideColor(1, static_cast<EGUIListBoxColor>(kind)));
    list->clearItemOverrideColor(1, EGUI_LBC_TEXT);
    // Whether a colour is used is kept apart from the colour itself, so clearing drops the use and
    // not the value. Callers have to ask hasItemOverrideColor() before relying on the stored
    // colour.
    EXPECT_FALSE(list->hasItemOverrideColor(1, EGUI_LBC_TEXT));
    EXPECT_EQ(list->itemOverrideColor(1, EGUI_LBC_TEXT), blue) << "the colour stays stored";

    // Out of range: ignored, and answered with 0 or false.
    const auto badKind = static_cast<EGUIListBoxColor>(4);
    // The kinds run from 0 to 3, so 4 and -1 are the nearest values outside on either side.
    const auto negativeKind = static_cast<EGUIListBoxColor>(-1);
    list->setItemOverrideColor(7, EGUI_LBC_TEXT, red);
    list->setItemOverrideColor(0, badKind, red);
    list->setItemOverrideColor(7, red);
    list->clearItemOverrideColor(7);
    list->clearItemOverrideColor(0, negativeKind);
    EXPECT_FALSE(list->hasItemOverrideColor(7, EGUI_LBC_TEXT));
    EXPECT_FALSE(list->hasItemOverrideColor(0, badKind));
    EXPECT_EQ(list->itemOverrideColor(7, EGUI_LBC_TEXT), video::SColor(0));
    EXPECT_EQ(list->itemOverrideColor(0, negativeKind), video::SColor(0));
    EXPECT_EQ(list->itemDefaultColor(badKind), video::SColor(0));
    // Indexed by the kind, so the order has to follow EGUIListBoxColor.
    const EGUISkinColor skinColors[] = {EGSC_BUTTON_TEXT, EGSC_HIGHLIGHT_TEXT, EGSC_ICON, EGSC_ICON_HIGHLIGHT};
    for (s32 kind = 0; kind < EGUI_LBC_COUNT; ++kind)
        EXPECT_EQ(list->itemDefaultColor(static_cast<EGUIListBoxColor>(kind)), Env->skin()->color(skinColors[kind]));

    // setItem keeps the colours, swapItems moves them along, insertItem past
    // the end appends.
    list->setItem(0, u"nil", 5);
    list->setItem(9, u"none", 5);
    EXPECT_EQ(std::u16string(list->listItem(0)), u"nil");
    EXPECT_EQ(list->icon(0), 5);
    EXPECT_TRUE(list->hasItemOverrideColor(0, EGUI_LBC_ICON));
    list->swapItems(0, 1);
    // Index 9 does not exist, so this swap must leave the items as the first one placed them.
    list->swapItems(0, 9);
    EXPECT_EQ(std::u16string(list->listItem(1)), u"nil");
    EXPECT_TRUE(list->hasItemOverrideColor(1, EGUI_LBC_ICON));
    // The blue set for every kind of the old item 1 went to index 0 with it; the new item 1
    // brought along its icon colour alone.
    EXPECT_FALSE(list->hasItemOverrideColor(1, EGUI_LBC_TEXT_HIGHLIGHT));
    list->setSelected(1);
    EXPECT_EQ(list->insertItem(0, u"first", -1), 0);
    // The index stays 1 although the items moved up by one, so the selection now lies on the item
    // that was at 0 before. Callers that insert before the selection have to set it again.
    EXPECT_EQ(list->selected(), 1) << "not adjusted";
    // Four items are present after the first insertion, so the new one goes to index 4, the index
    // returned.
    EXPECT_EQ(list->insertItem(100, u"last", 2), 4);
    EXPECT_EQ(list->itemCount(), 5u);
    EXPECT_EQ(std::u16string(list->listItem(4)), u"last");
    EXPECT_FALSE(list->hasItemOverrideColor(4, EGUI_LBC_ICON));

    Env->setSkin(nullptr);
    EXPECT_EQ(list->itemDefaultColor(EGUI_LBC_TEXT), video::SColor(0));
}

// The list keeps the widest icon it has met as the width of its icon column. Icons that cannot be
// looked up count as having no width, and removing or replacing an item does not measure the
// others again.
TEST_F(GUIListBoxTest, TheIconColumnGrowsWithWiderIconsAndShrinksOnlyOnClear)
{
    Env->skin()->setSpriteBank(nullptr);
    CGUIListBox* list = addList();
    IGUISpriteBank* bank = iconBank({8, 16, 4});
    SGUISprite empty;
    bank->sprites().append(empty); // 3: no frames
    SGUISprite dangling;
    // The bank holds rectangles 0 to 2, so this index points past them and the lookup has to check
    // it.
    dangling.frames.append({0, 99});
    bank->sprites().append(dangling); // 4: no such rectangle
    list->setSpriteBank(bank);

    const struct
    {
        const char* how;
        // The steps build on each other and must run in this order. Item 1 is the one with the 16
        // pixel icon, yet the width stays 16 without it. The last step gives 4 and not 16, which
        // shows that clear() really starts the measuring over.
        std::function<void()> change;
        s32 width;
    } steps[] = {
        {"add 8", [&] { list->addItem(u"a", 0); }, 8},
        {"add 16", [&] { list->addItem(u"b", 1); }, 16},
        {"add 4", [&] { list->addItem(u"c", 2); }, 16},
        {"no frames", [&] { list->addItem(u"d", 3); }, 16},
        {"no rectangle", [&] { list->addItem(u"e", 4); }, 16},
        {"no sprite", [&] { list->addItem(u"f", 50); }, 16},
        {"remove the widest", [&] { list->removeItem(1); }, 16},
        {"set 4", [&] { list->setItem(0, u"a", 2); }, 16},
        {"clear", [&] { list->clear(); }, 0},
        {"insert 4", [&] { list->insertItem(0, u"x", 2); }, 4},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.how);
        step.change();
        EXPECT_EQ(list->iconsWidth(), step.width);
    }
}

TEST_F(GUIListBoxTest, DrawsTheVisibleItemsWithTheSelectionHighlighted)
{
    Env->skin()->setSpriteBank(nullptr);
    CGUIListBox* list = addList();
    IGUISpriteBank* bank = iconBank({10});
    list->setSpriteBank(bank);
    fill(list, 31);
    list->setItem(4, u"4", 0);
    const video::SColor green(0xFF00FF00);
    list->setItemOverrideColor(5, EGUI_LBC_TEXT, green);
    list->setSelected(4);
    // Set after the selection, since selecting may scroll the list. The value is 47, which leaves
    // the first visible item cut off at its top.
    list->scrollBar()->setValue(14 * 3 + 5);

    Font->Draws.clear();
    Driver->clearRecords();
    list->draw();
    const s32 barSize = Env->skin()->size(EGSS_SCROLLBAR_SIZE);
    // The frame takes one pixel on each side, and on the right the scroll bar takes its own width.
    const core::recti clip(101, 101, 300 - barSize, 239);
    // Items 3 (partly) to 13 (partly) lie in the list.
    ASSERT_EQ(Font->Draws.size(), 11u);
    // Item 3 runs from 95 to 109 and so reaches into the clip at 101. Item 13 starts at 235, above
    // the clip's end at 239, and item 14 would start at 249. That makes 11 items, and Draws[1] is
    // item 4.
    EXPECT_EQ(Font->Draws.front().text, u"3");
    EXPECT_EQ(Font->Draws.back().text, u"13");
    const FixedFont::Draw& selected = Font->Draws[1];
    EXPECT_EQ(selected.text, u"4");
    // 100 - 47 + 56 = 109.
    const s32 top = 100 - (14 * 3 + 5) + 14 * 4;
    // The text begins after the frame's pixel, a margin of 3, the icon column of 10 and a gap of
    // 3: 101 + 3 + 10 + 3 = 117. The column takes its room even in rows without an icon.
    EXPECT_EQ(selected.rect, core::recti(101 + 3 + 10 + 3, top, 300 - barSize, top + 14));
    EXPECT_EQ(selected.colour, Env->skin()->color(EGSC_HIGHLIGHT_TEXT));
    EXPECT_EQ(selected.clip, clip);
    EXPECT_FALSE(selected.centreHorizontally);
    EXPECT_TRUE(selected.centreVertically);
    EXPECT_EQ(Font->Draws[2].colour, green);
    EXPECT_EQ(Font->Draws[3].colour, Env->skin()->color(EGSC_BUTTON_TEXT));
    // The highlight bar over the selected item's frame, the icon centred in
    // the icon column.
    const auto highlight = std::find_if(Driver->rects.begin(), Driver->rects.end(), [&](const auto& r) {
        return r.area == core::recti(101, top, 300 - barSize, top + 14);
    });
    ASSERT_NE(highlight, Driver->rects.end());
    EXPECT_EQ(highlight->upperLeft, Env->skin()->color(EGSC_HIGHLIGHT));
    const auto icon = std::find_if(Driver->images.begin(), Driver->images.end(),
                                   [&](const auto& image) { return image.source == core::recti(0, 0, 10, 8); });
    ASSERT_NE(icon, Driver->images.end());
    // The column's middle is 101 + 3 + 5 = 109, less half the icon's width gives 104. Vertically
    // it is the row's middle, 109 + 7 = 116, less half of 8, which is 112.
    EXPECT_EQ(icon->position, core::position2di(101 + 3 + 5 - 5, top + 7 - 4));
    EXPECT_EQ(icon->color, Env->skin()->color(EGSC_ICON_HIGHLIGHT));

    // No skin: the list draws only its children; hidden, nothing.
    Env->setSkin(nullptr);
    Font->Draws.clear();
    Driver->clearRecords();
    list->draw();
    EXPECT_TRUE(Font->Draws.empty());
    EXPECT_TRUE(Driver->rects.empty());
}

TEST_F(GUIListBoxTest, TheAttributeFormKeepsTextsAndColoursButNoIcons)
{
    CGUIListBox* list = addList();
    list->addItem(u"alpha", 2);
    list->addItem(u"beta", 0);
    list->addItem(u"gamma");
    list->setItemOverrideColor(1, EGUI_LBC_TEXT_HIGHLIGHT, video::SColor(0xFF123456));
    list->setItemOverrideColor(2, video::SColor(0xFF654321));
    list->setAutoScroll(false);
    // No driver is needed for this bag, as the list stores no textures.
    Held<io::CAttributes> bag(new io::CAttributes());
    list->writeAttributes(bag.get());
    EXPECT_EQ(bag->fetchInt("ItemCount"), 3);
    EXPECT_TRUE(bag->fetchBool("UseColTextHl1"));
    // The number at the end of a key is the item's index. Item 1 overrides the highlighted text
    // colour alone, so its plain text colour must be missing from the bag.
    EXPECT_FALSE(bag->contains("ColText1")) << "colours only where they are used";

    auto* copy = static_cast<CGUIListBox*>(Env->addListBox(core::recti(0, 0, 10, 10)));
    // An item already in the copy has to disappear on reading: the count below is 3, not 4.
    copy->addItem(u"old");
    copy->readAttributes(bag.get());
    EXPECT_EQ(copy->relativeRect(), core::recti(100, 100, 300, 240));
    EXPECT_TRUE(copy->drawsBackground());
    EXPECT_FALSE(copy->isAutoScroll());
    ASSERT_EQ(copy->itemCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(copy->listItem(i)), std::u16string(list->listItem(i)));
        // The first two items had icons, 2 and 0, so -1 shows that the form drops them.
        EXPECT_EQ(copy->icon(i), -1);
        for (s32 kind = 0; kind < EGUI_LBC_COUNT; ++kind) {
            const auto k = static_cast<EGUIListBoxColor>(kind);
            EXPECT_EQ(copy->hasItemOverrideColor(i, k), list->hasItemOverrideColor(i, k));
            // An unused colour was not written, so the copy cannot be expected to hold the same
            // value for it.
            if (list->hasItemOverrideColor(i, k)) {
                EXPECT_EQ(copy->itemOverrideColor(i, k), list->itemOverrideColor(i, k));
            }
        }
    }

    // Counts a file may hold: none below 0, at most the cap above it, empty
    // texts where keys are missing.
    const struct
    {
        s32 count;
        // The count is read from outside the program, so it is limited before items are made:
        // negative counts give none, and INT32_MAX gives maxStoredItems and not two thousand
        // million.
        u32 items;
    } counts[] = {{-5, 0}, {INT32_MIN, 0}, {0, 0}, {4, 4}, {INT32_MAX, CGUIListBox::maxStoredItems}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.count);
        Held<io::CAttributes> hostile(new io::CAttributes());
        hostile->appendInt("ItemCount", c.count);
        hostile->appendWideString("text1", u"one");
        // The same copy is read again for every row, so each read also has to replace the items of
        // the one before.
        copy->readAttributes(hostile.get());
        EXPECT_EQ(copy->itemCount(), c.items);
        // Item 1 exists from a count of 2 on; in the bag it is the one with a text.
        if (c.items > 1) {
            EXPECT_EQ(std::u16string(copy->listItem(0)), u"");
            EXPECT_EQ(std::u16string(copy->listItem(1)), u"one");
        }
    }
}

TEST_F(GUIListBoxTest, AParentThatRemovesTheListBoxWhileHearingOfASelectionLeavesNothingBehind)
{
    const struct
    {
        const char* how;
        // One event for each way a selection is reported. Both kinds occur: the first three move
        // the selection and report a change, the last one confirms without moving it.
        SEngineEvent event;
    } selections[] = {
        {"release", mouseEvent(EMK_LEFT_RELEASED, 150, itemY(2))},
        {"type-ahead", keyEvent(0x42, true, u'b')},
        {"key", keyEvent(0x28)},
        {"confirm", keyEvent(13, false)},
    };
    for (const auto& selection : selections) {
        SCOPED_TRACE(selection.how);
        ProbeElement* parent = addProbe(1, core::recti(0, 0, 800, 600));
        IGUIListBox* list = addList(parent);
        for (const wchar* text : {u"a", u"b1", u"b2"})
            list->addItem(text);
        // A counted child that goes when the list goes, so the number of live test elements tells
        // whether the list was really destroyed.
        ulx::test::addTestElement(list, 9, core::recti(0, 0, 5, 5));
        // A combo box drops its list this way.
        parent->OnEvent = [=](const SEngineEvent& event) {
            // Runs in the middle of the list's own handleEvent(). Removing the list there takes
            // away its parent's reference, so the list has to keep itself alive until that call is
            // done and must report last or touch nothing freed.
            if (event.kind == EEK_GUI && (event.gui.guiKind == Changed || event.gui.guiKind == Again))
                list->remove();
            return false;
        };
        const s32 live = ulx::test::TestElement::live();
        EXPECT_TRUE(list->handleEvent(selection.event));
        // One element fewer once the call has returned: the list let go of itself and took its
        // child along. The pointer to the list is dead from here on, so only the parent is used
        // after this.
        EXPECT_EQ(ulx::test::TestElement::live(), live - 1);
        parent->remove();
    }
}

TEST_F(GUIListBoxTest, AsTheDebugConsoleItKeepsTheNewestLinesInView)
{
    // The player's console: 400 x 150 at the top right, a drawn background,
    // its rule for each line.
    IGUIListBox* console = Env->addListBox(core::recti(400, 0, 800, 150), nullptr, -1, true);
    console->addItem(u"Quindlebox Debug Console");
    console->setVisible(false);
    console->setAutoScroll(true);
    for (u32 line = 0; line < 200; ++line) {
        // The title and the first 30 lines fill the list to 31. From then on one item goes before
        // one comes, so the count stays at 31 and the title is the first to go.
        if (console->itemCount() > 30)
            console->removeItem(0);
        const core::stringw text = core::stringw(u"line ").appendString(core::stringw::fromUnsigned(line));
        console->addItem(text.c_str());
        // The removal moved the selection down from 30 to 29, so the last index is selected again
        // after adding. This is also what scrolls the new line into view.
        console->setSelected(static_cast<s32>(console->itemCount()) - 1);
        console->setVisible(true);
    }
    ASSERT_EQ(console->itemCount(), 31u);
    EXPECT_EQ(std::u16string(console->listItem(0)), u"line 169");
    EXPECT_EQ(console->selected(), 30);

    Font->Draws.clear();
    Env->drawAll();
    // Draws.back() below needs at least one entry.
    ASSERT_FALSE(Font->Draws.empty());
    EXPECT_EQ(Font->Draws.back().text, u"line 199");
    EXPECT_LE(Font->Draws.back().rect.LowerRightCorner.Y, 150) << "the newest line is wholly in view";
    // With the upper limit of 150 before it, this places the last line's bottom within the final
    // 14 pixels of the console: the line is complete and no further row lies below it.
    EXPECT_GT(Font->Draws.back().rect.LowerRightCorner.Y, 150 - 14);
}

} // namespace
} // namespace ulx::gui::test
