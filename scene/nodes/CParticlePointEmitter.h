#pragma once
// Emits at most one particle per step, at the origin of the node's space.

#include "scene/nodes/CParticleEmitterBase.h"

namespace ulx::scene {

struct SParticlePointEmitterFields
{
    // Handed out by every emit; its position is never written.
    SParticle Particle;
    core::vector3df Direction;
    core::size2df MinStartSize;
    core::size2df MaxStartSize;
    u32 MinParticlesPerSecond = 0;
    u32 MaxParticlesPerSecond = 0;
    video::SColor MinStartColor;
    video::SColor MaxStartColor;
    u32 MinLifeTime = 0;
    u32 MaxLifeTime = 0;
    s32 MaxAngleDegrees = 0;
    u32 Time = 0;
};

class CParticlePointEmitter : public CParticleEmitterBase<IParticleEmitter, SParticlePointEmitterFields>
{
public:
    CParticlePointEmitter(const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
                          video::SColor minColour, video::SColor maxColour, u32 minLifeMs, u32 maxLifeMs,
                          s32 maxAngleDegrees, const core::size2df& minStartSize, const core::size2df& maxStartSize);

    s32 emit(u32 now, u32 elapsedMs, SParticle*& out) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    s32 readAttributesFrom(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    EParticleEmitterType typeId() const override { return EPET_POINT; }
};

} // namespace ulx::scene
