/*
 * Shows a column of texts and separators, some with a sub-menu of the same class, and turns
 * hovering and a mouse release into one chosen item. Adding, removing or rewording an item runs
 * recalculateSize, whose stored sizes and offsets serve both the drawing and the hit tests. Mouse
 * movement goes through highlight, which marks an item and opens its sub-menu; a release goes
 * through sendClick, which acts on the item highlight last marked, so a movement must come before
 * it. Both ask the open sub-menu first, so the innermost menu under the pointer answers. The
 * choice leaves as MenuItemSelected through the parent or, without one, through EventParent.
 */
#include "gui/CGUIContextMenu.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "gui/GUIClampedMath.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISkin.h"
#include "gui/IGUISpriteBank.h"

#include <algorithm>

namespace ulx::gui {

namespace {

using clamped::saturated;
using clamped::widthOf;
using clamped::heightOf;
using clamped::keyOf;
using clamped::SelfReference;

} // namespace

// With a menu font only the rectangle's upper left corner counts, because recalculateSize sets the
// rest; an empty menu becomes 100 x 10. Pos keeps the given corner for the attributes. AllowFocus
// is set before the focus is asked for, since handleEvent reads it on focus events.
CGUIContextMenu::CGUIContextMenu(IGUIEnvironment* environment, IGUIElement* parent, const s32 id,
                                 const core::recti& rectangle, const bool getFocus, const bool allowFocus)
    : IGUIContextMenu(environment, parent, id, rectangle), Pos(rectangle.UpperLeftCorner), AllowFocus(allowFocus)
{
    recalculateSize();
    if (getFocus && Environment)
        Environment->setFocus(this);
    // Sub-menus open beside the menu, outside its rectangle, and must not be clipped to it.
    setNoClip(true);
}

// Gives back the one reference each item holds on its sub-menu and the one on the font; the child
// list's own references are a separate matter.
CGUIContextMenu::~CGUIContextMenu()
{
    for (SItem& item : Items)
        if (item.subMenu)
            item.subMenu->releaseReference();
    if (LastFont)
        LastFont->releaseReference();
}

// ---- items ----------------------------------------------------------------------------

s32 CGUIContextMenu::addItem(const wchar* text, const s32 commandId, const bool enabled, const bool hasSubMenu,
                             const bool checked)
{
    SItem item;
    // Only null makes a separator; an empty string makes an ordinary blank item.
    item.isSeparator = text == nullptr;
    item.text = text;
    item.enabled = enabled;
    item.checked = checked;
    item.commandId = commandId;
    if (hasSubMenu) {
        // The creation reference becomes the item's; the child list holds
        // the other.
        auto* menu = new CGUIContextMenu(Environment, this, commandId, core::recti(0, 0, 100, 100), false, false);
        // Stays hidden until highlight opens it.
        menu->setVisible(false);
        item.subMenu = menu;
    }
    Items.push_back(item);
    recalculateSize();
    return saturated(static_cast<s64>(Items.size()) - 1);
}

void CGUIContextMenu::addSeparator()
{
    addItem(nullptr, -1, true, false, false);
}

const wchar* CGUIContextMenu::itemText(const u32 index) const
{
    return index < Items.size() ? Items[index].text.c_str() : nullptr;
}

// The width depends on the texts, hence the new size. A separator given a text remains a
// separator, as its flag is not touched.
void CGUIContextMenu::setItemText(const u32 index, const wchar* text)
{
    if (index >= Items.size())
        return;
    Items[index].text = text;
    recalculateSize();
}

bool CGUIContextMenu::isItemEnabled(const u32 index) const
{
    return index < Items.size() && Items[index].enabled;
}

void CGUIContextMenu::setItemEnabled(const u32 index, const bool enabled)
{
    if (index < Items.size())
        Items[index].enabled = enabled;
}

void CGUIContextMenu::setItemChecked(const u32 index, const bool checked)
{
    if (index < Items.size())
        Items[index].checked = checked;
}

bool CGUIContextMenu::isItemChecked(const u32 index) const
{
    return index < Items.size() && Items[index].checked;
}

// Gives up only the item's own reference to its sub-menu, not the child list's. Later items move
// up by one index.
void CGUIContextMenu::removeItem(const u32 index)
{
    if (index >= Items.size())
        return;
    if (Items[index].subMenu)
        Items[index].subMenu->releaseReference();
    Items.erase(Items.begin() + index);
    recalculateSize();
}

void CGUIContextMenu::removeAllItems()
{
    for (SItem& item : Items)
        if (item.subMenu)
            item.subMenu->releaseReference();
    Items.clear();
    recalculateSize();
}

// -1 also comes back for a separator made by addSeparator, so it does not prove that the index was
// out of range.
s32 CGUIContextMenu::itemCommandId(const u32 index) const
{
    return index < Items.size() ? Items[index].commandId : -1;
}

void CGUIContextMenu::setItemCommandId(const u32 index, const s32 id)
{
    if (index < Items.size())
        Items[index].commandId = id;
}

IGUIContextMenu* CGUIContextMenu::subMenu(const u32 index) const
{
    return index < Items.size() ? Items[index].subMenu : nullptr;
}

// Ties a menu to an item, or unties the present one when menu is null. It takes a reference for
// the item but does not make the menu a child of this one.
void CGUIContextMenu::setSubMenu(const u32 index, CGUIContextMenu* menu)
{
    if (index >= Items.size())
        return;
    // The new menu first: it may be the old one, and the item's reference
    // the last.
    if (menu)
        menu->addReference();
    if (Items[index].subMenu)
        Items[index].subMenu->releaseReference();
    Items[index].subMenu = menu;
    if (menu) {
        menu->setVisible(false);
        // The top menu holds the focus for the whole chain. A sub-menu with AllowFocus set would
        // take itself out of the tree on losing the focus, so the flag is cleared and a focus it
        // already has moves here.
        menu->AllowFocus = false;
        if (Environment && Environment->focus() == menu)
            Environment->setFocus(this);
    }
    recalculateSize();
}

core::size2di CGUIContextMenu::itemSize(const u32 index) const
{
    return index < Items.size() ? Items[index].dim : core::size2di(0, 0);
}

s32 CGUIContextMenu::itemOffset(const u32 index) const
{
    return index < Items.size() ? Items[index].posY : 0;
}

bool CGUIContextMenu::isSeparator(const u32 index) const
{
    return index < Items.size() && Items[index].isSeparator;
}

// ---- geometry -------------------------------------------------------------------------

void CGUIContextMenu::recalculateSize()
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    IGUIFont* font = skin ? skin->font(EGSF_MENU) : nullptr;
    // Without a font nothing can be measured and the old sizes stay; followMenuFont comes back
    // here once the skin's font differs.
    if (!font)
        return;

