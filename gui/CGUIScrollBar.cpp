/*
 * Keeps a value between 0 and a maximum and shows it as a slider between two arrow buttons. Keys,
 * arrow clicks, the wheel and dragging all change the value through one clamping setter, which
 * also moves the slider; the setter stays silent, and the input code tells the parent. A press on
 * the tray only notes the wanted value, and the draw step then pages towards it. Drawing also
 * computes the slider's rectangle, which the mouse code uses for its hit tests until the next
 * draw.
 */
#include "gui/CGUIScrollBar.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "gui/CGUIButton.h"
#include "gui/GUIClampedMath.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUISkin.h"
#include "gui/IGUISpriteBank.h"

#include <cmath>

namespace ulx::gui {

namespace {

using clamped::saturated;
using clamped::truncated;

} // namespace

CGUIScrollBar::CGUIScrollBar(const bool horizontal, IGUIEnvironment* environment, IGUIElement* parent, const s32 id,
                             const core::recti& rectangle, const bool noClip)
    : IGUIScrollBar(environment, parent, id, rectangle), Horizontal(horizontal)
{
    // Before the buttons, which take the bar's clipping.
    setNoClip(noClip);
    // Makes both buttons, which setMax uses without a test for null.
    layoutButtons();
    setTabStop(true);
    setTabOrder(-1);
    setValue(0);
}

CGUIScrollBar::~CGUIScrollBar()
{
    // The child list holds the buttons' other references.
    if (UpButton)
        UpButton->releaseReference();
    if (DownButton)
        DownButton->releaseReference();
}

s64 CGUIScrollBar::length() const
{
    // Taken along the bar's direction, in 64 bits so that the difference of two extreme
    // coordinates cannot overflow.
    return Horizontal ? static_cast<s64>(RelativeRect.LowerRightCorner.X) - RelativeRect.UpperLeftCorner.X
                      : static_cast<s64>(RelativeRect.LowerRightCorner.Y) - RelativeRect.UpperLeftCorner.Y;
}

s64 CGUIScrollBar::thickness() const
{
    return Horizontal ? static_cast<s64>(RelativeRect.LowerRightCorner.Y) - RelativeRect.UpperLeftCorner.Y
                      : static_cast<s64>(RelativeRect.LowerRightCorner.X) - RelativeRect.UpperLeftCorner.X;
}

// ---- value ----------------------------------------------------------------------------

void CGUIScrollBar::setMax(const s32 max)
{
    // A maximum below 1 becomes 0, which disables both arrows and hides the slider. Setting the
    // value again fits it to the new range: 80 becomes 50 when the maximum drops to 50. The parent
    // is not told.
    Max = max < 1 ? 0 : max;
    UpButton->setEnabled(Max != 0);
    DownButton->setEnabled(Max != 0);
    setValue(Value);
}

void CGUIScrollBar::setValue(const s32 value)
{
    Value = value < 0 ? 0 : (value > Max ? Max : value);
    placeSlider();
}

void CGUIScrollBar::stepBy(const s64 delta)
{
    // Added in 64 bits, so a large step near the end of the int range saturates instead of
    // wrapping, and setValue then clamps it.
    setValue(saturated(static_cast<s64>(Value) + delta));
}

void CGUIScrollBar::placeSlider()
{
    const s64 t = thickness();
    // The slider's travel is the length less three thicknesses, two for the buttons and one for
    // the slider itself. With length 200, thickness 20 and Max 100 the factor is 140 / 100 = 1.4,
    // so value 50 gives DrawPos 70 + 10 = 80. A maximum of 0 must not be divided by.
    const f32 factor = Max != 0 ? static_cast<f32>(length() - 3 * t) / static_cast<f32>(Max) : 0.0f;
    DrawPos = truncated(static_cast<f32>(Value) * factor + static_cast<f32>(t) * 0.5f);
    DrawHeight = saturated(t);
}

s32 CGUIScrollBar::valueAtPointer(const s32 x, const s32 y) const
{
    // The inverse of placeSlider, with the pointer taken as the slider's middle: with length 200,
    // thickness 20 and Max 100, a pointer 100 from the start gives (100 - 30) / 140 * 100 = 50.
    // The result is not clamped, so a pointer beyond the ends can give a value below 0 or above
    // Max; setValue takes care of that.
    const s64 t = thickness();
    const s64 span = length() - 3 * t;
    if (span == 0)
        return 0;
    const s64 distance = Horizontal ? static_cast<s64>(x) - AbsoluteRect.UpperLeftCorner.X
                                    : static_cast<s64>(y) - AbsoluteRect.UpperLeftCorner.Y;
    const f32 numerator = static_cast<f32>(distance) - 1.5f * static_cast<f32>(t);
    const f32 denominator = static_cast<f32>(span);
    // A short bar with a large maximum goes far beyond the int range.
    return truncated(numerator / denominator * static_cast<f32>(Max));
}

// ---- geometry -------------------------------------------------------------------------

void CGUIScrollBar::updateAbsoluteRect()
{
    // The base class goes first, so that the buttons and the slider are placed by the new
    // rectangle.
    IGUIElement::updateAbsoluteRect();
    layoutButtons();
    placeSlider();
}

void CGUIScrollBar::layoutButtons()
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    IGUISpriteBank* bank = skin ? skin->spriteBank() : nullptr;
    const video::SColor colour = skin ? skin->color(EGSC_WINDOW_SYMBOL) : video::SColor(0xFFFFFFFF);

