/*
 * Emits a single particle whenever the gathered time exceeds the drawn interval, reusing one
 * stored particle instead of an array. The attribute methods hand over to the common form of the
 * base, which leaves out the start sizes.
 */
#include "scene/nodes/CParticlePointEmitter.h"

namespace ulx::scene {

CParticlePointEmitter::CParticlePointEmitter(const core::vector3df& direction, const u32 minPerSecond,
                                             const u32 maxPerSecond, const video::SColor minColour,
                                             const video::SColor maxColour, const u32 minLifeMs,
                                             const u32 maxLifeMs, const s32 maxAngleDegrees,
                                             const core::size2df& minStartSize, const core::size2df& maxStartSize)
{
    setDebugName("CParticlePointEmitter");
    setCommon(direction, minPerSecond, maxPerSecond, minColour, maxColour, minLifeMs, maxLifeMs, maxAngleDegrees,
              minStartSize, maxStartSize);
}

// However long the pause, one particle: the whole gathered time goes.
s32 CParticlePointEmitter::emit(const u32 now, const u32 elapsedMs, SParticle*& out)
{
    f32 interval = 0;
    if (!intervalPassed(elapsedMs, interval))
        return 0;
    // takeAmount is not used here, so the reset has to happen in place; without it every later
    // step would emit.
    F.Time = 0;
    completeParticle(F.Particle, now, F.Direction);
    // Points into the emitter itself: the next emission overwrites the particle.
    out = &F.Particle;
    return 1;
}

void CParticlePointEmitter::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (out)
        writeCommonAttributes(out);
}

// The start index is ignored because the base reads by name; the answer is the index of the last
// attribute, not the one after it.
s32 CParticlePointEmitter::readAttributesFrom(s32, io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    return in ? readCommonAttributes(in) : -1;
}

} // namespace ulx::scene
