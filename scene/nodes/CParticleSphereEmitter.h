/*
 * Declares the ball-shaped emitter and the record of settings it hands to its base class as a
 * template argument. Centre and radius are handled by the emitter itself, while the constructor
 * passes direction, rates, colours, lives, angle and sizes on to the shared setup.
 */
#pragma once
// Emits from random points of a ball about a centre.

#include "foundation/core/ulxArray.h"
#include "scene/nodes/CParticleEmitterBase.h"

namespace ulx::scene {

struct SParticleSphereEmitterFields
{
    core::array<SParticle> Particles;
    core::vector3df Center;
    // The scalars start at zero, so none is indeterminate before the constructor's body fills in
    // the settings.
    f32 Radius = 0;
    core::vector3df Direction;
    core::size2df MinStartSize;
    core::size2df MaxStartSize;
    u32 MinParticlesPerSecond = 0;
    u32 MaxParticlesPerSecond = 0;
    video::SColor MinStartColor;
    video::SColor MaxStartColor;
    u32 MinLifeTime = 0;
    u32 MaxLifeTime = 0;
    u32 Time = 0;
    s32 MaxAngleDegrees = 0;
};

class CParticleSphereEmitter : public CParticleEmitterBase<IParticleSphereEmitter, SParticleSphereEmitterFields>
{
public:
    CParticleSphereEmitter(const core::vector3df& centre, f32 radius, const core::vector3df& direction,
                           u32 minPerSecond, u32 maxPerSecond, video::SColor minColour, video::SColor maxColour,
                           u32 minLifeMs, u32 maxLifeMs, s32 maxAngleDegrees, const core::size2df& minStartSize,
                           const core::size2df& maxStartSize);

    s32 emit(u32 now, u32 elapsedMs, SParticle*& out) override;

    // Centre and radius are read again for each particle placed, so a change shows in the next
    // batch and leaves particles already copied into a system where they are.
    void setCenter(const core::vector3df& centre) override { F.Center = centre; }
    void setRadius(const f32 radius) override { F.Radius = radius; }
    const core::vector3df& getCenter() const override { return F.Center; }
    f32 getRadius() const override { return F.Radius; }

    EParticleEmitterType typeId() const override { return EPET_SPHERE; }
};

} // namespace ulx::scene
