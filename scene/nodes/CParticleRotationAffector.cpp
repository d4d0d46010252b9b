/*
 * Turns particle positions in place around the pivot by an angle taken from the time between two
 * calls, so the spin does not depend on how often it is called. The time of the last call is the
 * state carried from one call to the next.
 */
#include "scene/nodes/CParticleRotationAffector.h"

namespace ulx::scene {

CParticleRotationAffector::CParticleRotationAffector(const core::vector3df& speed, const core::vector3df& pivotPoint)
    : PivotPoint(pivotPoint), Speed(speed)
{
    setDebugName("CParticleRotationAffector");
}

void CParticleRotationAffector::affect(const u32 now, SParticle* particles, const u32 count)
{
    if (LastTime == 0) {
        LastTime = now;
        return;
    }
    const f32 seconds = static_cast<f32>(now - LastTime) / 1000.0f;
    // Stored before the enabled test, so time spent disabled is not made up in one jump later.
    LastTime = now;
    if (!Enabled || count == 0)
        return;
    const core::vector3df& c = PivotPoint;
    for (u32 i = 0; i < count; ++i) {
        core::vector3df& at = particles[i].position;
        // At 90 degrees a second, a 50 ms step turns by 4.5 degrees. The turns build on each
        // other, X first, then Y, then Z.
        if (Speed.X != 0.0f)
            core::rotateInPlane(at.Y, at.Z, c.Y, c.Z, static_cast<f64>(seconds * Speed.X));
        if (Speed.Y != 0.0f)
            core::rotateInPlane(at.X, at.Z, c.X, c.Z, static_cast<f64>(seconds * Speed.Y));
        if (Speed.Z != 0.0f)
            core::rotateInPlane(at.X, at.Y, c.X, c.Y, static_cast<f64>(seconds * Speed.Z));
    }
}

} // namespace ulx::scene
