/*
 * Holds the ring's shape, the common settings and the current batch in one record that the base
 * template works on as F. Setters change only that record, so a new value applies from the next
 * emit on and particles already handed out keep theirs.
 */
#pragma once
// Emits from a ring of some thickness in the XZ plane about a centre; the
// angle spread of the velocity turns about that centre as well.

#include "foundation/core/ulxArray.h"
#include "scene/nodes/CParticleEmitterBase.h"

namespace ulx::scene {

struct SParticleRingEmitterFields
{
    // emitBatch empties and refills this array and hands out a pointer into it, so a batch must be
    // used before the next one is made.
    core::array<SParticle> Particles;
    core::vector3df Center;
    f32 Radius = 0;
    f32 RingThickness = 0;
    core::vector3df Direction;
    core::size2df MaxStartSize;
    core::size2df MinStartSize;
    u32 MinParticlesPerSecond = 0;
    // Also caps a batch at twice its value: at 50, a long pause makes at most 100 particles.
    u32 MaxParticlesPerSecond = 0;
    video::SColor MinStartColor;
    video::SColor MaxStartColor;
    u32 MinLifeTime = 0;
    // Not reached when it differs from the minimum: 1000 and 3000 give lives of 1000 to 2999 ms.
    u32 MaxLifeTime = 0;
    u32 Time = 0;
    s32 MaxAngleDegrees = 0;
};

class CParticleRingEmitter : public CParticleEmitterBase<IParticleRingEmitter, SParticleRingEmitterFields>
{
public:
    CParticleRingEmitter(const core::vector3df& centre, f32 radius, f32 ringThickness,
                         const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
                         video::SColor minColour, video::SColor maxColour, u32 minLifeMs, u32 maxLifeMs,
                         s32 maxAngleDegrees, const core::size2df& minStartSize, const core::size2df& maxStartSize);

    // Answers 0 and leaves out unwritten while the interval has not passed.
    s32 emit(u32 now, u32 elapsedMs, SParticle*& out) override;

    void setCenter(const core::vector3df& centre) override { F.Center = centre; }
    void setRadius(const f32 radius) override { F.Radius = radius; }
    void setRingThickness(const f32 thickness) override { F.RingThickness = thickness; }
    const core::vector3df& getCenter() const override { return F.Center; }
    f32 getRadius() const override { return F.Radius; }
    f32 getRingThickness() const override { return F.RingThickness; }

    EParticleEmitterType typeId() const override { return EPET_RING; }
};

} // namespace ulx::scene
