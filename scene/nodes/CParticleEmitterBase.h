#pragma once
// What every emitter kind shares: the common parameters with their getters
// and setters, the rate and accumulator rule, the building of one particle
// with its fixed order of random draws, and the attribute form of the kinds
// that have one. Fields is the kind's own record of members, declared in the
// kind's order, holding the common ones under their common names.

#include "foundation/core/ulxMath.h"
#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "scene/IParticleEmitter.h"

#include <cmath>

namespace ulx::scene {

namespace particle {

// One value of the engine's random sequence; never negative.
inline u32 draw()
{
    return static_cast<u32>(os::nextRandom());
}

// fmod(r, divisor) for a position draw. A divisor of 0 (a flat box axis, a
// radius, length or thickness of 0) has no remainder: that axis or distance
// contributes 0, and the caller has still made its draw, so every later value
// of the sequence stays where it would be.
inline f32 remainderOf(const u32 r, const f32 divisor)
{
    if (divisor == 0.0f)
        return 0.0f;
    return core::floatModulo(static_cast<f32>(r), divisor);
}

// Turns a velocity by the three angles in degrees: XY, then YZ, then XZ,
// about the given centre.
inline void turn(core::vector3df& v, const f64 xy, const f64 yz, const f64 xz, const core::vector3df& centre)
{
    core::rotateInPlane(v.X, v.Y, centre.X, centre.Y, xy);
    core::rotateInPlane(v.Y, v.Z, centre.Y, centre.Z, yz);
    core::rotateInPlane(v.X, v.Z, centre.X, centre.Z, xz);
}

} // namespace particle

template <class Interface, class Fields>
class CParticleEmitterBase : public Interface
{
public:
    void setDirection(const core::vector3df& direction) override { F.Direction = direction; }
    void setMinParticlesPerSecond(const u32 rate) override { F.MinParticlesPerSecond = rate; }
    void setMaxParticlesPerSecond(const u32 rate) override { F.MaxParticlesPerSecond = rate; }
    void setMinStartColor(const video::SColor colour) override { F.MinStartColor = colour; }
    void setMaxStartColor(const video::SColor colour) override { F.MaxStartColor = colour; }
    void setMaxStartSize(const core::size2df& size) override { F.MaxStartSize = size; }
    void setMinStartSize(const core::size2df& size) override { F.MinStartSize = size; }

    const core::vector3df& getDirection() const override { return F.Direction; }
    u32 getMinParticlesPerSecond() const override { return F.MinParticlesPerSecond; }
    u32 getMaxParticlesPerSecond() const override { return F.MaxParticlesPerSecond; }
    video::SColor getMinStartColor() const override { return F.MinStartColor; }
    video::SColor getMaxStartColor() const override { return F.MaxStartColor; }
    const core::size2df& getMaxStartSize() const override { return F.MaxStartSize; }
    const core::size2df& getMinStartSize() const override { return F.MinStartSize; }

protected:
    // The common parameters in the order every constructor takes them.
    void setCommon(const core::vector3df& direction, const u32 minPerSecond, const u32 maxPerSecond,
                   const video::SColor minColour, const video::SColor maxColour, const u32 minLifeMs,
                   const u32 maxLifeMs, const s32 maxAngleDegrees, const core::size2df& minStartSize,
                   const core::size2df& maxStartSize)
    {
        F.Direction = direction;
        F.MinParticlesPerSecond = minPerSecond;
        F.MaxParticlesPerSecond = maxPerSecond;
        F.MinStartColor = minColour;
        F.MaxStartColor = maxColour;
        F.MinLifeTime = minLifeMs;
        F.MaxLifeTime = maxLifeMs;
        F.MaxAngleDegrees = maxAngleDegrees;
        F.MinStartSize = minStartSize;
        F.MaxStartSize = maxStartSize;
        F.Time = 0;
    }

    // The accumulator grows by the elapsed time and the rate is drawn; true
    // when more than one interval has gathered, with the interval out.
    bool intervalPassed(const u32 elapsedMs, f32& intervalMs)
    {
        F.Time += elapsedMs;
        u32 perSecond = F.MinParticlesPerSecond;
        if (F.MaxParticlesPerSecond != F.MinParticlesPerSecond)
            perSecond += particle::draw() % (F.MaxParticlesPerSecond - F.MinParticlesPerSecond);
        // No rate is an endless interval: time keeps gathering.
        if (perSecond == 0)
            return false;
        intervalMs = 1000.0f / static_cast<f32>(perSecond);
        return static_cast<f32>(F.Time) > intervalMs;
    }

    // How many particles the gathered time makes, rounded half up and capped
    // at twice the maximal rate; the accumulator starts again from 0.
    u32 takeAmount(const f32 intervalMs)
    {
        const f32 exact = static_cast<f32>(F.Time) / intervalMs + 0.5f;
        F.Time = 0;
        u64 amount = exact < 4294967296.0f ? static_cast<u64>(exact) : 0xFFFFFFFFull;
        const u64 cap = 2ull * F.MaxParticlesPerSecond;
        if (amount > cap)
            amount = cap;
        return static_cast<u32>(amount < 0xFFFFFFFFull ? amount : 0xFFFFFFFFull);
    }

