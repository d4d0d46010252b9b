/*
 * Recolours the particles whose remaining life is shorter than the fade-out time and leaves the
 * others as they are. The blend starts from the stored start colour, not the current one, so
 * calling affect more often does not speed up the fade. Attributes are read back in the order they
 * are written.
 */
#include "scene/nodes/CParticleFadeOutAffector.h"

#include "foundation/io/IAttributes.h"
#include "scene/nodes/ParticleAttributeReading.h"

namespace ulx::scene {

CParticleFadeOutAffector::CParticleFadeOutAffector(const video::SColor targetColour, const u32 fadeOutTimeMs)
    : TargetColor(targetColour), FadeOutTime(fadeOutTimeMs == 0 ? 1.0f : static_cast<f32>(fadeOutTimeMs))
{
    setDebugName("CParticleFadeOutAffector");
}

void CParticleFadeOutAffector::affect(const u32 now, SParticle* particles, const u32 count)
{
    if (!Enabled)
        return;
    for (u32 i = 0; i < count; ++i) {
        SParticle& p = particles[i];
        // Past its end the difference wraps to a huge one: no change.
        const f32 remaining = static_cast<f32>(p.endTime - now);
        // The unsigned difference is never negative, so a fade-out time of 0 set later does not
        // reach the division.
        if (remaining < FadeOutTime) {
            // With a fade-out time of 1000 and 250 ms left, f is 0.25.
            f32 f = remaining / FadeOutTime;
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            p.color = p.startColor.getInterpolated(TargetColor, f);
        }
    }
}

void CParticleFadeOutAffector::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendColor("TargetColor", TargetColor);
    out->appendFloat("FadeOutTime", FadeOutTime);
}

s32 CParticleFadeOutAffector::readAttributesFrom(s32 index, io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return index;
    // The first name that does not match ends the reading.
    if (!particle::isNamedAt(in, index, "TargetColor"))
        return index;
    TargetColor = in->fetchColorAt(index++);
    if (particle::isNamedAt(in, index, "FadeOutTime"))
        FadeOutTime = in->fetchFloatAt(index++);
    return index;
}

} // namespace ulx::scene
