/*
 * Declares the box emitter and the struct with its state, which the base template takes as a
 * parameter and the class reaches as F. The box is the only setting handled here; the emission
 * rates, colours, lifetimes and sizes go through setCommon in the base.
 */
#pragma once
// Emits from random points inside an axis-aligned box of the node's space.

#include "foundation/core/ulxArray.h"
#include "scene/nodes/CParticleEmitterBase.h"

namespace ulx::scene {

struct SParticleBoxEmitterFields
{
    core::array<SParticle> Particles;
    core::aabbox3df Box;
    core::vector3df Direction;
    core::size2df MaxStartSize;
    core::size2df MinStartSize;
    u32 MinParticlesPerSecond = 0;
    u32 MaxParticlesPerSecond = 0;
    video::SColor MinStartColor;
    video::SColor MaxStartColor;
    u32 MinLifeTime = 0;
    u32 MaxLifeTime = 0;
    u32 Time = 0;
    s32 MaxAngleDegrees = 0;
};

class CParticleBoxEmitter : public CParticleEmitterBase<IParticleBoxEmitter, SParticleBoxEmitterFields>
{
public:
    CParticleBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction, u32 minPerSecond,
                        u32 maxPerSecond, video::SColor minColour, video::SColor maxColour, u32 minLifeMs,
                        u32 maxLifeMs, s32 maxAngleDegrees, const core::size2df& minStartSize,
                        const core::size2df& maxStartSize);

    s32 emit(u32 now, u32 elapsedMs, SParticle*& out) override;

    // emit works out the extent anew on each call, so a new box counts from the next call on. The
    // box is stored as given, so Minimum should not exceed Maximum on any axis.
    void setBox(const core::aabbox3df& box) override { F.Box = box; }
    const core::aabbox3df& getBox() const override { return F.Box; }

    // "Box" holds half the extent; reading centres the box on the origin.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    s32 readAttributesFrom(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    EParticleEmitterType typeId() const override { return EPET_BOX; }
};

} // namespace ulx::scene
