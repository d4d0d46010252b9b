/*
 * Keeps the emitter's settings, its gathered time and its particle array in one record, which the
 * base template holds as F. The shape setters here and the common setters of the base store their
 * values in that record as given. The base reaches the common members by name, so renaming one
 * here breaks the template.
 */
#pragma once
// Emits from a disc (or its outline) in the XZ plane about a centre,
// extruded along a normal.

#include "foundation/core/ulxArray.h"
#include "scene/nodes/CParticleEmitterBase.h"

namespace ulx::scene {

struct SParticleCylinderEmitterFields
{
    core::array<SParticle> Particles;
    core::vector3df Center;
    // Not normalised: its length scales the extrusion.
    core::vector3df Normal;
    core::vector3df Direction;
    core::size2df MaxStartSize;
    core::size2df MinStartSize;
    // With 10 here and 20 as the maximum, intervalPassed draws a rate from 10 to 19; equal bounds
    // skip the draw.
    u32 MinParticlesPerSecond = 0;
    u32 MaxParticlesPerSecond = 0;
    video::SColor MinStartColor;
    video::SColor MaxStartColor;
    u32 MinLifeTime = 0;
    u32 MaxLifeTime = 0;
    f32 Radius = 0;
    f32 Length = 0;
    // Milliseconds gathered so far: intervalPassed adds to it and takeAmount sets it back to 0.
    u32 Time = 0;
    // In completeParticle a value of 10 gives three turns of -10 to 9 whole degrees; 0 skips those
    // three draws, which shifts the later values of the random sequence.
    s32 MaxAngleDegrees = 0;
    bool OutlineOnly = false;
};

class CParticleCylinderEmitter
    : public CParticleEmitterBase<IParticleCylinderEmitter, SParticleCylinderEmitterFields>
{
public:
    CParticleCylinderEmitter(const core::vector3df& centre, f32 radius, const core::vector3df& normal, f32 length,
                             bool outlineOnly, const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
                             video::SColor minColour, video::SColor maxColour, u32 minLifeMs, u32 maxLifeMs,
                             s32 maxAngleDegrees, const core::size2df& minStartSize,
                             const core::size2df& maxStartSize);

    s32 emit(u32 now, u32 elapsedMs, SParticle*& out) override;

    void setCenter(const core::vector3df& centre) override { F.Center = centre; }
    void setNormal(const core::vector3df& normal) override { F.Normal = normal; }
    void setRadius(const f32 radius) override { F.Radius = radius; }
    void setLength(const f32 length) override { F.Length = length; }
    void setOutlineOnly(const bool outlineOnly) override { F.OutlineOnly = outlineOnly; }
    const core::vector3df& getCenter() const override { return F.Center; }
    const core::vector3df& getNormal() const override { return F.Normal; }
    f32 getRadius() const override { return F.Radius; }
    f32 getLength() const override { return F.Length; }
    bool getOutlineOnly() const override { return F.OutlineOnly; }

    EParticleEmitterType typeId() const override { return EPET_CYLINDER; }
};

} // namespace ulx::scene
