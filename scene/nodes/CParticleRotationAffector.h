#pragma once
// Spins particle positions about a pivot at so many degrees per second
// about each axis. Velocities stay as they are.

#include "scene/nodes/CParticleAffectorBase.h"

namespace ulx::scene {

class CParticleRotationAffector : public CParticleAffectorBase<IParticleRotationAffector>
{
public:
    CParticleRotationAffector(const core::vector3df& speed, const core::vector3df& pivotPoint);

    // The first call only starts the clock.
    void affect(u32 now, SParticle* particles, u32 count) override;

    void setPivotPoint(const core::vector3df& point) override { PivotPoint = point; }
    void setSpeed(const core::vector3df& speed) override { Speed = speed; }
    const core::vector3df& getPivotPoint() const override { return PivotPoint; }
    const core::vector3df& getSpeed() const override { return Speed; }

    EParticleAffectorType typeId() const override { return EPAT_ROTATE; }

private:
    core::vector3df PivotPoint;
    core::vector3df Speed;
    u32 LastTime = 0;
};

} // namespace ulx::scene
