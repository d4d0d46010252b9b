/*
 * Covers the parent with an element that holds the focus and the input among its own children.
 * Events the children leave unhandled arrive here, are shown to the parent and are then mostly
 * reported as handled, so that nothing else acts on them. A refused focus change or a click
 * records a time, which the draw step turns into a short flash around the children. Adding and
 * removing children decides how long the screen lives.
 */
#include "gui/CGUIModalScreen.h"

#include "foundation/os/ulxOs.h"
#include "gui/GUIClampedMath.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUISkin.h"

namespace ulx::gui {

namespace {

using clamped::saturated;

// The parent's whole area in the parent's own pixels.
core::recti parentArea(const IGUIElement* parent)
{
    if (!parent)
        return core::recti(0, 0, 0, 0);
    const core::recti& r = parent->absoluteRect();
    // Only the size counts: a parent spanning 100 to 500 gives 0 to 400.
    return core::recti(0, 0, saturated(static_cast<s64>(r.LowerRightCorner.X) - r.UpperLeftCorner.X),
                       saturated(static_cast<s64>(r.LowerRightCorner.Y) - r.UpperLeftCorner.Y));
}

} // namespace

CGUIModalScreen::CGUIModalScreen(IGUIEnvironment* environment, IGUIElement* parent, const s32 id)
    : IGUIElement(EGUIET_MODAL_SCREEN, environment, parent, id, parentArea(parent))
{
    // Follows the parent's size.
    setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    setTabGroup(true);
}

bool CGUIModalScreen::handleEvent(const SEngineEvent& event)
{
    if (event.kind == EEK_GUI) {
        switch (event.gui.guiKind) {
        case EGUIEventKind::FocusLost:
            // A move to the screen itself or to something inside it is allowed, and the parent
            // decides on it.
            if (event.gui.element == this || isDescendant(event.gui.element))
                return Parent ? Parent->handleEvent(event) : false;
            // The focus stays among the children.
            FlashTime = os::virtualTimeMs();
            return true;
        case EGUIEventKind::Focused:
            // The focus has landed outside, so it is fetched back.
            if (event.gui.caller != this && !isDescendant(event.gui.caller) && Environment)
                Environment->setFocus(this);
            return false;
        case EGUIEventKind::Closed:
            return Parent ? Parent->handleEvent(event) : false;
        default:
            break;
        }
    } else if (event.kind == EEK_MOUSE && event.mouse.mouseKind == EMK_LEFT_PRESSED) {
        FlashTime = os::virtualTimeMs();
    }
    // Swallowed: the parent hears of it, but nothing beside the children
    // may act on it.
    if (Parent)
        Parent->handleEvent(event);
    return true;
}

void CGUIModalScreen::draw()
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin)
        return;
    const u32 now = os::virtualTimeMs();
    // Only odd 70 ms slots draw the frames: after a click at 700 they show from 770 to 839 and
    // from 910 to 979. The unsigned subtraction stays right when the clock wraps.
    if (now - FlashTime < 300 && (now / 70) % 2 == 1) {
        for (IGUIElement* child : Children) {
            if (!child->isVisible())
                continue;
            const core::recti& r = child->absoluteRect();
            const core::recti frame(saturated(static_cast<s64>(r.UpperLeftCorner.X) - 1),
                                    saturated(static_cast<s64>(r.UpperLeftCorner.Y) - 1),
                                    saturated(static_cast<s64>(r.LowerRightCorner.X) + 1),
                                    saturated(static_cast<s64>(r.LowerRightCorner.Y) + 1));
            // Drawn before the children, which then cover all but the one-pixel rim.
            skin->drawRectangle(this, skin->color(EGSC_3D_HIGHLIGHT), frame, &AbsoluteClipRect);
        }
    }
    IGUIElement::draw();
}

void CGUIModalScreen::addChild(IGUIElement* child)
{
    Adding = true;
    IGUIElement::addChild(child);
    // Cleared before the focus moves, so that a handler that removes the child at that point can
    // still end the screen.
    Adding = false;
    // The child may not have ended up here, and then must not get the focus.
    if (child && child->parent() == this && Environment)
        Environment->setFocus(child);
}

void CGUIModalScreen::removeChild(IGUIElement* child)
{
    IGUIElement::removeChild(child);
    // Leaving the parent may release the last reference to the screen, so nothing may follow this
    // call.
    if (Children.empty() && !Adding)
        remove();
}

} // namespace ulx::gui
