// The context menu and the menu bar: item sizes and sub-menu placement,
// choosing an item (and the menu closing itself after), items that cannot
// be chosen, a click elsewhere, hovering that opens sub-menus, sub-menus
// set again on their own item, drawing with arrows and check marks, the bar
// following the pointer while open, and the attribute form with
// "ParentItem" and its item cap.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUIContextMenu.h"
#include "gui/CGUIMenu.h"
#include "gui/CGUISpriteBank.h"

#include <climits>

namespace ulx::gui::test {
namespace {

using ulx::test::TestElement;

std::u16string wide(const wchar* text)
{
    // A u16string cannot be built from a null pointer, so null becomes a readable marker;
    // separators and missing items can then be compared and printed like other texts.
    return text ? text : u"<null>";
}

// Lines 14 pixels high, characters as wide as asked.
class TallFont : public FixedFont
{
public:
    explicit TallFont(u32 charWidth) : FixedFont(charWidth) {}
    core::size2du dimension(const wchar* text) const override
    {
        core::size2du d = FixedFont::dimension(text);
        // The division comes first, so this counts whole 10-pixel lines: a height of 10 gives 14,
        // and 20 gives 28.
        d.Height = d.Height / 10 * 14;
        return d;
    }
};

// A bank that notes the sprites drawn from it.
class SpriteNotingBank : public CGUISpriteBank
{
public:
    explicit SpriteNotingBank(IGUIEnvironment* environment) : CGUISpriteBank(environment) {}
    struct Sprite
    {
        u32 index;
        core::position2di position;
        video::SColor color;
        u32 start, now;
        bool loop, center;
    };
    void drawSprite(u32 index, const core::position2di& position, const core::recti* clip, video::SColor color,
                    u32 start, u32 now, bool loop, bool center) override
    {
        // Noted before the base class runs, so a sprite counts as requested whether or not the
        // bank can draw it. The clip rectangle is not kept.
        Sprites.push_back({index, position, color, start, now, loop, center});
        CGUISpriteBank::drawSprite(index, position, clip, color, start, now, loop, center);
    }
    std::vector<Sprite> Sprites;
};

class GUIContextMenuTest : public GUIEnvironmentTest
{
protected:
    // The members below are initialized before this body runs, so the font and bank already exist
    // when the skin receives them.
    GUIContextMenuTest()
    {
        Env->skin()->setFont(Font.get(), EGSF_MENU);
        Env->skin()->setSpriteBank(Bank.get());
    }

    // A context menu at (100, 100) under a holder covering the screen,
    // with the focus.
    CGUIContextMenu* addMenu()
    {
        // Each call makes a new holder and points Holder at it. An earlier holder stays in the
        // environment unless the test removes it. The menu's height of 100 is only a request, as
        // the menu computes its own from its items.
        Holder = addProbe(1, core::recti(0, 0, 800, 600));
        return static_cast<CGUIContextMenu*>(Env->addContextMenu(core::recti(100, 100, 200, 200), Holder, 5));
    }
    void post(EMouseEventKind kind, s32 x, s32 y) { Env->postEvent(mouseEvent(kind, x, y)); }
    void click(s32 x, s32 y)
    {
        // The move comes first so that the item under the pointer is highlighted before the button
        // events arrive, as with a real mouse.
        post(EMK_MOVED, x, y);
        post(EMK_LEFT_PRESSED, x, y);
        post(EMK_LEFT_RELEASED, x, y);
    }
    // The choices that reached the user receiver, by caller.
    std::vector<IGUIElement*> choices() const
    {
        std::vector<IGUIElement*> out;
        for (const SEngineEvent& e : receivedGUIEvents(EGUIEventKind::MenuItemSelected))
            out.push_back(e.gui.caller);
        return out;
    }
    // An invisible test element under the menu, gone with the menu.
    static void markLifetime(IGUIElement* menu)
    {
        // A drop of one in TestElement::live() then proves that the menu was destroyed, without
        // touching the menu's own pointer. Being invisible, the element does not get in the way of
        // the mouse.
        ulx::test::addTestElement(menu, 99, core::recti(0, 0, 1, 1))->setVisible(false);
    }
    // The middle of item i of a context menu at y = 100 with 14-pixel items.
    static s32 itemY(s32 i) { return 100 + 3 + 14 * i + 7; }

