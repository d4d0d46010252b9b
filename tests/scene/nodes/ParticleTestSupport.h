#pragma once
// Particle tests: a Schrage generator of the engine's random sequence kept on
// the test side, the way to learn how many values something drew, an emitter
// that hands out the particles a test gives it, and fresh test processes for
// runs that must start from the fixed seed.

#include "foundation/os/ulxOs.h"
#include "scene/IParticleEmitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ulx::scene::test {

// seed = 40692 x seed mod 2147483399, in 64 bits, from the engine's fixed
// seed unless told otherwise.
struct SchrageSequence
{
    s64 seed = 0x0F0F0F0F;
    u32 next()
    {
        seed = seed * 40692 % 2147483399;
        return static_cast<u32>(seed);
    }
};

// The engine's sequence as it stands: one value is drawn to learn it.
inline SchrageSequence sequenceHere()
{
    return SchrageSequence{os::nextRandom()};
}

// How many values of the engine's sequence `work` drew.
inline u32 drawsMadeBy(const std::function<void()>& work)
{
    SchrageSequence model = sequenceHere();
    work();
    const s64 after = os::nextRandom();
    u32 draws = 0;
    while (model.next() != after) {
        ++draws;
        if (draws > 10000000)
            return ~0u;
    }
    return draws;
}

// Runs `check` in a fresh copy of this test program, where the engine's
// sequence still stands at its fixed seed; check answers what went wrong, or
// the empty text. The test must call this before it draws anything.
inline void expectFromFixedSeed(std::string (*check)())
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string wrong = check();
            std::fputs(wrong.c_str(), stderr);
            std::exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Hands out the particles it is given, once each, and notes its calls.
class ScriptedEmitter : public IParticleEmitter
{
public:
    s32 emit(const u32 now, const u32 elapsedMs, SParticle*& out) override
    {
        calls.push_back({now, elapsedMs});
        handedOut = next;
        next.clear();
        if (handedOut.empty())
            return 0;
        out = handedOut.data();
        return static_cast<s32>(handedOut.size());
    }
    void setDirection(const core::vector3df&) override {}
    void setMinParticlesPerSecond(u32) override {}
    void setMaxParticlesPerSecond(u32) override {}
    void setMinStartColor(video::SColor) override {}
    void setMaxStartColor(video::SColor) override {}
    void setMaxStartSize(const core::size2df& size) override { maxSize = size; }
    void setMinStartSize(const core::size2df& size) override { minSize = size; }
    const core::vector3df& getDirection() const override { return direction; }
    u32 getMinParticlesPerSecond() const override { return 0; }
    u32 getMaxParticlesPerSecond() const override { return 0; }
    video::SColor getMinStartColor() const override { return {}; }
    video::SColor getMaxStartColor() const override { return {}; }
    const core::size2df& getMaxStartSize() const override { return maxSize; }
    const core::size2df& getMinStartSize() const override { return minSize; }

    struct Call
    {
        u32 now, elapsed;
    };
    std::vector<SParticle> next;
    std::vector<SParticle> handedOut;
    std::vector<Call> calls;
    core::vector3df direction;
    core::size2df minSize, maxSize;
};

// A particle at a place, at rest, living from `born` to `dies`.
inline SParticle particleAt(const core::vector3df& position, const u32 born, const u32 dies,
                            const core::vector3df& velocity = core::vector3df())
{
    SParticle p;
    p.position = position;
    p.velocity = velocity;
    p.startVelocity = velocity;
    p.startTime = born;
    p.endTime = dies;
    p.color = p.startColor = video::SColor(0xffffffff);
    p.size = p.startSize = core::size2df(1, 1);
    return p;
}

} // namespace ulx::scene::test
