#pragma once
// Bends a particle's velocity from its start velocity to a gravity vector
// over a time after its birth.

#include "scene/nodes/CParticleAffectorBase.h"

namespace ulx::scene {

class CParticleGravityAffector : public CParticleAffectorBase<IParticleGravityAffector>
{
public:
    CParticleGravityAffector(const core::vector3df& gravity, u32 timeForceLostMs);

    // A time force lost of 0 takes the end state at once.
    void affect(u32 now, SParticle* particles, u32 count) override;

    void setTimeForceLost(const f32 timeMs) override { TimeForceLost = timeMs; }
    void setGravity(const core::vector3df& gravity) override { Gravity = gravity; }
    f32 getTimeForceLost() const override { return TimeForceLost; }
    const core::vector3df& getGravity() const override { return Gravity; }

    // "Gravity" (vector3d), "TimeForceLost" (float).
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    s32 readAttributesFrom(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

    EParticleAffectorType typeId() const override { return EPAT_GRAVITY; }

private:
    f32 TimeForceLost;
    core::vector3df Gravity;
};

} // namespace ulx::scene
