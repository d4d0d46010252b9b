/*
 * Places new particles around a centre and then shifts them along the normal by a random part of
 * the length. As in the other emitters built on emitBatch, the callback sets only the position.
 */
#include "scene/nodes/CParticleCylinderEmitter.h"

namespace ulx::scene {

CParticleCylinderEmitter::CParticleCylinderEmitter(
    const core::vector3df& centre, const f32 radius, const core::vector3df& normal, const f32 length,
    const bool outlineOnly, const core::vector3df& direction, const u32 minPerSecond, const u32 maxPerSecond,
    const video::SColor minColour, const video::SColor maxColour, const u32 minLifeMs, const u32 maxLifeMs,
    const s32 maxAngleDegrees, const core::size2df& minStartSize, const core::size2df& maxStartSize)
{
    setDebugName("CParticleCylinderEmitter");
    F.Center = centre;
    F.Normal = normal;
    F.Radius = radius;
    F.Length = length;
    F.OutlineOnly = outlineOnly;
    setCommon(direction, minPerSecond, maxPerSecond, minColour, maxColour, minLifeMs, maxLifeMs, maxAngleDegrees,
              minStartSize, maxStartSize);
}

s32 CParticleCylinderEmitter::emit(const u32 now, const u32 elapsedMs, SParticle*& out)
{
    return emitBatch(now, elapsedMs, out, [this](SParticle& p) {
        // Distances are drawn in thousandths of a unit.
        const f32 distance =
            F.OutlineOnly ? F.Radius : particle::remainderOf(particle::draw(), F.Radius * 1000.0f) * 0.001f;
        p.position = F.Center + core::vector3df(distance, 0, distance);
        // Turns the point about the centre by a whole number of degrees from 0 to 359; only X and
        // Z change.
        core::rotateInPlane(p.position.X, p.position.Z, F.Center.X, F.Center.Z,
                            static_cast<f64>(particle::draw() % 360));
        // With a length of 2 the remainder is taken by 2000 and scaled back, giving 0 to 2 in fine
        // steps.
        const f32 along = particle::remainderOf(particle::draw(), F.Length * 1000.0f) * 0.001f;
        // The normal is used at its given length: (0, 2, 0) with 1.5 along moves the particle by
        // 3.
        p.position += F.Normal * along;
    });
}

} // namespace ulx::scene