    const s32 t = saturated(thickness());
    const s32 l = saturated(length());
    // Runs on every layout but creates each button only once; later calls just give the existing
    // ones new icons and places.
    const auto make = [this, t](CGUIButton*& button) {
        if (button)
            return;
        // The bar keeps the creation reference.
        button = new CGUIButton(Environment, this, -1, core::recti(0, 0, t, t), NoClip);
        button->setSubElement(true);
        // The focus by Tab goes to the bar as a whole, not to its arrows.
        button->setTabStop(false);
    };
    make(UpButton);
    make(DownButton);

    // A bank can come only from a skin, so the skin is not null in here. Sprites are set on every
    // layout because the skin or the direction may have changed since.
    if (bank) {
        const auto arrow = [&](CGUIButton* button, const EGUISkinIcon icon) {
            button->setSpriteBank(bank);
            button->setSprite(EGBS_BUTTON_UP, static_cast<s32>(skin->icon(icon)), colour, false);
            button->setSprite(EGBS_BUTTON_DOWN, static_cast<s32>(skin->icon(icon)), colour, false);
        };
        arrow(UpButton, Horizontal ? EGSI_CURSOR_LEFT : EGSI_CURSOR_UP);
        arrow(DownButton, Horizontal ? EGSI_CURSOR_RIGHT : EGSI_CURSOR_DOWN);
    }

    // The second button ends flush with the bar: length 200 and thickness 20 put it at 180 to 200.
    // The alignments tie each button to its own end and let it follow the bar across its
    // thickness.
    const s32 farStart = saturated(static_cast<s64>(l) - t);
    if (Horizontal) {
        UpButton->setDesiredRect(core::recti(0, 0, t, t));
        UpButton->setAlignment(EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
        DownButton->setDesiredRect(core::recti(farStart, 0, l, t));
        DownButton->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    } else {
        UpButton->setDesiredRect(core::recti(0, 0, t, t));
        UpButton->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
        DownButton->setDesiredRect(core::recti(0, farStart, t, l));
        DownButton->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT);
    }
}

// ---- input ----------------------------------------------------------------------------

void CGUIScrollBar::reportChange()
{
    if (!Parent)
        return;
    // The parent is called directly and may remove the bar while it handles the event. Callers
    // must not touch members afterwards unless they hold a reference, as draw() does.
    const SEngineEvent changed = guiEventFrom(this, EGUIEventKind::ScrollBarChanged);
    Parent->handleEvent(changed);
}

