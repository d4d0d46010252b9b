/*
 * Sets particle sizes from the birth size and the share of life that has passed, and stores the
 * increase as two named floats. Each size is worked out afresh from startSize, so a repeated call
 * at the same time changes nothing.
 */
#include "scene/nodes/CParticleScaleAffector.h"

#include "scene/nodes/ParticleAttributeReading.h"

namespace ulx::scene {

CParticleScaleAffector::CParticleScaleAffector(const core::size2df& scaleTo) : ScaleTo(scaleTo)
{
    setDebugName("CParticleScaleAffector");
}

void CParticleScaleAffector::affect(const u32 now, SParticle* particles, const u32 count)
{
    if (!Enabled)
        return;
    for (u32 i = 0; i < count; ++i) {
        SParticle& p = particles[i];
        const u32 life = p.endTime - p.startTime;
        const f32 t = life == 0 ? 1.0f : static_cast<f32>(now - p.startTime) / static_cast<f32>(life);
        // With a start width of 5, an increase of 10 and 500 ms of a 2000 ms life gone, t is 0.25
        // and the width 7.5.
        p.size.Width = p.startSize.Width + ScaleTo.Width * t;
        p.size.Height = p.startSize.Height + ScaleTo.Height * t;
    }
}

void CParticleScaleAffector::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendFloat("ScaleToWidth", ScaleTo.Width);
    out->appendFloat("ScaleToHeight", ScaleTo.Height);
}

s32 CParticleScaleAffector::readAttributesFrom(s32 index, io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return index;
    // The first name that does not match ends the reading.
    if (!particle::isNamedAt(in, index, "ScaleToWidth"))
        return index;
    ScaleTo.Width = in->fetchFloatAt(index++);
    // The index moves on only after a match, so the value returned is the first attribute not
    // consumed here.
    if (particle::isNamedAt(in, index, "ScaleToHeight"))
        ScaleTo.Height = in->fetchFloatAt(index++);
    return index;
}

} // namespace ulx::scene
