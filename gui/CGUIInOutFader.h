#pragma once
// The fader the environment's addInOutFader makes.

#include "gui/IGUIInOutFader.h"

namespace ulx::gui {

class CGUIInOutFader : public IGUIInOutFader
{
public:
    // Opaque black to transparent, no fade running.
    CGUIInOutFader(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);

    // A fade-in ends at its first draw after its time; a finished fade-out
    // keeps covering with its final colour.
    void draw() override;

    video::SColor color() const override { return Colors[1]; }
    void setColors(video::SColor color, video::SColor destination) override;
    void setColor(video::SColor color) override;
    void fadeIn(u32 timeMs) override;
    void fadeOut(u32 timeMs) override;
    bool isReady() const override;

    // The pair of the fade, not the colours set.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // ---- for tests -------------------------------------------------------------------
    video::SColor opaqueColor() const { return Colors[0]; }
    video::SColor fullColor() const { return FullColor; }
    video::SColor transColor() const { return TransColor; }
    // 0 none, 1 fading in, 2 fading out.
    s32 action() const { return Action; }

private:
    enum EFadeAction : s32 {
        EFA_NOTHING = 0,
        EFA_FADE_IN = 1,
        EFA_FADE_OUT = 2
    };

    void startFade(EFadeAction action, u32 timeMs);

    u32 StartTime = 0;
    u32 EndTime = 0;
    EFadeAction Action = EFA_NOTHING;
    video::SColor Colors[2]{video::SColor(0xFF000000), video::SColor(0)};
    // Before the first fade the constructor's pair; setColors leaves them
    // while no fade runs.
    video::SColor FullColor{0xFF000000};
    video::SColor TransColor{0};
};

} // namespace ulx::gui
