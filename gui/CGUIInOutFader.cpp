/*
 * Covers a rectangle with a colour that blends between two others over a span of virtual time.
 * Starting a fade records its times and direction, and the direction decides which of the two set
 * colours becomes FullColor and which TransColor. Each draw then works out the blend from the
 * clock, so no state advances between frames.
 */
#include "gui/CGUIInOutFader.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "gui/IGUIEnvironment.h"
#include "video/IVideoDriver.h"

namespace ulx::gui {

CGUIInOutFader::CGUIInOutFader(IGUIEnvironment* environment, IGUIElement* parent, const s32 id,
                               const core::recti& rectangle)
    : IGUIInOutFader(environment, parent, id, rectangle)
{
    setColors(video::SColor(0xFF000000), video::SColor(0));
}

void CGUIInOutFader::setColors(const video::SColor color, const video::SColor destination)
{
    Colors[0] = color;
    Colors[1] = destination;
    // The pair is swapped between the directions, so the same run of d from 1 to 0 plays the blend
    // the opposite way.
    if (Action == EFA_FADE_OUT) {
        FullColor = destination;
        TransColor = color;
    } else if (Action == EFA_FADE_IN) {
        FullColor = color;
        TransColor = destination;
    }
}

// The alpha given is replaced at both ends: 0x80FF0000 sets 0xFFFF0000 and 0x00FF0000.
void CGUIInOutFader::setColor(const video::SColor color)
{
    video::SColor opaque = color;
    opaque.setAlpha(255);
    video::SColor clear = color;
    clear.setAlpha(0);
    setColors(opaque, clear);
}

void CGUIInOutFader::startFade(const EFadeAction action, const u32 timeMs)
{
    StartTime = os::virtualTimeMs();
    EndTime = StartTime + timeMs;
    // The action must be set before setColors, which reads it to arrange the pair for the new
    // direction.
    Action = action;
    setColors(Colors[0], Colors[1]);
}

void CGUIInOutFader::fadeIn(const u32 timeMs)
{
    startFade(EFA_FADE_IN, timeMs);
}

void CGUIInOutFader::fadeOut(const u32 timeMs)
{
    startFade(EFA_FADE_OUT, timeMs);
}

bool CGUIInOutFader::isReady() const
{
    return os::virtualTimeMs() > EndTime;
}

void CGUIInOutFader::draw()
{
    if (!IsVisible || Action == EFA_NOTHING)
        return;
    const u32 now = os::virtualTimeMs();
    if (now > EndTime && Action == EFA_FADE_IN) {
        Action = EFA_NOTHING;
        return;
    }

    // d runs from 1 at the start to 0 at the end. A fade of no length is
    // at its end at once (0 / 0 has no colour).
    f32 d = 0.0f;
    // The first test also guards the unsigned subtraction, which would wrap once now passes
    // EndTime. A fade of 500 ms begun at 1000 has d = 400 / 500 = 0.8 at 1100.
    if (now <= EndTime && EndTime != StartTime)
        d = static_cast<f32>(EndTime - now) / static_cast<f32>(EndTime - StartTime);
    const video::SColor colour = FullColor.getInterpolated(TransColor, d);
    if (video::IVideoDriver* driver = Environment ? Environment->videoDriver() : nullptr)
        driver->drawRect(colour, AbsoluteRect, &AbsoluteClipRect);

    IGUIElement::draw();
}

void CGUIInOutFader::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    out->appendColor("FullColor", FullColor);
    out->appendColor("TransColor", TransColor);
}

void CGUIInOutFader::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    IGUIElement::readAttributes(in, options);
    // Only the blended pair is restored; Colors and Action keep their values, so the next fade
    // started replaces this pair from Colors.
    FullColor = in->fetchColor("FullColor");
    TransColor = in->fetchColor("TransColor");
}

} // namespace ulx::gui
