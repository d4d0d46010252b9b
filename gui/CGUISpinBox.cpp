#include "gui/CGUISpinBox.h"

#include "foundation/core/parseFloat.h"
#include "foundation/io/IAttributes.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIEditBox.h"
#include "gui/GUIClampedMath.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUISkin.h"

#include <algorithm>
#include <cfloat>
#include <charconv>

namespace ulx::gui {

namespace {

using clamped::saturated;

// The longest text the value is shown with.
constexpr size_t maxValueLength = 98;

// Fraction digits past the exact decimal expansion of every float (at most
// 149) only add zeros, so formatting stops there: any count of places,
// however large, then gives the same first characters as a printf would.
constexpr s32 exactFractionDigits = 160;

// As "%.Nf" formats in the C locale (N = 6 for -1 and every other negative
// count), whatever the process locale: the engine's float parser reads only
// '.'. Cut after maxValueLength characters.
core::stringw formatted(const f32 value, const s32 places)
{
    const s32 precision = places >= 0 ? std::min(places, exactFractionDigits) : 6;
    // Sign, 39 integer digits, point and fraction digits fit.
    char buffer[256];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer) - 1,
                                                      static_cast<double>(value), std::chars_format::fixed, precision);
    const size_t length = result.ec == std::errc() ? static_cast<size_t>(result.ptr - buffer) : 0;
    buffer[std::min(length, maxValueLength)] = 0;
    return core::stringw(buffer);
}

} // namespace

CGUISpinBox::CGUISpinBox(const wchar* text, IGUIEnvironment* environment, IGUIElement* parent, const s32 id,
                         const core::recti& rectangle)
    : IGUISpinBox(environment, parent, id, rectangle), RangeMin(-FLT_MAX), RangeMax(FLT_MAX)
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    const s64 width = static_cast<s64>(rectangle.LowerRightCorner.X) - rectangle.UpperLeftCorner.X;
    const s64 height = static_cast<s64>(rectangle.LowerRightCorner.Y) - rectangle.UpperLeftCorner.Y;
    const s64 buttonWidth = skin ? skin->size(EGSS_SCROLLBAR_SIZE) : 16;

    // The children are made as the environment's addButton and addEditBox
    // make them; the spin box keeps each creation reference.
    DownButton = new CGUIButton(Environment, this, -1,
                                core::recti(saturated(width - buttonWidth), saturated(height / 2 + 1),
                                            saturated(width), saturated(height)));
    DownButton->setSubElement(true);
    DownButton->setTabStop(false);
    DownButton->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_CENTER, EGUIA_LOWERRIGHT);

    UpButton = new CGUIButton(Environment, this, -1,
                              core::recti(saturated(width - buttonWidth), 0, saturated(width), saturated(height / 2)));
    UpButton->setSubElement(true);
    UpButton->setTabStop(false);
    UpButton->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_CENTER);

    if (IGUISpriteBank* bank = skin ? skin->spriteBank() : nullptr) {
        const video::SColor colour = skin->color(EGSC_WINDOW_SYMBOL);
        UpButton->setSpriteBank(bank);
        UpButton->setSprite(EGBS_BUTTON_UP, static_cast<s32>(skin->icon(EGSI_SMALL_CURSOR_UP)), colour, false);
        UpButton->setSprite(EGBS_BUTTON_DOWN, static_cast<s32>(skin->icon(EGSI_SMALL_CURSOR_UP)), colour, false);
        DownButton->setSpriteBank(bank);
        DownButton->setSprite(EGBS_BUTTON_UP, static_cast<s32>(skin->icon(EGSI_SMALL_CURSOR_DOWN)), colour, false);
        DownButton->setSprite(EGBS_BUTTON_DOWN, static_cast<s32>(skin->icon(EGSI_SMALL_CURSOR_DOWN)), colour, false);
    } else {
        UpButton->setText(u"+");
        DownButton->setText(u"-");
    }

    EditBox = new CGUIEditBox(text, true, Environment, this, -1,
                              core::recti(0, 0, saturated(width - buttonWidth - 1), saturated(height)));
    EditBox->setSubElement(true);
    EditBox->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
}

CGUISpinBox::~CGUISpinBox()
{
    // The child list holds the children's other references.
    UpButton->releaseReference();
    DownButton->releaseReference();
    EditBox->releaseReference();
}

IGUIEditBox* CGUISpinBox::editBox() const
{
    return EditBox;
}

const wchar* CGUISpinBox::text() const
{
    return EditBox->text();
}

void CGUISpinBox::setText(const wchar* text)
{
    EditBox->setText(text);
    setValue(value());
}

// ---- value ----------------------------------------------------------------------------

void CGUISpinBox::showValue(const f32 value)
{
    EditBox->setText(formatted(value, DecimalPlaces).c_str());
}

void CGUISpinBox::setValue(const f32 value)
{
    showValue(value);
    clampValue();
}

f32 CGUISpinBox::value() const
{
    const core::stringc narrow(EditBox->text());
    f32 number = 0.0f;
    core::parseFloat(narrow.c_str(), number);
    return number;
}

void CGUISpinBox::setRange(const f32 min, const f32 max)
{
    RangeMin = min;
    RangeMax = max;
    clampValue();
}

void CGUISpinBox::clampValue()
{
    // The bound is shown without clamping it again: a bound that does not
    // read back as itself (rounded by the places, or a minimum above the
    // maximum) would otherwise clamp forever.
    const f32 number = value();
    if (RangeMin > number)
        showValue(RangeMin);
    else if (number > RangeMax)
        showValue(RangeMax);
}

void CGUISpinBox::setDecimalPlaces(const s32 places)
{
    DecimalPlaces = places;
    if (places == -1) {
        FormatText = u"%f";
    } else {
        FormatText = u"%.";
        FormatText += core::stringw::fromInt(places);
        FormatText += u"f";
    }
    setValue(value());
}

// ---- input ----------------------------------------------------------------------------

void CGUISpinBox::reportChange()
{
    if (!Parent)
        return;
    const SEngineEvent changed = guiEventFrom(this, EGUIEventKind::SpinBoxChanged);
    Parent->handleEvent(changed);
}

bool CGUISpinBox::handleEvent(const SEngineEvent& event)
{
    if (!IsEnabled || event.kind != EEK_GUI)
        return IGUIElement::handleEvent(event);

    bool changed = false;
    if (event.gui.guiKind == EGUIEventKind::ButtonClicked) {
        if (event.gui.caller == UpButton) {
            setValue(value() + Step);
            changed = true;
        } else if (event.gui.caller == DownButton) {
            setValue(value() - Step);
            changed = true;
        }
    } else if (event.gui.guiKind == EGUIEventKind::EditBoxEnter && event.gui.caller == EditBox) {
        clampValue();
        changed = true;
    }
    if (!changed)
        return IGUIElement::handleEvent(event);
    reportChange();
    return true;
}

// ---- attributes -----------------------------------------------------------------------

void CGUISpinBox::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    // The base writes its own text, which a spin box does not use.
    out->storeWideString("Caption", EditBox->text());
    out->appendFloat("Min", RangeMin);
    out->appendFloat("Max", RangeMax);
    out->appendFloat("Step", Step);
    out->appendInt("DecimalPlaces", DecimalPlaces);
}

void CGUISpinBox::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    IGUIElement::readAttributes(in, options);
    setRange(in->fetchFloat("Min"), in->fetchFloat("Max"));
    setStep(in->fetchFloat("Step"));
    setDecimalPlaces(in->fetchInt("DecimalPlaces"));
}

} // namespace ulx::gui
