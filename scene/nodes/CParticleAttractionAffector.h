#pragma once
// Pulls particle positions toward a point, or pushes them away, at a speed
// in units per second, on the chosen axes only. Velocities stay as they are.

#include "scene/nodes/CParticleAffectorBase.h"

namespace ulx::scene {

class CParticleAttractionAffector : public CParticleAffectorBase<IParticleAttractionAffector>
{
public:
    CParticleAttractionAffector(const core::vector3df& point, f32 speed, bool attract, bool affectX, bool affectY,
                                bool affectZ);

    // The first call only starts the clock.
    void affect(u32 now, SParticle* particles, u32 count) override;

    void setPoint(const core::vector3df& point) override { Point = point; }
    void setAttract(const bool attract) override { Attract = attract; }
    void setAffectX(const bool affect) override { AffectX = affect; }
    void setAffectY(const bool affect) override { AffectY = affect; }
    void setAffectZ(const bool affect) override { AffectZ = affect; }
    const core::vector3df& getPoint() const override { return Point; }
    bool getAttract() const override { return Attract; }
    bool getAffectX() const override { return AffectX; }
    bool getAffectY() const override { return AffectY; }
    bool getAffectZ() const override { return AffectZ; }
    void setSpeed(const f32 speed) { Speed = speed; }
    f32 getSpeed() const { return Speed; }

    EParticleAffectorType typeId() const override { return EPAT_ATTRACT; }

private:
    core::vector3df Point;
    f32 Speed;
    bool AffectX;
    bool AffectY;
    bool AffectZ;
    bool Attract;
    u32 LastTime = 0;
};

} // namespace ulx::scene