    // 3 pixels above the first item and 5 below the last. Texts 60 and 90 wide and 14 high with a
    // separator between them need widths 100 and 130, so the menu is 130 wide; the offsets are 3,
    // 17 and 27 and the height is 3 + 14 + 10 + 14 + 5 = 46.
    s64 width = 100;
    s64 height = 3;
    for (SItem& item : Items) {
        if (item.isSeparator) {
            item.dim = core::size2di(100, 10);
        } else {
            const core::size2du d = font->dimension(item.text.c_str());
            item.dim = core::size2di(saturated(static_cast<s64>(d.Width) + 40), saturated(d.Height));
            width = std::max<s64>(width, item.dim.Width);
        }
        item.posY = saturated(height);
        height += item.dim.Height;
    }
    height += 5;
    // An empty menu comes to only 8.
    if (height < 10)
        height = 10;

    // The corner stays where it is; the menu grows to the right and downwards.
    const core::position2di& corner = RelativeRect.UpperLeftCorner;
    setDesiredRect(core::recti(corner.X, corner.Y, saturated(corner.X + width), saturated(corner.Y + height)));

    // Each sub-menu opens beside its item, overlapping the menu by 5 pixels.
    for (const SItem& item : Items) {
        if (!item.subMenu)
            continue;
        // Only the sub-menu's size is taken from here. Its new place is relative to this menu:
        // with a width of 130 it starts at x 125, level with its item.
        const core::recti& sub = item.subMenu->absoluteRect();
        item.subMenu->setDesiredRect(core::recti(saturated(width - 5), item.posY,
                                                 saturated(width - 5 + widthOf(sub)),
                                                 saturated(static_cast<s64>(item.posY) + heightOf(sub))));
    }
}

// The item's full-width row, used to find the item under the pointer. The offsets are relative to
// the menu, so the caller passes the menu's absolute rectangle.
core::recti CGUIContextMenu::itemHRect(const u32 index, const core::recti& absolute) const
{
    if (index >= Items.size())
        return core::recti();
    const SItem& item = Items[index];
    const s64 top = static_cast<s64>(absolute.UpperLeftCorner.Y) + item.posY;
    return core::recti(absolute.UpperLeftCorner.X, saturated(top), absolute.LowerRightCorner.X,
                       saturated(top + item.dim.Height));
}

