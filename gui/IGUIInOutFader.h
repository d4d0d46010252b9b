#pragma once
// Covers its rectangle with a colour whose alpha runs over a given time, to
// fade the screen in from the colour or out to it. Times are the engine
// timer's virtual milliseconds. Main thread only.

#include "gui/IGUIElement.h"
#include "video/SColor.h"

namespace ulx::gui {

class IGUIInOutFader : public IGUIElement
{
public:
    IGUIInOutFader(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_IN_OUT_FADER, environment, parent, id, rectangle)
    {
    }

    // The transparent colour of the pair.
    virtual video::SColor color() const = 0;
    // The opaque and the transparent colour; a running fade takes them on.
    virtual void setColors(video::SColor color, video::SColor destination) = 0;
    // The colour with alpha 255 and with alpha 0.
    virtual void setColor(video::SColor color) = 0;
    // From the opaque colour to the transparent one.
    virtual void fadeIn(u32 timeMs) = 0;
    // From the transparent colour to the opaque one, which stays after.
    virtual void fadeOut(u32 timeMs) = 0;
    // True once the fade's time is over.
    virtual bool isReady() const = 0;
};

} // namespace ulx::gui
