/*
 * Places new particles by pushing a point off the centre and then turning it about that centre by
 * three random angles. The base's emitBatch runs the batch and calls the lambda here for the
 * position; the remaining settings reach the base through setCommon.
 */
#include "scene/nodes/CParticleSphereEmitter.h"

namespace ulx::scene {

CParticleSphereEmitter::CParticleSphereEmitter(const core::vector3df& centre, const f32 radius,
                                               const core::vector3df& direction, const u32 minPerSecond,
                                               const u32 maxPerSecond, const video::SColor minColour,
                                               const video::SColor maxColour, const u32 minLifeMs,
                                               const u32 maxLifeMs, const s32 maxAngleDegrees,
                                               const core::size2df& minStartSize, const core::size2df& maxStartSize)
{
    setDebugName("CParticleSphereEmitter");
    F.Center = centre;
    F.Radius = radius;
    setCommon(direction, minPerSecond, maxPerSecond, minColour, maxColour, minLifeMs, maxLifeMs, maxAngleDegrees,
              minStartSize, maxStartSize);
}

s32 CParticleSphereEmitter::emit(const u32 now, const u32 elapsedMs, SParticle*& out)
{
    return emitBatch(now, elapsedMs, out, [this](SParticle& p) {
        // The draw is reduced modulo the radius in thousandths and scaled back: with a radius of
        // 2, a remainder of 1500 becomes an offset of 1.5 on each axis.
        const f32 distance = particle::remainderOf(particle::draw(), F.Radius * 1000.0f) * 0.001f;
        p.position = F.Center + core::vector3df(distance, distance, distance);
        core::vector3df& at = p.position;
        // Whole-degree turns in the XY, YZ and XZ planes, each working on the result of the one
        // before, so their order matters.
        core::rotateInPlane(at.X, at.Y, F.Center.X, F.Center.Y, static_cast<f64>(particle::draw() % 360));
        core::rotateInPlane(at.Y, at.Z, F.Center.Y, F.Center.Z, static_cast<f64>(particle::draw() % 360));
        core::rotateInPlane(at.X, at.Z, F.Center.X, F.Center.Z, static_cast<f64>(particle::draw() % 360));
    });
}

} // namespace ulx::scene
