#pragma once
// An invisible element over its whole parent that makes its children modal:
// the focus cannot leave them, events that reach it go no further, and a
// refused focus change or a click beside them flashes their frames. It
// lives as long as it has children and is never stored in GUI files.

#include "gui/IGUIElement.h"

namespace ulx::gui {

class CGUIModalScreen : public IGUIElement
{
public:
    CGUIModalScreen(IGUIEnvironment* environment, IGUIElement* parent, s32 id);

    bool handleEvent(const SEngineEvent& event) override;
    // Nothing without a skin, not even the children.
    void draw() override;
    // The new child gets the focus.
    void addChild(IGUIElement* child) override;
    // Leaves the parent with its last child.
    void removeChild(IGUIElement* child) override;

    void writeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions* = nullptr) const override {}
    void readAttributes(io::IAttributes*, io::SAttributeReadWriteOptions* = nullptr) override {}

    // Virtual time of the last refused focus change or click.
    u32 flashTime() const { return FlashTime; }

private:
    u32 FlashTime = 0;
    // Set while a child is added: moving a child that is already here takes
    // it out first, which must not end the screen.
    bool Adding = false;
};

} // namespace ulx::gui
