/*
 * Sets each particle's velocity anew from its age, as a mix of start velocity and gravity whose
 * weights add up to 1. Nothing carries over from the last call, so the step length does not
 * matter, but a velocity changed by an earlier affector is overwritten.
 */
#include "scene/nodes/CParticleGravityAffector.h"

#include "scene/nodes/ParticleAttributeReading.h"

namespace ulx::scene {

CParticleGravityAffector::CParticleGravityAffector(const core::vector3df& gravity, const u32 timeForceLostMs)
    : TimeForceLost(static_cast<f32>(timeForceLostMs)), Gravity(gravity)
{
    setDebugName("CParticleGravityAffector");
}

void CParticleGravityAffector::affect(const u32 now, SParticle* particles, const u32 count)
{
    if (!Enabled)
        return;
    for (u32 i = 0; i < count; ++i) {
        SParticle& p = particles[i];
        f32 f = 1.0f;
        if (TimeForceLost != 0.0f) {
            f = static_cast<f32>(now - p.startTime) / TimeForceLost;
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        }
        // With a TimeForceLost of 1000 and an age of 250 ms, this is 0.75 of the start velocity
        // plus 0.25 of gravity; from 1000 ms on the clamp holds it at gravity.
        p.velocity = p.startVelocity * (1.0f - f) + Gravity * f;
    }
}

void CParticleGravityAffector::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendVector3d("Gravity", Gravity);
    out->appendFloat("TimeForceLost", TimeForceLost);
}

s32 CParticleGravityAffector::readAttributesFrom(s32 index, io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return index;
    // The first name that does not match ends the reading.
    if (!particle::isNamedAt(in, index, "Gravity"))
        return index;
    Gravity = in->fetchVector3dAt(index++);
    if (particle::isNamedAt(in, index, "TimeForceLost"))
        TimeForceLost = in->fetchFloatAt(index++);
    return index;
}

} // namespace ulx::scene
