/*
 * Shifts particles along the straight line to or from a point, by speed times the time since the
 * last call.
 */
#include "scene/nodes/CParticleAttractionAffector.h"

namespace ulx::scene {

CParticleAttractionAffector::CParticleAttractionAffector(const core::vector3df& point, const f32 speed,
                                                         const bool attract, const bool affectX,
                                                         const bool affectY, const bool affectZ)
    : Point(point), Speed(speed), AffectX(affectX), AffectY(affectY), AffectZ(affectZ), Attract(attract)
{
    setDebugName("CParticleAttractionAffector");
}

void CParticleAttractionAffector::affect(const u32 now, SParticle* particles, const u32 count)
{
    // A LastTime of 0 stands for a clock not yet started.
    if (LastTime == 0) {
        LastTime = now;
        return;
    }
    // At speed 10, a gap of 50 ms gives 0.05 s and a step of 0.5 units.
    const f32 seconds = static_cast<f32>(now - LastTime) / 1000.0f;
    // The clock moves on even while disabled, so enabling again does not make up the missed time
    // in one leap.
    LastTime = now;
    if (!Enabled || count == 0)
        return;
    for (u32 i = 0; i < count; ++i) {
        core::vector3df& at = particles[i].position;
        // A particle exactly on the point has no direction and stays.
        core::vector3df step = (Point - at).normalize() * (Speed * seconds);
        if (!Attract)
            step = -step;
        if (AffectX)
            at.X += step.X;
        if (AffectY)
            at.Y += step.Y;
        if (AffectZ)
            at.Z += step.Z;
    }
}

} // namespace ulx::scene