// The row without its first 20 pixels, which are left for the check mark; the text starts after
// them.
core::recti CGUIContextMenu::itemRect(const u32 index, const core::recti& absolute) const
{
    core::recti r = itemHRect(index, absolute);
    r.UpperLeftCorner.X = saturated(static_cast<s64>(absolute.UpperLeftCorner.X) + 20);
    return r;
}

// ---- sub-menus ------------------------------------------------------------------------

s32 CGUIContextMenu::openSubMenuItem() const
{
    // The sub-menus' visibility is the only record of which one is open. highlight hides the
    // others before it shows one, so the first visible one found is the open one.
    for (u32 i = 0; i < Items.size(); ++i)
        if (Items[i].subMenu && Items[i].subMenu->isVisible())
            return static_cast<s32>(i);
    return -1;
}

bool CGUIContextMenu::hasOpenSubMenu() const
{
    return openSubMenuItem() != -1;
}

// Hiding goes through setVisible, which closes the nested sub-menus in turn, so a whole chain
// folds up.
void CGUIContextMenu::closeAllSubMenus()
{
    for (SItem& item : Items)
        if (item.subMenu)
            item.subMenu->setVisible(false);
}

// Passed down to every depth, so nested menus know the same receiver as the top one.
void CGUIContextMenu::setEventParent(IGUIElement* parent)
{
    EventParent = parent;
    for (SItem& item : Items)
        if (item.subMenu)
            item.subMenu->setEventParent(parent);
}

// Showing resets as much as hiding does: the menu appears with nothing highlighted and no sub-menu
// open.
void CGUIContextMenu::setVisible(const bool visible)
{
    Highlighted = -1;
    ChangeTime = os::virtualTimeMs();
    closeAllSubMenus();
    IsVisible = visible;
}

// ---- hover and clicks -----------------------------------------------------------------

bool CGUIContextMenu::highlight(const core::position2di& point, const bool canOpenSubMenu)
{
    const s32 open = openSubMenuItem();
    // The open sub-menu comes first because it overlaps this menu by a few pixels, and a point
    // there belongs to it. Its item stays highlighted, so the path to the pointer remains visible.
    if (open != -1 && Items[static_cast<u32>(open)].subMenu->highlight(point, canOpenSubMenu)) {
        Highlighted = open;
        ChangeTime = os::virtualTimeMs();
        return true;
    }
    for (u32 i = 0; i < Items.size(); ++i) {
        if (!itemHRect(i, AbsoluteRect).containsPoint(point))
            continue;
        Highlighted = static_cast<s32>(i);
        ChangeTime = os::virtualTimeMs();
        for (u32 j = 0; j < Items.size(); ++j)
            if (j != i && Items[j].subMenu)
                Items[j].subMenu->setVisible(false);
        // A disabled item is highlighted but does not open. On an already open sub-menu this call
        // clears its highlight and closes its nested menus, so coming back to the item starts it
        // afresh.
        if (Items[i].subMenu && canOpenSubMenu && Items[i].enabled)
            Items[i].subMenu->setVisible(true);
        return true;
    }
    // Off all items, the highlight returns to the item whose sub-menu is open, or to -1 if there
    // is none.
    Highlighted = open;
    return false;
}

// EventParent serves a menu that has no parent any more; handleEvent stores it just before taking
// the menu out of the tree. The receiver may change or remove this menu, so callers touch none of
// its members afterwards.
void CGUIContextMenu::reportSelection()
{
    const SEngineEvent event = guiEventFrom(this, EGUIEventKind::MenuItemSelected);
    if (Parent)
        Parent->handleEvent(event);
    else if (EventParent)
        EventParent->handleEvent(event);
}

// Returns 0 for a miss, 1 for a reported choice and 2 for an item that cannot be chosen: disabled,
// a separator or one with a sub-menu. handleEvent gives up the focus on 0 and 1, while 2 leaves
// the menu open.
s32 CGUIContextMenu::sendClick(const core::position2di& point)
{
    const s32 open = openSubMenuItem();
    if (open != -1)
        if (const s32 result = Items[static_cast<u32>(open)].subMenu->sendClick(point))
            return result;
    if (!isPointInside(point))
        return 0;
    // The item comes from the last highlight, not from the point. Removing items can leave that
    // index past the end, which counts as a miss.
    if (Highlighted < 0 || static_cast<u32>(Highlighted) >= Items.size())
        return 0;
    const SItem& item = Items[static_cast<u32>(Highlighted)];
    if (!item.enabled || item.isSeparator || item.subMenu)
        return 2;
    reportSelection();
    return 1;
}

