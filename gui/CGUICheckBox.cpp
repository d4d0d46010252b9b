/*
 * Implements a check box that flips when a press on it is completed by a release, with the mouse
 * or the keyboard. Pressed marks a press in progress and is shared by both kinds of input, while
 * Checked is the lasting value. Either way ends in toggle, which flips the value and tells the
 * parent. Drawing takes its sizes, colours, icon and font from the skin and puts the label to the
 * right of the square.
 */
#include "gui/CGUICheckBox.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "gui/GUIClampedMath.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISkin.h"

namespace ulx::gui {

namespace {

using clamped::saturated;

bool isConfirmKey(const s32 keyCode)
{
    return keyCode == 13 || keyCode == 32;
}

} // namespace

CGUICheckBox::CGUICheckBox(const bool checked, IGUIEnvironment* environment, IGUIElement* parent, const s32 id,
                           const core::recti& rectangle)
    : IGUICheckBox(environment, parent, id, rectangle), Checked(checked)
{
    setTabStop(true);
    setTabOrder(-1);
}

void CGUICheckBox::toggle()
{
    if (!Parent)
        return;
    // Flipped before the report, so a parent that asks for the state while handling the event gets
    // the new one.
    Checked = !Checked;
    const SEngineEvent changed = guiEventFrom(this, EGUIEventKind::CheckBoxChanged);
    Parent->handleEvent(changed);
}

bool CGUICheckBox::handleEvent(const SEngineEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::handleEvent(event);

    switch (event.kind) {
    case EEK_GUI:
        // Drops a press in progress, so that a release arriving after the focus has gone does not
        // flip the mark.
        if (event.gui.guiKind == EGUIEventKind::FocusLost && event.gui.caller == this)
            Pressed = false;
        break;
    case EEK_KEY: {
        const SEngineEvent::SKeyEvent& key = event.key;
        if (key.pressed && isConfirmKey(key.keyCode)) {
            Pressed = true;
            return true;
        }
        // Key code 27 cancels a press in progress; the key-up that follows finds Pressed false and
        // toggles nothing.
        if (key.pressed && key.keyCode == 27 && Pressed) {
            Pressed = false;
            return true;
        }
        if (!key.pressed && isConfirmKey(key.keyCode) && Pressed) {
            Pressed = false;
            toggle();
            return true;
        }
        break;
    }
    case EEK_MOUSE:
        if (event.mouse.mouseKind == EMK_LEFT_PRESSED) {
            Pressed = true;
            // Used by draw as the start time of the mark's icon.
            CheckTime = os::virtualTimeMs();
            if (Environment)
                Environment->setFocus(this);
            return true;
        }
        if (event.mouse.mouseKind == EMK_LEFT_RELEASED) {
            // Read before the focus is removed, because a FocusLost event for this box clears
            // Pressed and the release would then no longer count.
            const bool wasPressed = Pressed;
            if (Environment)
                Environment->removeFocus(this);
            Pressed = false;
            // Both ends of the click must be on the box: a press that began elsewhere, or a
            // release outside the visible part, leaves the mark alone.
            if (wasPressed && AbsoluteClipRect.containsPoint(core::position2di(event.mouse.x, event.mouse.y)))
                toggle();
            return true;
        }
        break;
    default:
        break;
    }
    return IGUIElement::handleEvent(event);
}

void CGUICheckBox::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin)
        return;

    const s64 side = skin->size(EGSS_CHECK_BOX_WIDTH);
    // Centres the square vertically. For a box from y 10 to 40 and a side of 13, the top is 10 +
    // 17 / 2 = 18 and the bottom 31.
    const s64 top = static_cast<s64>(AbsoluteRect.UpperLeftCorner.Y) +
                    (static_cast<s64>(AbsoluteRect.LowerRightCorner.Y) - AbsoluteRect.UpperLeftCorner.Y - side) / 2;
    const s64 left = AbsoluteRect.UpperLeftCorner.X;
    const core::recti square(saturated(left), saturated(top), saturated(left + side), saturated(top + side));

    // The square takes the face colour while it is held down or the box is disabled, and the
    // active caption colour otherwise.
    skin->drawSunkenPane(this, skin->color(Pressed || !IsEnabled ? EGSC_3D_FACE : EGSC_ACTIVE_CAPTION), false, true,
                         square, &AbsoluteClipRect);
    if (Checked) {
        const core::position2di centre(
            saturated((static_cast<s64>(square.UpperLeftCorner.X) + square.LowerRightCorner.X) / 2),
            saturated((static_cast<s64>(square.UpperLeftCorner.Y) + square.LowerRightCorner.Y) / 2));
        skin->drawIcon(this, EGSI_CHECK_BOX_CHECKED, centre, CheckTime, os::virtualTimeMs(), false,
                       &AbsoluteClipRect);
    }
    if (IGUIFont* font = skin->font(EGSF_DEFAULT); font && !Text.empty()) {
        core::recti label = AbsoluteRect;
        // Leaves a gap of 5 after the square: with the box at x 0 and a side of 13, the label
        // starts at 18.
        label.UpperLeftCorner.X = saturated(left + side + 5);
        font->draw(Text.c_str(), label, skin->color(EGSC_BUTTON_TEXT), false, true, &AbsoluteClipRect);
    }

    IGUIElement::draw();
}

void CGUICheckBox::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    out->appendBool("Checked", Checked);
}

void CGUICheckBox::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    // Set directly and not through toggle, so loading reports no change to the parent.
    Checked = in->fetchBool("Checked");
    IGUIElement::readAttributes(in, options);
}

} // namespace ulx::gui
