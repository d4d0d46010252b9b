/*
 * Lays the items of a context menu out side by side as a bar across the top of its parent, with
 * sub-menus opening below. It reuses the base class's items and overrides the layout, the item
 * rectangles, the input and the drawing. recalculateSize places the items, itemHRect turns those
 * places into screen rectangles, and draw paints into them. Keyboard focus governs the bar: a
 * press takes it, pointer moves count only while it is held, and losing it to an outside element
 * closes the sub-menus.
 */
#include "gui/CGUIMenu.h"

#include "gui/GUIClampedMath.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISkin.h"

namespace ulx::gui {

namespace {

using clamped::saturated;
using clamped::widthOf;
using clamped::heightOf;
using clamped::SelfReference;

} // namespace

// There are no items yet, so the first recalculateSize only gives the bar its height and its
// parent's width.
CGUIMenu::CGUIMenu(IGUIEnvironment* environment, IGUIElement* parent, const s32 id, const core::recti& rectangle)
    : CGUIContextMenu(environment, parent, id, rectangle, false, true)
{
    Type = EGUIET_MENU;
    setNoClip(false);
    recalculateSize();
}

// The right edge is set to the parent's width before the base class works out the rectangle, so
// the bar follows when the parent is resized.
void CGUIMenu::updateAbsoluteRect()
{
    if (Parent)
        DesiredRect.LowerRightCorner.X = saturated(widthOf(Parent->absoluteRect()));
    IGUIElement::updateAbsoluteRect();
}

// Places the items from left to right. Texts 30 and 40 wide give items of 50 and 60 at offsets 0
// and 50. Without a skin the old layout stays.
void CGUIMenu::recalculateSize()
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin)
        return;
    IGUIFont* font = skin->font(EGSF_MENU);
    if (!font) {
        // Set without an update, as the bar keeps it until a font comes.
        if (Parent)
            RelativeRect = core::recti(0, 0, Parent->absoluteRect().LowerRightCorner.X, skin->size(EGSS_MENU_HEIGHT));
        return;
    }

    const s64 height = static_cast<s64>(font->dimension(u"A").Height) + 5;
    s64 x = 0;
    for (SItem& item : Items) {
        if (item.isSeparator) {
            // A separator takes no width in a bar, and draw leaves it out.
            item.dim = core::size2di(0, saturated(height));
        } else {
            const core::size2du d = font->dimension(item.text.c_str());
            item.dim = core::size2di(saturated(static_cast<s64>(d.Width) + 20), saturated(d.Height));
        }
        // In this class posY holds the item's horizontal offset from the bar's left edge;
        // itemHRect and the sub-menu placement read it that way.
        item.posY = saturated(x);
        x += item.dim.Width;
    }

    setDesiredRect(core::recti(0, 0, saturated(Parent ? widthOf(Parent->absoluteRect()) : x), saturated(height)));

    // Below its item; its right edge 5 pixels inside its current width, so
    // each pass makes it narrower until its own size calculation runs.
    for (const SItem& item : Items) {
        if (!item.subMenu)
            continue;
        // An item at offset 50 with a sub-menu 100 wide gives it x 50 to 145, with its top at the
        // bar's height and its own height kept.
        const core::recti& sub = item.subMenu->absoluteRect();
        item.subMenu->setDesiredRect(core::recti(item.posY, saturated(height),
                                                 saturated(static_cast<s64>(item.posY) + widthOf(sub) - 5),
                                                 saturated(height + heightOf(sub))));
    }
}

// The rectangle spans the full height of the bar instead of the text's height. An index out of
// range gives a default rectangle.
core::recti CGUIMenu::itemHRect(const u32 index, const core::recti& absolute) const
{
    if (index >= Items.size())
        return core::recti();
    const SItem& item = Items[index];
    const s64 left = static_cast<s64>(absolute.UpperLeftCorner.X) + item.posY;
    return core::recti(saturated(left), absolute.UpperLeftCorner.Y, saturated(left + item.dim.Width),
                       absolute.LowerRightCorner.Y);
}

core::recti CGUIMenu::itemRect(const u32 index, const core::recti& absolute) const
{
    return itemHRect(index, absolute);
}

// A disabled bar leaves events to the base class. Left presses and pointer moves are used up here,
// even when they change nothing.
bool CGUIMenu::handleEvent(const SEngineEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::handleEvent(event);

    switch (event.kind) {
    case EEK_GUI:
        // Focus that moves into one of the bar's own descendants, such as a sub-menu, does not
        // count as leaving, so the menu stays open.
        if (event.gui.guiKind == EGUIEventKind::FocusLost && event.gui.caller == this &&
            !isDescendant(event.gui.element)) {
            closeAllSubMenus();
            Highlighted = -1;
        } else if (event.gui.guiKind == EGUIEventKind::Focused && event.gui.caller == this && Parent) {
            Parent->bringToFront(this);
        }
        break;
    case EEK_MOUSE: {
        const core::position2di at(event.mouse.x, event.mouse.y);
        switch (event.mouse.mouseKind) {
        case EMK_LEFT_PRESSED: {
            // A choice in a sub-menu is reported to the bar's parent, which
            // may remove the bar before the press is done.
            SelfReference keep(this);
            if (Environment && !Environment->hasFocus(this))
                Environment->setFocus(this);
            if (Parent)
                Parent->bringToFront(this);
            // Read before highlight runs, so it tells whether a sub-menu was open before this
            // press. If one was, a press on the bar ends with them closed.
            bool shouldClose = hasOpenSubMenu();
            // A press outside the bar's visible part goes to sendClick instead, and the results 0
            // and 1 make the bar give up the focus.
            if (!AbsoluteClipRect.containsPoint(at)) {
                shouldClose = false;
                const s32 result = sendClick(at);
                if ((result == 0 || result == 1) && Environment && Environment->hasFocus(this))
                    Environment->removeFocus(this);
            }
            highlight(at, true);
            if (shouldClose)
                closeAllSubMenus();
            return true;
        }
        case EMK_MOVED:
            // Passing on whether a sub-menu is open lets the pointer switch between open menus
            // without opening one on a bar that is closed.
            if (Environment && Environment->hasFocus(this))
                highlight(at, hasOpenSubMenu());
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

void CGUIMenu::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin)
        return;
    // Must come before LastFont is read, as the font used below is taken from there.
    followMenuFont(skin->font(EGSF_MENU));
    IGUIFont* font = LastFont;

    skin->drawToolBarPane(this, AbsoluteRect, &AbsoluteClipRect);
    for (u32 i = 0; i < Items.size(); ++i) {
        const SItem& item = Items[i];
        if (item.isSeparator)
            continue;
        const core::recti r = itemRect(i, AbsoluteRect);
        // The signed comparison keeps a Highlighted of -1 from matching an item.
        const bool highlighted = static_cast<s64>(i) == Highlighted;
        if (highlighted && item.enabled)
            skin->drawSunkenPane(this, skin->color(EGSC_3D_DARK_SHADOW), true, true, r, &AbsoluteClipRect);
        EGUISkinColor kind = highlighted ? EGSC_HIGHLIGHT_TEXT : EGSC_BUTTON_TEXT;
        // Grey overrides the highlight colour, so a disabled item under the pointer looks disabled
        // and gets no sunken pane.
        if (!item.enabled)
            kind = EGSC_GRAY_TEXT;
        if (font)
            font->draw(item.text.c_str(), r, skin->color(kind), true, true, &AbsoluteClipRect);
    }
    IGUIElement::draw();
}

} // namespace ulx::gui
