#pragma once
// Particle affectors: each step of a particle system, after the births and
// before the dead are removed and the rest moved, every affector of the node
// changes the living particles in list order. Main thread only.

#include "foundation/io/IAttributeExchangingObject.h"
#include "scene/SParticle.h"

namespace ulx::io {
class IAttributes;
}

namespace ulx::scene {

enum EParticleAffectorType : s32 {
    EPAT_NONE = 0,
    EPAT_ATTRACT = 1,
    EPAT_FADE_OUT = 2,
    EPAT_GRAVITY = 3,
    EPAT_ROTATE = 4,
    EPAT_SCALE = 5,
    EPAT_COUNT = 6
};

// Literal list of the particle node's "Affector" attribute, by type id.
inline constexpr const char* particleAffectorTypeNames[] = {"None",   "Attract", "FadeOut", "Gravity",
                                                            "Rotate", "Scale",   nullptr};

class IParticleAffector : public virtual io::IAttributeExchangingObject
{
public:
    virtual void affect(u32 now, SParticle* particles, u32 count) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;

    // Reads the affector's attributes by index from startIndex on and
    // answers the index after the last one read. Kinds without a form read
    // nothing and answer 0.
    virtual s32 readAttributesFrom(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options)
    {
        (void)startIndex;
        (void)in;
        (void)options;
        return 0;
    }

    virtual EParticleAffectorType typeId() const = 0;
};

class IParticleAttractionAffector : public IParticleAffector
{
public:
    virtual void setPoint(const core::vector3df& point) = 0;
    virtual void setAttract(bool attract) = 0;
    virtual void setAffectX(bool affect) = 0;
    virtual void setAffectY(bool affect) = 0;
    virtual void setAffectZ(bool affect) = 0;
    virtual const core::vector3df& getPoint() const = 0;
    virtual bool getAttract() const = 0;
    virtual bool getAffectX() const = 0;
    virtual bool getAffectY() const = 0;
    virtual bool getAffectZ() const = 0;
};

class IParticleFadeOutAffector : public IParticleAffector
{
public:
    virtual void setTargetColor(video::SColor colour) = 0;
    virtual void setFadeOutTime(f32 timeMs) = 0;
    virtual video::SColor getTargetColor() const = 0;
    virtual f32 getFadeOutTime() const = 0;
};

class IParticleGravityAffector : public IParticleAffector
{
public:
    virtual void setTimeForceLost(f32 timeMs) = 0;
    virtual void setGravity(const core::vector3df& gravity) = 0;
    virtual f32 getTimeForceLost() const = 0;
    virtual const core::vector3df& getGravity() const = 0;
};

// Speeds are degrees per second about the X, Y and Z axes.
class IParticleRotationAffector : public IParticleAffector
{
public:
    virtual void setPivotPoint(const core::vector3df& point) = 0;
    virtual void setSpeed(const core::vector3df& speed) = 0;
    virtual const core::vector3df& getPivotPoint() const = 0;
    virtual const core::vector3df& getSpeed() const = 0;
};

} // namespace ulx::scene