    Held<TallFont> Font{new TallFont(8)};
    // The bank needs the environment, which is a member of the base fixture and therefore already
    // built here.
    Held<SpriteNotingBank> Bank{new SpriteNotingBank(Env.get())};
    ProbeElement* Holder = nullptr;
};

TEST_F(GUIContextMenuTest, ItemsStackUnderATopMarginAndSubMenusOpenBesideThem)
{
    CGUIContextMenu* menu = addMenu();
    EXPECT_EQ(menu->type(), EGUIET_CONTEXT_MENU);
    EXPECT_STREQ(menu->typeName(), "contextMenu");
    EXPECT_EQ(Env->focus(), menu);
    EXPECT_TRUE(menu->isNoClip());
    EXPECT_TRUE(menu->allowsFocus());
    EXPECT_EQ(menu->selectedItem(), -1);
    EXPECT_EQ(menu->relativeRect(), core::recti(100, 100, 200, 110)) << "an empty menu is 10 high";

    EXPECT_EQ(menu->addItem(u"Open", 1), 0);
    EXPECT_EQ(menu->addItem(u"Close", 2), 1);
    EXPECT_EQ(menu->itemOffset(0), 3);
    EXPECT_EQ(menu->itemOffset(1), 17);
    // An item's own width is its text plus 40, here 80. The menu takes the widest item but at
    // least 100, so this one does not widen it.
    EXPECT_EQ(menu->itemSize(1), core::size2di(5 * 8 + 40, 14));
    // The height is 3 above the items, 2 * 14 for them and 5 below, 36 in all.
    EXPECT_EQ(menu->relativeRect(), core::recti(100, 100, 200, 136)) << "no narrower than 100";
    menu->setItemText(1, u"A much longer item");
    // 18 characters make 144 pixels, plus 40 is 184, now past the minimum of 100.
    EXPECT_EQ(menu->relativeRect(), core::recti(100, 100, 100 + 18 * 8 + 40, 136));

    // Separators are 10 high; a sub-menu overlaps its menu by 5 pixels.
    menu->addSeparator();
    EXPECT_TRUE(menu->isSeparator(2));
    EXPECT_EQ(menu->itemCommandId(2), -1);
    EXPECT_EQ(menu->itemSize(2), core::size2di(100, 10));
    menu->addItem(u"More", 7, true, true);
    auto* sub = static_cast<CGUIContextMenu*>(menu->subMenu(3));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->parent(), menu);
    EXPECT_EQ(sub->id(), 7);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_FALSE(sub->allowsFocus());
    EXPECT_EQ(sub->getReferenceCount(), 2) << "the item's and the child list's";
    // 3 + 14 + 14 + 10 for the margin, two texts and the separator. The sub-menu opens at the same
    // height, in coordinates relative to its menu.
    EXPECT_EQ(menu->itemOffset(3), 41);
    EXPECT_EQ(sub->relativeRect(), core::recti(184 - 5, 41, 184 - 5 + 100, 41 + 10));
    EXPECT_EQ(Env->focus(), menu) << "sub-menus do not take the focus";

    // Removing the item lets the sub-menu stay a hidden child.
    menu->removeItem(3);
    EXPECT_EQ(sub->getReferenceCount(), 1);
    EXPECT_EQ(sub->parent(), menu);
    EXPECT_EQ(menu->itemCount(), 3u);
    // Index 3 is now one past the last item. Removing it changes nothing, and the getters answer
    // null, -1 or false instead of failing.
    menu->removeItem(3);
    EXPECT_EQ(menu->itemText(3), nullptr);
    EXPECT_EQ(menu->itemCommandId(3), -1);
    EXPECT_EQ(menu->subMenu(3), nullptr);
    EXPECT_FALSE(menu->isItemEnabled(3));
    menu->removeAllItems();
    EXPECT_EQ(menu->relativeRect(), core::recti(100, 100, 200, 110));