bool CGUIContextMenu::handleEvent(const SEngineEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::handleEvent(event);

    switch (event.kind) {
    case EEK_GUI:
        if (event.gui.guiKind == EGUIEventKind::FocusLost && event.gui.caller == this) {
            // Focus moving to a descendant keeps the menu open. Sub-menus have AllowFocus cleared,
            // so they do not remove themselves here.
            if (!isDescendant(event.gui.element) && AllowFocus) {
                setEventParent(Parent);
                // May be the tree's last reference; nothing of the menu is
                // touched afterwards.
                remove();
                return false;
            }
        } else if (event.gui.guiKind == EGUIEventKind::Focused && event.gui.caller == this && !AllowFocus) {
            return true;
        }
        break;
    case EEK_MOUSE: {
        const core::position2di at(event.mouse.x, event.mouse.y);
        switch (event.mouse.mouseKind) {
        // The press is only taken; the choice is made on release.
        case EMK_LEFT_PRESSED:
            return true;
        case EMK_LEFT_RELEASED: {
            // The parent hears of the choice, and losing the focus takes the
            // menu out of the tree.
            SelfReference keep(this);
            const s32 result = sendClick(at);
            // The focus is tested again after the click, because whoever heard of the choice may
            // already have moved it.
            if ((result == 0 || result == 1) && Environment && Environment->hasFocus(this))
                Environment->removeFocus(this);
            return true;
        }
        case EMK_MOVED:
            // Without the focus the movement is taken but neither highlights an item nor opens a
            // sub-menu.
            if (Environment && Environment->hasFocus(this))
                highlight(at, true);
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return IGUIElement::handleEvent(event);
}

// ---- drawing --------------------------------------------------------------------------

void CGUIContextMenu::followMenuFont(IGUIFont* font)
{
    // The sizes were measured with LastFont, so another font means measuring again. Holding a
    // reference keeps the old font's address from being reused by a new font, which would make
    // this comparison miss the change.
    if (font == LastFont)
        return;
    if (LastFont)
        LastFont->releaseReference();
    LastFont = font;
    if (LastFont)
        LastFont->addReference();
    recalculateSize();
}

void CGUIContextMenu::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin)
        return;
    // Must come before any item is placed, since a new font changes the offsets and the menu's
    // size.
    followMenuFont(skin->font(EGSF_MENU));
    IGUIFont* font = LastFont;
    IGUISpriteBank* bank = skin->spriteBank();
    const u32 now = os::virtualTimeMs();

    skin->drawMenuPane(this, AbsoluteRect, nullptr);

    const core::recti& a = AbsoluteRect;
    const s32 left = saturated(static_cast<s64>(a.UpperLeftCorner.X) + 5);
    const s32 right = saturated(static_cast<s64>(a.LowerRightCorner.X) - 5);
    for (u32 i = 0; i < Items.size(); ++i) {
        const SItem& item = Items[i];
        if (item.isSeparator) {
            // Two lines, each one pixel high, inside the 10 pixel row: with the menu at y 100 and
            // an offset of 17, the shadow is drawn at 120 and the highlight at 121.
            const s64 top = static_cast<s64>(a.UpperLeftCorner.Y) + item.posY + 3;
            skin->drawRectangle(this, skin->color(EGSC_3D_SHADOW),
                                core::recti(left, saturated(top), right, saturated(top + 1)), nullptr);
            skin->drawRectangle(this, skin->color(EGSC_3D_HIGHLIGHT),
                                core::recti(left, saturated(top + 1), right, saturated(top + 2)), nullptr);
            continue;
        }
        const core::recti r = itemRect(i, a);
        const bool highlighted = static_cast<s64>(i) == Highlighted;
        // The bar starts near the menu's left edge, not at the text, so it also lies behind the
        // check mark. A disabled item gets no bar.
        if (highlighted && item.enabled)
            skin->drawRectangle(this, skin->color(EGSC_HIGHLIGHT),
                                core::recti(left, r.UpperLeftCorner.Y, right, r.LowerRightCorner.Y), nullptr);
        EGUISkinColor kind = highlighted ? EGSC_HIGHLIGHT_TEXT : EGSC_BUTTON_TEXT;
        if (!item.enabled)
            kind = EGSC_GRAY_TEXT;
        const video::SColor colour = skin->color(kind);
        if (font)
            font->draw(item.text.c_str(), r, colour, false, true, nullptr);
        if (!bank)
            continue;
        const s32 middleY =
            saturated((static_cast<s64>(r.UpperLeftCorner.Y) + static_cast<s64>(r.LowerRightCorner.Y)) / 2);
        // The arrow is centred 7.5 pixels inside the right edge; doubling before the division
        // keeps the half in whole numbers, so an edge at 300 gives (600 - 15) / 2 = 292. Items
        // that are not highlighted pass 0 for both times, so no time runs for their icons.
        if (item.subMenu)
            bank->drawSprite(skin->icon(EGSI_CURSOR_RIGHT),
                             core::position2di(saturated((2 * static_cast<s64>(r.LowerRightCorner.X) - 15) / 2),
                                               middleY),
                             nullptr, colour, highlighted ? ChangeTime : 0, highlighted ? now : 0, highlighted, true);
        if (item.checked)
            bank->drawSprite(skin->icon(EGSI_CHECK_BOX_CHECKED),
                             core::position2di(saturated((2 * static_cast<s64>(r.UpperLeftCorner.X) - 15) / 2),
                                               middleY),
                             nullptr, colour, highlighted ? ChangeTime : 0, highlighted ? now : 0, highlighted, true);
    }
    // Sub-menus are children, so drawing them last puts them over the edge they overlap.
    IGUIElement::draw();
}

// ---- attributes -----------------------------------------------------------------------

void CGUIContextMenu::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    out->appendPosition2d("Position", Pos);
    if (Parent && (Parent->type() == EGUIET_CONTEXT_MENU || Parent->type() == EGUIET_MENU))
        if (const auto* menu = dynamic_cast<const CGUIContextMenu*>(Parent)) {
            // Starts at the item count, which means that no item owns this menu. With three items
            // an unowned menu stores 3, and setSubMenu ignores that number when it is read back
            // into a menu of three.
            u32 index = menu->itemCount();
            for (u32 i = 0; i < menu->itemCount(); ++i)
                if (menu->subMenu(i) == this) {
                    index = i;
                    break;
                }
            out->appendInt("ParentItem", saturated(index));
        }
    out->appendInt("ItemCount", saturated(static_cast<s64>(Items.size())));
    for (u32 i = 0; i < Items.size(); ++i) {
        const SItem& item = Items[i];
        out->appendBool(keyOf("IsSeparator", i).c_str(), item.isSeparator);
        // A separator stores nothing but its flag, and readAttributes skips the same values.
        if (item.isSeparator)
            continue;
        out->appendWideString(keyOf("Text", i).c_str(), item.text.c_str());
        out->appendInt(keyOf("CommandID", i).c_str(), item.commandId);
        out->appendBool(keyOf("Enabled", i).c_str(), item.enabled);
        out->appendBool(keyOf("Checked", i).c_str(), item.checked);
    }
}

