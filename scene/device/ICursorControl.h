#pragma once
// The mouse pointer of the device's window: visibility and position in
// client-area pixels or as fractions of the client area (or of a reference
// rectangle when one is set). The device owns it and hands it to the scene
// manager, which hands it to the camera animators. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/position2d.h"
#include "foundation/core/rect.h"
#include "foundation/core/vector2d.h"
#include "foundation/core/ulxTypes.h"

namespace ulx::gui {

class ICursorControl : public virtual IReferenceCounted
{
public:
    // The pointer is hidden only while it is over the window.
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;

    virtual void setPosition(s32 x, s32 y) = 0;
    virtual void setPosition(const core::position2d<s32>& position) = 0;

    // x and y from 0 to 1 across the client area (or the reference rectangle).
    virtual void setRelativePosition(f32 x, f32 y) = 0;
    virtual void setRelativePosition(const core::vector2d<f32>& position) = 0;

    virtual core::position2d<s32> position() = 0;
    virtual core::vector2d<f32> relativePosition() = 0;

    // Positions are then taken relative to this rectangle of the screen;
    // null clears it. The rectangle is copied.
    virtual void setReferenceRect(core::rect<s32>* rect = nullptr) = 0;
};

} // namespace ulx::gui
