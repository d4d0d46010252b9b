/*
 * Supplies only the placing of a particle; emitBatch handles the rate, the batch and the common
 * draws. Each placing makes exactly three draws, for distance, side and angle, and their order
 * fixes what the rest of the random sequence yields.
 */
#include "scene/nodes/CParticleRingEmitter.h"

namespace ulx::scene {

CParticleRingEmitter::CParticleRingEmitter(const core::vector3df& centre, const f32 radius, const f32 ringThickness,
                                           const core::vector3df& direction, const u32 minPerSecond,
                                           const u32 maxPerSecond, const video::SColor minColour,
                                           const video::SColor maxColour, const u32 minLifeMs, const u32 maxLifeMs,
                                           const s32 maxAngleDegrees, const core::size2df& minStartSize,
                                           const core::size2df& maxStartSize)
{
    setDebugName("CParticleRingEmitter");
    F.Center = centre;
    F.Radius = radius;
    F.RingThickness = ringThickness;
    setCommon(direction, minPerSecond, maxPerSecond, minColour, maxColour, minLifeMs, maxLifeMs, maxAngleDegrees,
              minStartSize, maxStartSize);
}

s32 CParticleRingEmitter::emit(const u32 now, const u32 elapsedMs, SParticle*& out)
{
    // With a thickness of 10 the divisor is 5000, so a draw of 12345 leaves 2345 and a distance of
    // 2.345.
    return emitBatch(now, elapsedMs, out, [this](SParticle& p) {
        // Up to half the thickness inside or outside the radius.
        f32 distance = particle::remainderOf(particle::draw(), F.RingThickness * 0.5f * 1000.0f) * 0.001f;
        // An odd draw takes the inner side. It is made even when the thickness is 0, which keeps
        // the number of draws constant.
        if (particle::draw() % 2 != 0)
            distance = -distance;
        distance += F.Radius;
        p.position = F.Center + core::vector3df(distance, 0, distance);
        // Tenths of a degree, from 0 to 359.9.
        core::rotateInPlane(p.position.X, p.position.Z, F.Center.X, F.Center.Z,
                            static_cast<f64>(particle::draw() % 3600) * 0.1);
    }, F.Center);
}

} // namespace ulx::scene