// A menu must be read before its sub-menus, because each of them looks for an item already present
// in its parent. A negative ParentItem turns into a huge unsigned index, which setSubMenu ignores.
void CGUIContextMenu::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    IGUIElement::readAttributes(in, options);
    Pos = in->fetchPosition2d("Position");
    // A sub-menu comes after its menu in a file and ties itself to its item.
    if (Parent && (Parent->type() == EGUIET_CONTEXT_MENU || Parent->type() == EGUIET_MENU))
        if (auto* menu = dynamic_cast<CGUIContextMenu*>(Parent))
            menu->setSubMenu(static_cast<u32>(in->fetchInt("ParentItem")), this);
    // The items read below start without sub-menus; each stored one attaches itself when its own
    // attributes are read.
    removeAllItems();

    // The count comes from a file: a negative one reads as none, and a huge
    // one must neither allocate without bound nor loop for minutes.
    const s32 count = std::clamp(in->fetchInt("ItemCount"), 0, maxStoredItems);
    Items.reserve(static_cast<u32>(count));
    // Appended here and sized once at the end: a size calculation per item
    // would take quadratic time.
    for (u32 i = 0; i < static_cast<u32>(count); ++i) {
        SItem item;
        item.isSeparator = in->fetchBool(keyOf("IsSeparator", i).c_str());
        if (!item.isSeparator) {
            item.text = in->fetchWideString(keyOf("Text", i).c_str());
            item.commandId = in->fetchInt(keyOf("CommandID", i).c_str());
            item.enabled = in->fetchBool(keyOf("Enabled", i).c_str());
            item.checked = in->fetchBool(keyOf("Checked", i).c_str());
        }
        Items.push_back(item);
    }
    // Also places the items, whose offsets have not been worked out until now.
    recalculateSize();
}

} // namespace ulx::gui
