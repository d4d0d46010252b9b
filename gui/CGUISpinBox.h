#pragma once
// The spin box the environment's addSpinBox makes: an edit box and two
// buttons, all three its children.

#include "gui/IGUISpinBox.h"

namespace ulx::gui {

class CGUIButton;
class CGUIEditBox;

class CGUISpinBox : public IGUISpinBox
{
public:
    // The text is shown as given: neither formatted nor clamped.
    CGUISpinBox(const wchar* text, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                const core::recti& rectangle);
    ~CGUISpinBox() override;

    bool handleEvent(const SEngineEvent& event) override;
    // Formats and clamps the text's number.
    void setText(const wchar* text) override;
    const wchar* text() const override;

    IGUIEditBox* editBox() const override;
    void setValue(f32 value) override;
    f32 value() const override;
    void setRange(f32 min, f32 max) override;
    f32 min() const override { return RangeMin; }
    f32 max() const override { return RangeMax; }
    void setStep(f32 step) override { Step = step; }
    void setDecimalPlaces(s32 places) override;
    f32 step() const override { return Step; }
    void clampValue() override;

    // The text travels as the caption.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // ---- for tests -------------------------------------------------------------------
    CGUIButton* upButton() const { return UpButton; }
    CGUIButton* downButton() const { return DownButton; }
    // "%f", or "%.Nf" for N places.
    const core::stringw& formatText() const { return FormatText; }
    s32 decimalPlaces() const { return DecimalPlaces; }

private:
    // The value formatted into the edit box, not clamped.
    void showValue(f32 value);
    // SpinBoxChanged to the parent, which may remove this spin box.
    void reportChange();

    CGUIEditBox* EditBox = nullptr;
    CGUIButton* UpButton = nullptr;
    CGUIButton* DownButton = nullptr;
    f32 Step = 1.0f;
    f32 RangeMin;
    f32 RangeMax;
    core::stringw FormatText{u"%f"};
    s32 DecimalPlaces = -1;
};

} // namespace ulx::gui
