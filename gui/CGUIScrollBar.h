#pragma once
// The scroll bar the environment's addScrollBar makes and the list box
// scrolls with.

#include "gui/IGUIScrollBar.h"

namespace ulx::gui {

class CGUIButton;

class CGUIScrollBar : public IGUIScrollBar
{
public:
    // A tab stop ordered after the last one of its tab group, at value 0.
    CGUIScrollBar(bool horizontal, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                  const core::recti& rectangle, bool noClip = false);
    ~CGUIScrollBar() override;

    bool handleEvent(const SEngineEvent& event) override;
    void updateAbsoluteRect() override;
    // Also steps a held tray press toward its target, once per 200 ms of
    // real time. Nothing without a skin.
    void draw() override;

    s32 max() const override { return Max; }
    void setMax(s32 max) override;
    s32 smallStep() const override { return SmallStep; }
    void setSmallStep(s32 step) override { SmallStep = step < 1 ? 10 : step; }
    s32 largeStep() const override { return LargeStep; }
    void setLargeStep(s32 step) override { LargeStep = step < 1 ? 50 : step; }
    s32 value() const override { return Value; }
    void setValue(s32 value) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // ---- for tests and owners --------------------------------------------------------
    CGUIButton* upButton() const { return UpButton; }
    CGUIButton* downButton() const { return DownButton; }
    bool isHorizontal() const { return Horizontal; }
    // Pixels along the bar from its start to the slider's middle, less half
    // the thickness.
    s32 drawPosition() const { return DrawPos; }
    // The slider in screen pixels as last drawn.
    const core::recti& sliderRect() const { return SliderRect; }

private:
    // Creates the buttons when missing, gives them the skin's arrows and
    // places them at both ends.
    void layoutButtons();
    // The slider's place for the current value.
    void placeSlider();
    // The value under the pointer, unclamped but within the int range.
    s32 valueAtPointer(s32 x, s32 y) const;
    // Sets value + delta, the sum kept within the int range first.
    void stepBy(s64 delta);
    // ScrollBarChanged to the parent, which may remove this bar.
    void reportChange();
    s64 length() const;
    s64 thickness() const;

    CGUIButton* UpButton = nullptr;
    CGUIButton* DownButton = nullptr;
    core::recti SliderRect;
    bool Dragging = false;
    bool Horizontal;
    bool DraggedBySlider = false;
    bool TrayClick = false;
    s32 Value = 0;
    s32 DrawPos = 0;
    s32 DrawHeight = 0;
    s32 Max = 100;
    s32 SmallStep = 10;
    s32 LargeStep = 50;
    s32 DesiredValue = 0;
    u32 LastChange = 0;
};

} // namespace ulx::gui
