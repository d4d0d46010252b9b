#pragma once
// A cursor control whose relative position the test sets (the user moving
// the mouse) and which records every setRelativePosition; a set position
// is what it answers afterwards, as the window's cursor would.

#include "scene/device/ICursorControl.h"

#include <functional>
#include <vector>

namespace ulx::test {

class FakeCursorControl : public gui::ICursorControl
{
public:
    ~FakeCursorControl() override
    {
        if (onDestroyed)
            onDestroyed();
    }

    void setVisible(bool visible) override { Visible = visible; }
    bool isVisible() const override { return Visible; }
    void setPosition(s32 x, s32 y) override { Position = {x, y}; }
    void setPosition(const core::position2d<s32>& position) override { Position = position; }
    void setRelativePosition(f32 x, f32 y) override { setRelativePosition(core::vector2d<f32>(x, y)); }
    void setRelativePosition(const core::vector2d<f32>& position) override
    {
        Relative = position;
        RelativeSets.push_back(position);
    }
    core::position2d<s32> position() override { return Position; }
    core::vector2d<f32> relativePosition() override { return Relative; }
    void setReferenceRect(core::rect<s32>*) override {}

    bool Visible = true;
    core::position2d<s32> Position;
    // What relativePosition answers; tests write it directly.
    core::vector2d<f32> Relative;
    std::vector<core::vector2d<f32>> RelativeSets;
    std::function<void()> onDestroyed;
};

} // namespace ulx::test