    // Without a menu font the menu keeps its rectangle.
    Env->skin()->setFont(nullptr, EGSF_MENU);
    Env->skin()->setFont(nullptr, EGSF_DEFAULT);
    menu->addItem(u"Open");
    // One item would make the menu 3 + 14 + 5 = 22 high; the 10 left over from the empty menu
    // shows that no new size was computed.
    EXPECT_EQ(menu->relativeRect(), core::recti(100, 100, 200, 110));
}

TEST_F(GUIContextMenuTest, ChoosingAnItemTellsTheParentAndTheMenuGoesAway)
{
    CGUIContextMenu* menu = addMenu();
    menu->addItem(u"Open", 11);
    menu->addItem(u"Close", 12);
    markLifetime(menu);
    const s32 live = TestElement::live();
    // Neither an item index nor the -1 of no selection, so an event that never arrives cannot pass
    // for a result.
    s32 during = -2;
    // Reads the selection while the event is being delivered, when the menu still exists and its
    // highlight is not yet cleared. A parent relies on this to learn which item was chosen.
    Holder->OnEvent = [&](const SEngineEvent& e) {
        if (e.kind == EEK_GUI && e.gui.guiKind == EGUIEventKind::MenuItemSelected)
            during = menu->selectedItem();
        // Not consuming the event lets it travel on to the user receiver, where choices() looks
        // for it.
        return false;
    };

    click(150, itemY(1));
    EXPECT_EQ(choices(), std::vector<IGUIElement*>{menu});
    EXPECT_EQ(during, 1);
    // The menu has left its parent as soon as the click returns, though the environment may still
    // hold it as the hovered element.
    EXPECT_TRUE(Holder->children().empty());
    // The hovered element's reference goes with the next move.
    post(EMK_MOVED, 600, 500);
    EXPECT_EQ(TestElement::live(), live - 1) << "the menu is destroyed";
    EXPECT_EQ(Env->focus(), nullptr);
}

TEST_F(GUIContextMenuTest, ItemsThatCannotBeChosenSendNothingAndTheMenuStays)
{
    // Each case adds a single item, so itemY(0) hits it. That includes the separator, which spans
    // y 103 to 113 and so contains 110.
    const struct
    {
        const char* what;
        std::function<void(CGUIContextMenu*)> add;
    } cases[] = {
        {"disabled", [](CGUIContextMenu* m) { m->addItem(u"Off", 1, false); }},
        {"separator", [](CGUIContextMenu* m) { m->addSeparator(); }},
        {"sub-menu", [](CGUIContextMenu* m) { m->addItem(u"More", 1, true, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGUIContextMenu* menu = addMenu();
        c.add(menu);
        click(150, itemY(0));
        // The highlight goes to items that cannot be chosen as well, so a selected index alone
        // does not mean that a choice is possible.
        EXPECT_EQ(menu->selectedItem(), 0);
        EXPECT_TRUE(choices().empty());
        EXPECT_EQ(menu->parent(), Holder);
        EXPECT_EQ(Env->focus(), menu);
        // Takes the holder and its open menu away, so the next case starts with a single menu on
        // the screen.
        Holder->remove();
    }
}

TEST_F(GUIContextMenuTest, AClickElsewhereClosesTheMenuWithoutAChoice)
{
    CGUIContextMenu* menu = addMenu();
    menu->addItem(u"Open", 11);
    menu->addItem(u"More", 12, true, true);
    // Held takes over a reference rather than adding one, so the addReference() below supplies the
    // one it will release. Without it, the release at the end of the test would be one too many.
    Held<CGUIContextMenu> kept(menu);
    menu->addReference();

    // Highlights an enabled item first, so the test shows that a press outside does not choose
    // whatever was highlighted last.
    post(EMK_MOVED, 150, itemY(0));
    post(EMK_LEFT_PRESSED, 500, 500);
    post(EMK_LEFT_RELEASED, 500, 500);
    EXPECT_TRUE(choices().empty());
    EXPECT_EQ(menu->parent(), nullptr);
    EXPECT_EQ(menu->getReferenceCount(), 1) << "only the test's reference is left";
    // Left to its former parent, as are its sub-menus.
    EXPECT_EQ(menu->eventParent(), Holder);
    EXPECT_EQ(static_cast<CGUIContextMenu*>(menu->subMenu(1))->eventParent(), Holder);

    // A release on no item inside the menu closes it too.
    CGUIContextMenu* other = addMenu();
    other->addItem(u"Open", 11);
    markLifetime(other);
    const s32 live = TestElement::live();
    // y = 101 lies inside the menu but in the 3-pixel margin above the first item, which starts at
    // 103.
    click(150, 101);
    post(EMK_MOVED, 600, 500);
    EXPECT_TRUE(choices().empty());
    EXPECT_EQ(TestElement::live(), live - 1);
}

TEST_F(GUIContextMenuTest, HoveringOpensTheSubMenuOfAnEnabledItemOnly)
{
    CGUIContextMenu* menu = addMenu();
    menu->addItem(u"A", 1, true, true);
    menu->addItem(u"B", 2, true, true);
    menu->addItem(u"C", 3, false, true);
    IGUIContextMenu* a = menu->subMenu(0);
    IGUIContextMenu* b = menu->subMenu(1);
    IGUIContextMenu* c = menu->subMenu(2);
    // Gives this sub-menu an item to hover and a height of 3 + 14 + 5 = 22.
    b->addItem(u"inner", 20);

    post(EMK_MOVED, 150, itemY(0));
    EXPECT_EQ(menu->selectedItem(), 0);
    EXPECT_TRUE(a->isVisible());
    post(EMK_MOVED, 150, itemY(1));
    EXPECT_EQ(menu->selectedItem(), 1);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(menu->hasOpenSubMenu());

    // Inside the open sub-menu its own item lights, and its menu's stays.
    EXPECT_EQ(b->absoluteRect(), core::recti(195, 117, 295, 139));
    // x = 250 is right of the parent menu, which ends at 200, and y = 128 falls in the inner item,
    // from 120 to 134.
    post(EMK_MOVED, 250, 128);
    EXPECT_EQ(b->selectedItem(), 0);
    EXPECT_EQ(menu->selectedItem(), 1);

    // A disabled item takes the highlight and closes the sub-menu that was open, but does not open
    // its own.
    post(EMK_MOVED, 150, itemY(2));
    EXPECT_EQ(menu->selectedItem(), 2);
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(c->isVisible());
    EXPECT_FALSE(menu->hasOpenSubMenu());

    // Off every item the highlight goes; hiding the menu closes the rest.
    post(EMK_MOVED, 150, itemY(1));
    post(EMK_MOVED, 600, 500);
    EXPECT_EQ(menu->selectedItem(), 1) << "the open sub-menu's item";
    menu->setVisible(false);
    EXPECT_EQ(menu->selectedItem(), -1);
    EXPECT_FALSE(b->isVisible());
    // Showing the menu again does not bring back the sub-menu that was open when it was hidden.
    menu->setVisible(true);
    EXPECT_FALSE(menu->hasOpenSubMenu());
}

TEST_F(GUIContextMenuTest, ASubMenuSetAgainOnItsOwnItemStaysAlive)
{
    CGUIContextMenu* menu = addMenu();
    menu->addItem(u"More", 3, true, true);
    auto* sub = static_cast<CGUIContextMenu*>(menu->subMenu(0));
    // Gives up the child list's reference, so the count goes from 2 to 1 and only the item keeps
    // the sub-menu alive.
    sub->remove();
    ASSERT_EQ(sub->getReferenceCount(), 1) << "the item's reference is the last";
    // The item gives up its old reference and takes a new one to the same object. The new one has
    // to be taken first, or the count would reach zero in between and destroy the sub-menu being
    // set.
    menu->setSubMenu(0, sub);
    EXPECT_EQ(sub->getReferenceCount(), 1);
    EXPECT_EQ(menu->subMenu(0), sub);
    // Reads through the pointer to show that the object itself survived, not just its address in
    // the item.
    EXPECT_EQ(sub->itemCount(), 0u);

    // Another menu in its place is hidden, refuses the focus and hands it on.
    auto* other = static_cast<CGUIContextMenu*>(Env->addContextMenu(core::recti(0, 0, 50, 50), menu, 8));
    ASSERT_EQ(Env->focus(), other);
    // This gives up the last reference to sub, which must not be used from here on. The other menu
    // is now held twice, by its parent's child list and by the item.
    menu->setSubMenu(0, other);
    EXPECT_EQ(menu->subMenu(0), other);
    EXPECT_FALSE(other->isVisible());
    EXPECT_FALSE(other->allowsFocus());
    EXPECT_EQ(Env->focus(), menu);
    EXPECT_EQ(other->getReferenceCount(), 2);
    menu->setSubMenu(0, nullptr);
    EXPECT_EQ(menu->subMenu(0), nullptr);
    EXPECT_EQ(other->getReferenceCount(), 1);
    // The menu has only item 0. An index without an item must not take a reference, since nothing
    // would ever release it.
    menu->setSubMenu(4, other);
    EXPECT_EQ(other->getReferenceCount(), 1) << "no such item";
}

TEST_F(GUIContextMenuTest, DrawsTextsArrowsAndCheckMarks)
{
    ulx::test::FrozenVirtualTime clock(5000);
    CGUIContextMenu* menu = addMenu();
    Env->skin()->setIcon(EGSI_CURSOR_RIGHT, 3);
    Env->skin()->setIcon(EGSI_CHECK_BOX_CHECKED, 4);
    menu->addItem(u"Checked", 1, true, false, true);
    menu->addItem(u"More", 2, true, true);
    menu->addSeparator();
    menu->addItem(u"Off", 4, false, false, true);
    // Highlights item 0 while the clock stands at 5000; that time is the start of its check mark's
    // animation. The clock moves on before drawing so that start and now can be told apart.
    post(EMK_MOVED, 150, itemY(0));
    clock.set(5200);
    Font->Draws.clear();
    Driver->rects.clear();
    menu->draw();

    const IGUISkin* skin = Env->skin();
    ASSERT_EQ(Font->Draws.size(), 3u);
    EXPECT_EQ(Font->Draws[0].text, u"Checked");
    // Texts begin 20 pixels inside the menu's left edge, which leaves the column from 100 to 120
    // for check marks.
    EXPECT_EQ(Font->Draws[0].rect, core::recti(120, 103, 200, 117));
    EXPECT_EQ(Font->Draws[0].colour, skin->color(EGSC_HIGHLIGHT_TEXT));
    EXPECT_TRUE(Font->Draws[0].centreVertically);
    EXPECT_EQ(Font->Draws[1].colour, skin->color(EGSC_BUTTON_TEXT));
    EXPECT_EQ(Font->Draws[2].colour, skin->color(EGSC_GRAY_TEXT));

    // The checked highlighted item animates from the highlight's time.
    ASSERT_EQ(Bank->Sprites.size(), 3u);
    const auto& check = Bank->Sprites[0];
    EXPECT_EQ(check.index, 4u);
    // Midway between x = 105 and the text's start at 120, so 225 / 2 = 112 in whole pixels; y =
    // 110 is the middle of the item.
    EXPECT_EQ(check.position, core::position2di((2 * 120 - 15) / 2, 110));
    EXPECT_EQ(check.start, 5000u);
    EXPECT_EQ(check.now, 5200u);
    EXPECT_TRUE(check.loop);
    EXPECT_TRUE(check.center);
    const auto& arrow = Bank->Sprites[1];
    EXPECT_EQ(arrow.index, 3u);
    // The same 15-pixel column at the right edge: (400 - 15) / 2 = 192, level with the middle of
    // the second item, which spans 117 to 131.
    EXPECT_EQ(arrow.position, core::position2di((2 * 200 - 15) / 2, 124));
    // Only a highlighted item animates, so this arrow has no start time and does not loop.
    EXPECT_EQ(arrow.start, 0u);
    EXPECT_FALSE(arrow.loop);
    EXPECT_EQ(Bank->Sprites[2].color, skin->color(EGSC_GRAY_TEXT));

    // Looks through all recorded rectangles, so the order in which the backgrounds are drawn does
    // not matter.
    const auto filled = [&](const core::recti& area, EGUISkinColor colour) {
        return std::any_of(Driver->rects.begin(), Driver->rects.end(),
                           [&](const auto& r) { return r.area == area && r.upperLeft == skin->color(colour); });
    };
    EXPECT_TRUE(filled(core::recti(105, 103, 195, 117), EGSC_HIGHLIGHT));
    // The separator starts at 103 + 2 * 14 = 131. Its two one-pixel rows lie 3 and 4 pixels below
    // that, the shadow above the highlight, both inset by 5 at each side.
    EXPECT_TRUE(filled(core::recti(105, 134, 195, 135), EGSC_3D_SHADOW));
    EXPECT_TRUE(filled(core::recti(105, 135, 195, 136), EGSC_3D_HIGHLIGHT));

    // Without a sprite bank, no marks; without a skin, nothing at all.
    Env->skin()->setSpriteBank(nullptr);
    menu->draw();
    EXPECT_EQ(Bank->Sprites.size(), 3u);
    Env->setSkin(nullptr);
    // The draw without a sprite bank recorded its texts again, so the record must be emptied for
    // the last check to mean anything.
    Font->Draws.clear();
    menu->draw();
    EXPECT_TRUE(Font->Draws.empty());
}

TEST_F(GUIContextMenuTest, TheAttributeFormKeepsItemsAndTiesSubMenusToTheirItems)
{
    CGUIContextMenu* menu = addMenu();
    menu->addItem(u"First", 10, true, false, true);
    menu->addSeparator();
    menu->addItem(u"Off", 11, false);
    menu->addItem(u"More", 12, true, true);
    auto* sub = static_cast<CGUIContextMenu*>(menu->subMenu(3));
    sub->addItem(u"Inner", 20);
    // The copies take the focus, which closes the original.
    menu->addReference();
    Held<CGUIContextMenu> original(menu);
    Held<io::CAttributes> menuForm(new io::CAttributes), subForm(new io::CAttributes);
    menu->writeAttributes(menuForm.get());
    sub->writeAttributes(subForm.get());
    EXPECT_FALSE(menuForm->contains("ParentItem")) << "its parent is no menu";
    EXPECT_EQ(subForm->fetchInt("ParentItem"), 3);
    EXPECT_FALSE(menuForm->contains("Text1")) << "separators store only their flag";
    EXPECT_EQ(menuForm->fetchPosition2d("Position"), core::position2di(100, 100));

    // As a GUI file is read: the menu, then its sub-menu as its child.
    ProbeElement* holder = addProbe(2, core::recti(0, 0, 800, 600));
    auto* copy = static_cast<CGUIContextMenu*>(Env->addContextMenu(core::recti(0, 0, 10, 10), holder));
    copy->readAttributes(menuForm.get());
    // The sub-menu must be made with the copy as its parent, and only after the copy has read its
    // items: "ParentItem" is an index into the parent's items, and item 3 has to exist by then.
    auto* subCopy = static_cast<CGUIContextMenu*>(Env->addContextMenu(core::recti(0, 0, 10, 10), copy));
    ASSERT_EQ(Env->focus(), subCopy);
    subCopy->readAttributes(subForm.get());

    ASSERT_EQ(copy->itemCount(), 4u);
    EXPECT_EQ(copy->position(), core::position2di(100, 100));
    EXPECT_EQ(copy->relativeRect(), menu->relativeRect());
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // wide() is needed here because the separator's text may be null on both sides.
        EXPECT_EQ(wide(copy->itemText(i)), wide(menu->itemText(i)));
        EXPECT_EQ(copy->isSeparator(i), menu->isSeparator(i));
        EXPECT_EQ(copy->itemCommandId(i), menu->itemCommandId(i));
        EXPECT_EQ(copy->isItemEnabled(i), menu->isItemEnabled(i));
        EXPECT_EQ(copy->isItemChecked(i), menu->isItemChecked(i));
    }
    EXPECT_EQ(copy->subMenu(3), subCopy);
    EXPECT_EQ(wide(subCopy->itemText(0)), u"Inner");
    EXPECT_FALSE(subCopy->isVisible());
    EXPECT_FALSE(subCopy->allowsFocus());
    EXPECT_EQ(Env->focus(), copy) << "the focus moved from the sub-menu to its menu";

    // A menu below a menu but on no item names the count.
    auto* loose = new CGUIContextMenu(Env.get(), copy, -1, core::recti(0, 0, 10, 10), false, false);
    // The child list holds its own reference, so giving up the creator's leaves the menu owned by
    // its parent alone.
    loose->releaseReference();
    Held<io::CAttributes> looseForm(new io::CAttributes);
    loose->writeAttributes(looseForm.get());
    // The parent has items 0 to 3, so 4 is an index no item has and ties the menu to nothing when
    // read back.
    EXPECT_EQ(looseForm->fetchInt("ParentItem"), 4);
}

TEST_F(GUIContextMenuTest, TheItemCountOfAFileStaysWithinTheCap)
{
    CGUIContextMenu* menu = addMenu();
    // Negative counts read as 0 and huge ones stop at 100000, so a damaged file cannot make the
    // menu build billions of items.
    const struct
    {
        s32 stored;
        u32 read;
    } counts[] = {{-5, 0}, {INT_MIN, 0}, {0, 0}, {3, 3}, {INT_MAX, 100000}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.stored);
        Held<io::CAttributes> in(new io::CAttributes);
        in->appendInt("ItemCount", c.stored);
        in->appendBool("IsSeparator1", true);
        in->appendWideString("Text2", u"third");
        in->appendBool("Enabled2", true);
        // The same menu reads every form, and reading replaces its items: the last round ends at
        // 100000, not at 3 more.
        menu->readAttributes(in.get());
        EXPECT_EQ(menu->itemCount(), c.read);
        if (c.read > 2) {
            EXPECT_TRUE(menu->isSeparator(1));
            EXPECT_EQ(wide(menu->itemText(2)), u"third");
            EXPECT_TRUE(menu->isItemEnabled(2));
            // Item 0 has no attributes in the form, and an absent "Enabled" reads as false.
            EXPECT_FALSE(menu->isItemEnabled(0));
        }
    }
}

// ---- the menu bar ---------------------------------------------------------------------

// Characters 10 pixels wide, lines 14 high: the bar is 19 high.
class GUIMenuBarTest : public GUIContextMenuTest
{
protected:
    // Runs after the base constructor and replaces the font it set for menus, so the bar's texts
    // are recorded in WideFont and not in Font.
    GUIMenuBarTest() { Env->skin()->setFont(WideFont.get(), EGSF_MENU); }

    CGUIMenu* addBar(IGUIElement* parent = nullptr)
    {
        // A null parent puts the bar under the root element. Both items are enabled and get empty
        // sub-menus.
        auto* bar = static_cast<CGUIMenu*>(Env->addMenu(parent, 3));
        bar->addItem(u"abc", 1, true, true);
        bar->addItem(u"abcd", 2, true, true);
        return bar;
    }

    Held<TallFont> WideFont{new TallFont(10)};
};

TEST_F(GUIMenuBarTest, ItemsSitSideBySideAndTheirSubMenusBelowThem)
{
    CGUIMenu* bar = addBar();
    EXPECT_EQ(bar->type(), EGUIET_MENU);
    EXPECT_STREQ(bar->typeName(), "menu");
    EXPECT_FALSE(bar->isNoClip());
    EXPECT_EQ(Env->focus(), nullptr) << "a bar does not take the focus when made";
    EXPECT_EQ(bar->relativeRect(), core::recti(0, 0, 800, 19));
    EXPECT_EQ(bar->itemOffset(0), 0);
    EXPECT_EQ(bar->itemOffset(1), 50);
    // A bar item is its text plus 20 pixels: 3 * 10 + 20 = 50 and 4 * 10 + 20 = 60. The second
    // item therefore starts at 50.
    EXPECT_EQ(bar->itemSize(0).Width, 50);
    EXPECT_EQ(bar->itemSize(1).Width, 60);

    // Each pass of the bar's size calculation narrows the sub-menus by 5,
    // until their own calculation restores them.
    IGUIContextMenu* first = bar->subMenu(0);
    IGUIContextMenu* second = bar->subMenu(1);
    // The first sub-menu went through the passes of both addItem() calls, so 100 - 2 * 5 = 90. The
    // second was there for one, which leaves 95, from 50 to 145.
    EXPECT_EQ(first->relativeRect(), core::recti(0, 19, 90, 29));
    EXPECT_EQ(second->relativeRect(), core::recti(50, 19, 145, 29));
    first->addItem(u"open", 100);
    // Adding an item makes the sub-menu compute its own size: back to the minimum width of 100,
    // and 3 + 14 + 5 = 22 high.
    EXPECT_EQ(first->relativeRect(), core::recti(0, 19, 100, 19 + 22));

    // The bar spans its parent as the parent changes.
    ProbeElement* panel = addProbe(4, core::recti(0, 0, 400, 300));
    CGUIMenu* inPanel = addBar(panel);
    EXPECT_EQ(inPanel->relativeRect().LowerRightCorner.X, 400);
    panel->setDesiredRect(core::recti(0, 0, 600, 300));
    EXPECT_EQ(inPanel->relativeRect().LowerRightCorner.X, 600);
}

TEST_F(GUIMenuBarTest, ClicksOpenAndCloseSubMenusThatFollowThePointerWhileOpen)
{
    CGUIMenu* bar = addBar();
    IGUIContextMenu* first = bar->subMenu(0);
    IGUIContextMenu* second = bar->subMenu(1);
    first->addItem(u"open", 100);
    second->addItem(u"save", 200);

    post(EMK_MOVED, 25, 10);
    EXPECT_FALSE(first->isVisible()) << "hovering alone opens nothing";
    post(EMK_LEFT_PRESSED, 25, 10);
    post(EMK_LEFT_RELEASED, 25, 10);
    EXPECT_EQ(Env->focus(), bar);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(bar->selectedItem(), 0);

    // x = 80 is in the second item, from 50 to 110. With a sub-menu open, moving there is enough
    // to switch to it.
    post(EMK_MOVED, 80, 10);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(bar->selectedItem(), 1);

    post(EMK_LEFT_PRESSED, 80, 10);
    EXPECT_FALSE(bar->hasOpenSubMenu()) << "a second click closes";
    post(EMK_MOVED, 25, 10);
    EXPECT_FALSE(bar->hasOpenSubMenu()) << "closed, the pointer opens nothing";

    // A choice in a sub-menu comes from the sub-menu and closes them all.
    post(EMK_LEFT_PRESSED, 25, 10);
    ASSERT_TRUE(first->isVisible());
    // The first sub-menu spans y 19 to 41 and its item 22 to 36, so this point is on "open".
    post(EMK_MOVED, 50, 30);
    EXPECT_EQ(first->selectedItem(), 0);
    // The press alone makes the choice here; no release is posted.
    post(EMK_LEFT_PRESSED, 50, 30);
    EXPECT_EQ(choices(), std::vector<IGUIElement*>{first});
    EXPECT_FALSE(bar->hasOpenSubMenu());
    EXPECT_EQ(bar->parent(), Env->rootElement()) << "a bar never leaves by itself";
    EXPECT_EQ(Env->focus(), nullptr);

    // Losing the focus closes the sub-menus and clears the highlight.
    post(EMK_LEFT_PRESSED, 25, 10);
    ASSERT_TRUE(first->isVisible());
    ProbeElement* elsewhere = addProbe(9, core::recti(300, 300, 400, 400));
    Env->setFocus(elsewhere);
    EXPECT_FALSE(bar->hasOpenSubMenu());
    EXPECT_EQ(bar->selectedItem(), -1);
    EXPECT_EQ(bar->parent(), Env->rootElement());
}

TEST_F(GUIMenuBarTest, DrawsItsPaneAndCentredTexts)
{
    CGUIMenu* bar = addBar();
    post(EMK_LEFT_PRESSED, 25, 10);
    Font->Draws.clear();
    WideFont->Draws.clear();
    Bank->Sprites.clear();
    bar->draw();
    // At least two, because drawing the bar also draws its open sub-menu. The bar's own texts come
    // first, so indexes 0 and 1 are certain.
    ASSERT_GE(WideFont->Draws.size(), 2u);
    EXPECT_EQ(WideFont->Draws[0].text, u"abc");
    // The text is centred in the item's full area, 50 wide and as high as the bar.
    EXPECT_EQ(WideFont->Draws[0].rect, core::recti(0, 0, 50, 19));
    EXPECT_TRUE(WideFont->Draws[0].centreHorizontally);
    EXPECT_EQ(WideFont->Draws[0].colour, Env->skin()->color(EGSC_HIGHLIGHT_TEXT));
    EXPECT_EQ(WideFont->Draws[1].colour, Env->skin()->color(EGSC_BUTTON_TEXT));
    EXPECT_TRUE(Bank->Sprites.empty()) << "the open sub-menu has no marks to draw, the bar none at all";
}

} // namespace
} // namespace ulx::gui::test
