#pragma once
// The check box the environment's addCheckBox makes.

#include "gui/IGUICheckBox.h"

namespace ulx::gui {

class CGUICheckBox : public IGUICheckBox
{
public:
    // A tab stop ordered after the last one of its tab group.
    CGUICheckBox(bool checked, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                 const core::recti& rectangle);

    bool handleEvent(const SEngineEvent& event) override;
    // Nothing, children included, without a skin.
    void draw() override;

    void setChecked(bool checked) override { Checked = checked; }
    bool isChecked() const override { return Checked; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // ---- for tests -------------------------------------------------------------------
    bool isPressed() const { return Pressed; }

private:
    // Flips the mark and reports CheckBoxChanged; a box without a parent
    // never toggles.
    void toggle();

    bool Pressed = false;
    bool Checked;
    u32 CheckTime = 0;
};

} // namespace ulx::gui