bool CGUIScrollBar::handleEvent(const SEngineEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::handleEvent(event);

    switch (event.kind) {
    case EEK_KEY: {
        if (!event.key.pressed)
            break;
        const s32 old = Value;
        switch (event.key.keyCode) {
        case 33: // Page Up
            stepBy(-static_cast<s64>(LargeStep));
            break;
        case 34: // Page Down
            stepBy(LargeStep);
            break;
        case 35: // End
            setValue(Max);
            break;
        case 36: // Home
            setValue(0);
            break;
        case 37: // Left
        case 38: // Up
            stepBy(-static_cast<s64>(SmallStep));
            break;
        case 39: // Right
        case 40: // Down
            stepBy(SmallStep);
            break;
        default:
            // Keys the bar does not use go on to the base class; those it uses are consumed even
            // when the value is already at its end.
            return IGUIElement::handleEvent(event);
        }
        if (Value != old)
            reportChange();
        return true;
    }
    case EEK_GUI:
        if (event.gui.guiKind == EGUIEventKind::ButtonClicked) {
            if (event.gui.caller == UpButton)
                stepBy(-static_cast<s64>(SmallStep));
            else if (event.gui.caller == DownButton)
                stepBy(SmallStep);
            // Reported even when the value stayed.
            reportChange();
            return true;
        }
        if (event.gui.guiKind == EGUIEventKind::FocusLost && event.gui.caller == this)
            Dragging = false;
        break;
    case EEK_MOUSE: {
        const core::position2di at(event.mouse.x, event.mouse.y);
        const bool inside = AbsoluteClipRect.containsPoint(at);
        switch (event.mouse.mouseKind) {
        case EMK_LEFT_PRESSED:
            if (!inside)
                break;
            // The press itself changes no value. On the slider it starts a drag; on the tray it
            // leaves a wanted value for draw() to page towards.
            Dragging = true;
            DraggedBySlider = SliderRect.containsPoint(at);
            TrayClick = !DraggedBySlider;
            DesiredValue = valueAtPointer(at.X, at.Y);
            return true;
        case EMK_LEFT_RELEASED:
        case EMK_MOVED: {
            if (!Dragging)
                break;
            if (event.mouse.mouseKind == EMK_LEFT_RELEASED)
                Dragging = false;
            const s32 newValue = valueAtPointer(at.X, at.Y);
            const s32 old = Value;
            // A press on the tray turns into a drag once the slider lies under the pointer.
            // Outside the bar the paging stops, and it resumes when the pointer comes back.
            if (!DraggedBySlider) {
                if (inside) {
                    DraggedBySlider = SliderRect.containsPoint(at);
                    TrayClick = !DraggedBySlider;
                } else {
                    TrayClick = false;
                    if (event.mouse.mouseKind == EMK_MOVED)
                        return true;
                }
            }
            // A drag that began on the slider goes on outside the bar too, as setValue clamps
            // whatever the pointer yields.
            if (DraggedBySlider)
                setValue(newValue);
            else
                DesiredValue = newValue;
            if (Value != old)
                reportChange();
            return true;
        }
        case EMK_WHEEL:
            if (!Environment || !Environment->hasFocus(this))
                break;
            // Turning the wheel forward lowers the value: with a small step of 10, a wheel of 1
            // takes 50 to 40. Only the whole part of the movement counts.
            stepBy(-static_cast<s64>(truncated(event.mouse.wheel)) * SmallStep);
            reportChange();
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

void CGUIScrollBar::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin)
        return;

    // Held for the report, after which the bar still draws: the parent may
    // remove it there.
    addReference();
    const u32 now = os::realTimeMs();
    // Pages at most about once in 200 ms while the button is held, by the real clock. As this
    // happens while drawing, a hidden bar or one without a skin does not page.
    if (Dragging && !DraggedBySlider && TrayClick && now > LastChange + 200) {
        LastChange = now;
        const s32 old = Value;
        // A full step is taken while the target is at least that far away, and the rest at once:
        // from 20 to 75 with a large step of 25 the value goes 45, 70, 75.
        if (static_cast<s64>(DesiredValue) >= static_cast<s64>(Value) + LargeStep)
            stepBy(LargeStep);
        else if (static_cast<s64>(DesiredValue) <= static_cast<s64>(Value) - LargeStep)
            stepBy(-static_cast<s64>(LargeStep));
        else
            setValue(DesiredValue);
        if (Value != old)
            reportChange();
    }

    // First the whole bar, for the tray. With a maximum of 0 it stays that way and no slider is
    // drawn.
    SliderRect = AbsoluteRect;
    skin->drawRectangle(this, skin->color(EGSC_SCROLLBAR), SliderRect, &AbsoluteClipRect);
    if (Max != 0) {
        // With length 200, thickness 20 and DrawPos 80 the slider runs from 80 + 20 - 10 = 90 to
        // 110. At value 0 it starts at 20, right behind the first button, and at Max it ends at
        // 180, where the second begins.
        const s64 start = (Horizontal ? SliderRect.UpperLeftCorner.X : SliderRect.UpperLeftCorner.Y) +
                          static_cast<s64>(DrawPos) + thickness() - DrawHeight / 2;
        const s32 from = saturated(start);
        const s32 to = saturated(start + DrawHeight);
        if (Horizontal) {
            SliderRect.UpperLeftCorner.X = from;
            SliderRect.LowerRightCorner.X = to;
        } else {
            SliderRect.UpperLeftCorner.Y = from;
            SliderRect.LowerRightCorner.Y = to;
        }
        skin->drawButtonPane(this, SliderRect, &AbsoluteClipRect);
    }
    IGUIElement::draw();
    // May destroy the bar if the parent dropped it during the report, so this has to stay the last
    // statement.
    releaseReference();
}

// ---- attributes -----------------------------------------------------------------------

void CGUIScrollBar::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    out->appendBool("Horizontal", Horizontal);
    out->appendInt("Value", Value);
    out->appendInt("Max", Max);
    out->appendInt("SmallStep", SmallStep);
    out->appendInt("LargeStep", LargeStep);
}

void CGUIScrollBar::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    IGUIElement::readAttributes(in, options);
    // The direction comes before the value, since placing the slider depends on it.
    Horizontal = in->fetchBool("Horizontal");
    // The maximum must precede the value, or the value would be clamped to the old one: 80 read
    // under an old maximum of 10 would become 10.
    setMax(in->fetchInt("Max"));
    setValue(in->fetchInt("Value"));
    setSmallStep(in->fetchInt("SmallStep"));
    setLargeStep(in->fetchInt("LargeStep"));
    // The direction may have changed, so the arrows need new icons and places.
    layoutButtons();
}

} // namespace ulx::gui
