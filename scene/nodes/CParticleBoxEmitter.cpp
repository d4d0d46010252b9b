/*
 * Places new particles at random points of a box and saves or loads that box. emit supplies only
 * the position; emitBatch, from the base, decides when and how many particles are made and calls
 * back for each. The attribute methods handle the box themselves and leave the remaining settings
 * to the shared base code.
 */
#include "scene/nodes/CParticleBoxEmitter.h"

namespace ulx::scene {

CParticleBoxEmitter::CParticleBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction,
                                         const u32 minPerSecond, const u32 maxPerSecond,
                                         const video::SColor minColour, const video::SColor maxColour,
                                         const u32 minLifeMs, const u32 maxLifeMs, const s32 maxAngleDegrees,
                                         const core::size2df& minStartSize, const core::size2df& maxStartSize)
{
    setDebugName("CParticleBoxEmitter");
    F.Box = box;
    setCommon(direction, minPerSecond, maxPerSecond, minColour, maxColour, minLifeMs, maxLifeMs, maxAngleDegrees,
              minStartSize, maxStartSize);
}

s32 CParticleBoxEmitter::emit(const u32 now, const u32 elapsedMs, SParticle*& out)
{
    const core::vector3df extent = F.Box.Maximum - F.Box.Minimum;
    return emitBatch(now, elapsedMs, out, [&](SParticle& p) {
        // The remainder keeps the draw within the extent: for a box from 2 to 6 the extent is 4,
        // and a remainder of 3 gives position 5.
        p.position.X = F.Box.Minimum.X + particle::remainderOf(particle::draw(), extent.X);
        p.position.Y = F.Box.Minimum.Y + particle::remainderOf(particle::draw(), extent.Y);
        p.position.Z = F.Box.Minimum.Z + particle::remainderOf(particle::draw(), extent.Z);
    });
}

void CParticleBoxEmitter::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->appendVector3d("Box", (F.Box.Maximum - F.Box.Minimum) * 0.5f);
    writeCommonAttributes(out);
}

s32 CParticleBoxEmitter::readAttributesFrom(s32, io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return -1;
    core::vector3df half = in->fetchVector3d("Box");
    // Also catches NaN: an empty or inside-out box becomes one unit.
    for (u32 axis = 0; axis < 3; ++axis)
        if (!(half[axis] > 0.0f))
            half[axis] = 1.0f;
    // Stored halves of 3, 0 and 2 become 3, 1 and 2 above, so the box runs from (-3, -1, -2) to
    // (3, 1, 2).
    F.Box = core::aabbox3df(-half.X, -half.Y, -half.Z, half.X, half.Y, half.Z);
    return readCommonAttributes(in);
}

} // namespace ulx::scene
