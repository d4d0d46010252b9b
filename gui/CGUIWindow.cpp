/*
 * Runs a framed window that the mouse can drag, raise and close. A left press starts a drag and
 * stores the pointer, moves shift the window by the distance from that point, and a release or a
 * lost focus ends it. A click on the close button is first offered to the parent as a Closed
 * event, and the window leaves the tree only if the parent does not take it. The three title-bar
 * buttons exist from construction to destruction, so the code uses them without null checks.
 */
#include "gui/CGUIWindow.h"

#include "gui/CGUIButton.h"
#include "gui/GUIClampedMath.h"
#include "gui/GUIDialogParts.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISkin.h"
#include "gui/IGUISpriteBank.h"

namespace ulx::gui {

namespace {

using clamped::saturated;

} // namespace

CGUIWindow::CGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, const s32 id,
                       const core::recti& rectangle, const EGUIElementType type)
    : IGUIWindow(environment, parent, id, rectangle, type)
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    const s64 w = skin ? skin->size(EGSS_WINDOW_BUTTON_WIDTH) : 15;
    IGUISpriteBank* bank = skin ? skin->spriteBank() : nullptr;
    const video::SColor colour = skin ? skin->color(EGSC_WINDOW_SYMBOL) : video::SColor(0xFFFFFFFF);
    // Relative to the window, with 4 pixels left free at the right. In a window 200 wide with
    // buttons of 15, close spans 181 to 196, restore 164 to 179 and minimize 147 to 162.
    const s64 x = static_cast<s64>(RelativeRect.LowerRightCorner.X) - RelativeRect.UpperLeftCorner.X - w - 4;

    const auto make = [&](const s64 left, const EGUISkinText tip, const wchar* fallback, const EGUISkinIcon icon,
                          const bool visible) {
        // The window keeps the creation reference.
        auto* button = new CGUIButton(Environment, this, -1,
                                      core::recti(saturated(left), 3, saturated(left + w), saturated(3 + w)));
        button->setToolTipText(skin ? skin->defaultText(tip) : fallback);
        button->setVisible(visible);
        button->setSubElement(true);
        button->setTabStop(false);
        // At the right edge whatever the window's width.
        button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
        // A bank comes only from a skin, so skin is not null in here. Up and down get the same
        // icon.
        if (bank) {
            button->setSpriteBank(bank);
            button->setSprite(EGBS_BUTTON_UP, static_cast<s32>(skin->icon(icon)), colour, false);
            button->setSprite(EGBS_BUTTON_DOWN, static_cast<s32>(skin->icon(icon)), colour, false);
        }
        return button;
    };
    CloseButton = make(x, EGSX_WINDOW_CLOSE, u"Close", EGSI_WINDOW_CLOSE, true);
    RestoreButton = make(x - w - 2, EGSX_WINDOW_RESTORE, u"Restore", EGSI_WINDOW_RESTORE, false);
    MinimizeButton = make(x - 2 * (w + 2), EGSX_WINDOW_MINIMIZE, u"Minimize", EGSI_WINDOW_MINIMIZE, false);

    setTabGroup(true);
    setTabStop(true);
    setTabOrder(-1);
}

// Gives back the creation references kept by the constructor; those of the child list are
// separate.
CGUIWindow::~CGUIWindow()
{
    CloseButton->releaseReference();
    MinimizeButton->releaseReference();
    RestoreButton->releaseReference();
}

IGUIButton* CGUIWindow::closeButton() const
{
    return CloseButton;
}

IGUIButton* CGUIWindow::minimizeButton() const
{
    return MinimizeButton;
}

IGUIButton* CGUIWindow::restoreButton() const
{
    return RestoreButton;
}

void CGUIWindow::close()
{
    // The parent's handler may remove this window, or the element that
    // holds it, and still answer false; the click may have come through the
    // close button, so nothing else keeps the window alive meanwhile.
    addReference();
    // Stays false without a parent, so remove() is then still called.
    bool taken = false;
    if (Parent) {
        const SEngineEvent closed = guiEventFrom(this, EGUIEventKind::Closed);
        taken = Parent->handleEvent(closed);
    }
    if (!taken)
        remove();
    // May destroy the window, so no member may be used after it.
    releaseReference();
}

bool CGUIWindow::handleEvent(const SEngineEvent& event)
{
    // A disabled window neither drags nor closes: even its close button's click goes to the base
    // class.
    if (!IsEnabled)
        return IGUIElement::handleEvent(event);

    switch (event.kind) {
    case EEK_GUI: {
        IGUIElement* const caller = event.gui.caller;
        switch (event.gui.guiKind) {
        case EGUIEventKind::FocusLost:
            // Whoever lost the focus, the drag ends, as the release may never arrive here.
            Dragging = false;
            break;
        case EGUIEventKind::Focused:
            // Focus moving to something outside the window must not raise it. The event still goes
            // on to the base class.
            if (Parent && (caller == this || isDescendant(caller)))
                Parent->bringToFront(this);
            break;
        case EGUIEventKind::ButtonClicked:
            if (caller != CloseButton)
                break;
            close();
            // Returns at once, because close() may have destroyed the window.
            return true;
        default:
            break;
        }
        break;
    }
    case EEK_MOUSE: {
        const core::position2di at(event.mouse.x, event.mouse.y);
        switch (event.mouse.mouseKind) {
        case EMK_LEFT_PRESSED:
            DragStart = at;
            Dragging = true;
            if (Parent)
                Parent->bringToFront(this);
            return true;
        case EMK_LEFT_RELEASED:
            Dragging = false;
            return true;
        case EMK_MOVED:
            if (!Dragging)
                break;
            // Moves by the step since DragStart and then advances it: from (50, 10) to (58, 13)
            // the window shifts by (8, 3). A step refused at the parent's border is still taken as
            // handled.
            dialog::dragTo(this, DragStart, at);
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

void CGUIWindow::draw()
{
    if (!IsVisible)
        return;
    if (IGUISkin* skin = Environment ? Environment->skin() : nullptr) {
        core::recti title =
            skin->drawWindowBackground(this, true, skin->color(EGSC_ACTIVE_BORDER), AbsoluteRect, &AbsoluteClipRect);
        if (!Text.empty()) {
            title.UpperLeftCorner.X =
                saturated(static_cast<s64>(title.UpperLeftCorner.X) + skin->size(EGSS_TEXT_DISTANCE_X));
            title.UpperLeftCorner.Y =
                saturated(static_cast<s64>(title.UpperLeftCorner.Y) + skin->size(EGSS_TEXT_DISTANCE_Y));
            // Keeps the caption clear of the close button: with a button width of 15 the right
            // edge moves in by 20.
            title.LowerRightCorner.X = saturated(static_cast<s64>(title.LowerRightCorner.X) -
                                                 skin->size(EGSS_WINDOW_BUTTON_WIDTH) - 5);
            if (IGUIFont* font = skin->font(EGSF_WINDOW))
                font->draw(Text.c_str(), title, skin->color(EGSC_ACTIVE_CAPTION), false, true, &AbsoluteClipRect);
        }
    }
    // Comes after the background, which would otherwise cover the children.
    IGUIElement::draw();
}

} // namespace ulx::gui