    // Everything of a new particle after its position, in the order of the
    // draws: three angles when the maximal angle is not 0, the life when the
    // two life times differ, the colour, and the size when the bounds differ.
    void completeParticle(SParticle& p, const u32 now, core::vector3df velocity,
                          const core::vector3df& turnCentre = core::vector3df()) const
    {
        p.startTime = now;
        const s32 maxAngle = F.MaxAngleDegrees;
        if (maxAngle != 0) {
            // 64 bits, so that no maximal angle overflows its doubling.
            const s64 span = 2 * static_cast<s64>(maxAngle);
            const s64 a1 = static_cast<s64>(particle::draw()) % span - maxAngle;
            const s64 a2 = static_cast<s64>(particle::draw()) % span - maxAngle;
            const s64 a3 = static_cast<s64>(particle::draw()) % span - maxAngle;
            particle::turn(velocity, static_cast<f64>(a1), static_cast<f64>(a2), static_cast<f64>(a3), turnCentre);
        }
        p.velocity = velocity;
        p.endTime = now + F.MinLifeTime;
        if (F.MaxLifeTime != F.MinLifeTime)
            p.endTime += particle::draw() % (F.MaxLifeTime - F.MinLifeTime);
        const f32 shade = static_cast<f32>(particle::draw() % 100) / 100.0f;
        p.color = F.MinStartColor.getInterpolated(F.MaxStartColor, shade);
        p.startColor = p.color;
        p.startVelocity = velocity;
        if (F.MinStartSize == F.MaxStartSize) {
            p.startSize = F.MinStartSize;
        } else {
            const f32 f = static_cast<f32>(particle::draw() % 100) / 100.0f;
            p.startSize.Width = F.MinStartSize.Width * f + F.MaxStartSize.Width * (1.0f - f);
            p.startSize.Height = F.MinStartSize.Height * f + F.MaxStartSize.Height * (1.0f - f);
        }
        p.size = p.startSize;
    }

    // A new batch in place of the last one, for the kinds that place each
    // particle by their own draws: the rate and accumulator first, then for
    // every particle place(p) sets the position and the common draws follow.
    template <class Place>
    s32 emitBatch(const u32 now, const u32 elapsedMs, SParticle*& out, Place&& place,
                  const core::vector3df& turnCentre = core::vector3df())
    {
        f32 interval = 0;
        if (!intervalPassed(elapsedMs, interval))
            return 0;
        F.Particles.erase(0, F.Particles.size());
        const u32 amount = takeAmount(interval);
        for (u32 i = 0; i < amount; ++i) {
            SParticle p;
            place(p);
            completeParticle(p, now, F.Direction, turnCentre);
            F.Particles.append(p);
        }
        out = F.Particles.pointer();
        return static_cast<s32>(F.Particles.size());
    }

    // The attribute form of the point and box emitters after the box.
    void writeCommonAttributes(io::IAttributes* out) const
    {
        out->appendVector3d("Direction", F.Direction);
        out->appendInt("MinParticlesPerSecond", static_cast<s32>(F.MinParticlesPerSecond));
        out->appendInt("MaxParticlesPerSecond", static_cast<s32>(F.MaxParticlesPerSecond));
        out->appendColor("MinStartColor", F.MinStartColor);
        out->appendColor("MaxStartColor", F.MaxStartColor);
        out->appendInt("MinLifeTime", static_cast<s32>(F.MinLifeTime));
        out->appendInt("MaxLifeTime", static_cast<s32>(F.MaxLifeTime));
        out->appendInt("MaxAngleDegrees", F.MaxAngleDegrees);
    }

    // Reads that form by name, clamping what a scene file may get wrong, and
    // answers the index of "MaxAngleDegrees" (-1 without one).
    s32 readCommonAttributes(io::IAttributes* in)
    {
        F.Direction = in->fetchVector3d("Direction");
        if (F.Direction.length() == 0.0f)
            F.Direction.set(0, 0.01f, 0);
        // As unsigned numbers: a negative rate is a huge one.
        F.MinParticlesPerSecond = static_cast<u32>(in->fetchInt("MinParticlesPerSecond"));
        F.MaxParticlesPerSecond = static_cast<u32>(in->fetchInt("MaxParticlesPerSecond"));
        if (F.MinParticlesPerSecond < 1)
            F.MinParticlesPerSecond = 1;
        if (F.MaxParticlesPerSecond < 1)
            F.MaxParticlesPerSecond = 1;
        if (F.MaxParticlesPerSecond > 200)
            F.MaxParticlesPerSecond = 200;
        if (F.MinParticlesPerSecond > F.MaxParticlesPerSecond)
            F.MinParticlesPerSecond = F.MaxParticlesPerSecond;
        F.MinStartColor = in->fetchColor("MinStartColor");
        F.MaxStartColor = in->fetchColor("MaxStartColor");
        F.MinLifeTime = static_cast<u32>(in->fetchInt("MinLifeTime"));
        F.MaxLifeTime = static_cast<u32>(in->fetchInt("MaxLifeTime"));
        F.MaxAngleDegrees = in->fetchInt("MaxAngleDegrees");
        if (F.MaxLifeTime < F.MinLifeTime)
            F.MaxLifeTime = F.MinLifeTime;
        return in->indexOf("MaxAngleDegrees");
    }

    Fields F;
};

} // namespace ulx::scene
