#pragma once
// Blends a particle's colour from its start colour toward a target colour
// over the last stretch of its life.

#include "scene/nodes/CParticleAffectorBase.h"

namespace ulx::scene {

class CParticleFadeOutAffector : public CParticleAffectorBase<IParticleFadeOutAffector>
{
public:
    // A fade-out time of 0 becomes 1 ms.
    CParticleFadeOutAffector(video::SColor targetColour, u32 fadeOutTimeMs);

    void affect(u32 now, SParticle* particles, u32 count) override;

    void setTargetColor(const video::SColor colour) override { TargetColor = colour; }
    void setFadeOutTime(const f32 timeMs) override { FadeOutTime = timeMs; }
    video::SColor getTargetColor() const override { return TargetColor; }
    f32 getFadeOutTime() const override { return FadeOutTime; }

    // "TargetColor" (color), "FadeOutTime" (float).
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    s32 readAttributesFrom(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

    EParticleAffectorType typeId() const override { return EPAT_FADE_OUT; }

private:
    video::SColor TargetColor;
    f32 FadeOutTime;
};

} // namespace ulx::scene
