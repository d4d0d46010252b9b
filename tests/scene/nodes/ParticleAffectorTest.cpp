// The particle affectors: attraction, fade-out, gravity, rotation and scale
// on single particles, the disabled state, the ends that would divide by
// zero, and reading their attributes by position.

#include "scene/nodes/CParticleAttractionAffector.h"
#include "scene/nodes/CParticleFadeOutAffector.h"
#include "scene/nodes/CParticleGravityAffector.h"
#include "scene/nodes/CParticleRotationAffector.h"
#include "scene/nodes/CParticleScaleAffector.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileSystem.h"

#include "ParticleTestSupport.h"
#include "support/Held.h"

#include <cstring>
#include <functional>

namespace ulx::scene::test {
namespace {

using ulx::test::Held;

// Each row is run twice from the same starting particle, once enabled and once disabled.
// Attraction and rotation move by the time since their last call, so their rows need two times:
// 1000 starts the clock, and 1200 moves by 200 ms. At a speed of 5 per second that is 1 unit
// towards or away from the point.
TEST(ParticleAffector, EachKindOnOneParticle)
{
    const struct
    {
        const char* what;
        // A function and not an object, because an affector keeps its clock between calls. Each
        // run needs a fresh one that has not been called yet.
        std::function<IParticleAffector*()> make;
        // The numbers after the position are the start and end of life. The particle begins white
        // with size 1 x 1. Scale at half life thus gives 1 + 2 * 0.5 = 2, and without life, where
        // the full amount applies, 1 + 2 = 3 by 1 + 3 = 4.
        SParticle particle;
        // Called at these times in order.
        std::vector<u32> times;
        // Holds the expected end state. For the fade-out, 250 of 1000 ms are left, so each channel
        // is 255 * 0.25 = 63.75, cut to 63. Gravity half way is 500 of 1000 ms, an even blend of
        // (1, 0, 0) and (0, -1, 0). Rotation is in degrees per second: 180 for one second takes
        // (2, 1, 0) about (1, 1, 0) to (0, 1, 0).
        std::function<void(const SParticle&)> check;
    } cases[] = {
        {"attraction pulls on X only",
         [] { return new CParticleAttractionAffector({10, 0, 0}, 5, true, true, false, false); },
         particleAt({0, 0, 0}, 0, 5000), {1000, 1200},
         [](const SParticle& p) { EXPECT_TRUE(p.position.equals({1, 0, 0})); }},
        {"attraction pushes away",
         [] { return new CParticleAttractionAffector({10, 0, 0}, 5, false, true, true, true); },
         particleAt({0, 0, 0}, 0, 5000), {1000, 1200},
         [](const SParticle& p) { EXPECT_TRUE(p.position.equals({-1, 0, 0})); }},
        {"attraction on the point itself", [] { return new CParticleAttractionAffector({0, 0, 0}, 5, true, true, true, true); },
         particleAt({0, 0, 0}, 0, 5000), {1000, 1200},
         [](const SParticle& p) { EXPECT_TRUE(p.position.equals({0, 0, 0})); }},
        {"attraction's first call only starts the clock",
         [] { return new CParticleAttractionAffector({10, 0, 0}, 5, true, true, true, true); },
         particleAt({0, 0, 0}, 0, 5000), {1000},
         [](const SParticle& p) { EXPECT_TRUE(p.position.equals({0, 0, 0})); }},
        {"fade-out 250 ms before the end", [] { return new CParticleFadeOutAffector(video::SColor(0), 1000); },
         particleAt({0, 0, 0}, 0, 1250), {1000},
         [](const SParticle& p) { EXPECT_EQ(video::SColor(63, 63, 63, 63), p.color); }},
        {"fade-out 1500 ms before the end", [] { return new CParticleFadeOutAffector(video::SColor(0), 1000); },
         particleAt({0, 0, 0}, 0, 2500), {1000},
         [](const SParticle& p) { EXPECT_EQ(video::SColor(0xffffffff), p.color); }},
        {"fade-out past the end", [] { return new CParticleFadeOutAffector(video::SColor(0), 1000); },
         particleAt({0, 0, 0}, 0, 900), {1000},
         [](const SParticle& p) { EXPECT_EQ(video::SColor(0xffffffff), p.color); }},
        {"gravity half way", [] { return new CParticleGravityAffector({0, -1, 0}, 1000); },
         particleAt({0, 0, 0}, 1000, 9000, {1, 0, 0}), {1500},
         [](const SParticle& p) { EXPECT_TRUE(p.velocity.equals({0.5f, -0.5f, 0})); }},
        {"gravity after the force is lost", [] { return new CParticleGravityAffector({0, -1, 0}, 1000); },
         particleAt({0, 0, 0}, 1000, 9000, {1, 0, 0}), {3000},
         [](const SParticle& p) { EXPECT_TRUE(p.velocity.equals({0, -1, 0})); }},
        // No time to lose the force in: the end state at once.
        {"gravity losing its force in no time", [] { return new CParticleGravityAffector({0, -1, 0}, 0); },
         particleAt({0, 0, 0}, 1000, 9000, {1, 0, 0}), {1000},
         [](const SParticle& p) { EXPECT_TRUE(p.velocity.equals({0, -1, 0})); }},
        {"rotation a quarter turn about Y",
         [] { return new CParticleRotationAffector({0, 90, 0}, {0, 0, 0}); }, particleAt({1, 0, 0}, 0, 9000),
         {1000, 2000}, [](const SParticle& p) { EXPECT_TRUE(p.position.equals({0, 0, 1}, 1e-5f)); }},
        {"rotation about a pivot", [] { return new CParticleRotationAffector({0, 0, 180}, {1, 1, 0}); },
         particleAt({2, 1, 0}, 0, 9000), {1000, 2000},
         [](const SParticle& p) { EXPECT_TRUE(p.position.equals({0, 1, 0}, 1e-5f)); }},
        {"scale at half life", [] { return new CParticleScaleAffector({2, 2}); }, particleAt({0, 0, 0}, 1000, 3000),
         {2000}, [](const SParticle& p) { EXPECT_EQ(core::size2df(2, 2), p.size); }},
        // A particle of no life is at its end.
        {"scale of a particle without life", [] { return new CParticleScaleAffector({2, 3}); },
         particleAt({0, 0, 0}, 1000, 1000), {1000},
         [](const SParticle& p) { EXPECT_EQ(core::size2df(3, 4), p.size); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Held<IParticleAffector> affector(c.make());
        // A copy, so that the row's particle remains the untouched starting state for the second
        // run and for the comparison at its end.
        SParticle p = c.particle;
        for (const u32 t : c.times)
            affector->affect(t, &p, 1);
        c.check(p);

        // Disabled, the same calls change nothing.
        Held<IParticleAffector> off(c.make());
        // Disabled before its first call, so no call of this run may touch the particle, not even
        // the first.
        off->setEnabled(false);
        EXPECT_FALSE(off->isEnabled());
        SParticle q = c.particle;
        for (const u32 t : c.times)
            off->affect(t, &q, 1);
        // Comparing bytes and not single fields also catches a change to a member that the row's
        // own check does not look at.
        EXPECT_EQ(0, std::memcmp(&q, &c.particle, sizeof q));
    }
}

TEST(ParticleAffector, AttractionAndRotationKeepTheirClockWhileDisabled)
{
    // The clock runs while disabled: enabling again moves by the time since
    // the last call, not since the first.
    Held<CParticleRotationAffector> spin(new CParticleRotationAffector({0, 90, 0}, {0, 0, 0}));
    SParticle p = particleAt({1, 0, 0}, 0, 9000);
    // Only the last of the three calls may move the particle. It comes 1000 ms after the one
    // before, and at 90 degrees per second that is a quarter turn from +X to +Z.
    spin->setEnabled(false);
    spin->affect(1000, &p, 1);
    spin->affect(5000, &p, 1);
    spin->setEnabled(true);
    spin->affect(6000, &p, 1);
    EXPECT_TRUE(p.position.equals({0, 0, 1}, 1e-5f));
    EXPECT_EQ(EPAT_ROTATE, spin->typeId());
}

TEST(ParticleAffector, ReadAttributesFromReadsByPositionOnly)
{
    io::IFileSystem* files = io::createFileSystem();
    io::IAttributes* bag = files->createEmptyAttributes(nullptr);
    // Positions matter from here on: 0 is the foreign entry, 1 and 2 belong to the fade-out, 3 and
    // 4 to gravity, and 5 to the scale. Inserting an entry shifts the indices in all the calls
    // below.
    bag->appendInt("Other", 1);
    bag->appendColor("TargetColor", video::SColor(0x80112233));
    bag->appendFloat("FadeOutTime", 250);
    bag->appendVector3d("Gravity", {0, -2, 0});
    bag->appendFloat("TimeForceLost", 300);
    bag->appendFloat("ScaleToWidth", 4);

    Held<CParticleFadeOutAffector> fade(new CParticleFadeOutAffector(video::SColor(0), 1000));
    // A name mismatch answers the index it was given.
    EXPECT_EQ(0, fade->readAttributesFrom(0, bag, nullptr));
    // Entry 2 is a fade-out key, but the second one. Reading starts with the first key, so this is
    // a mismatch as well and the index comes back unchanged.
    EXPECT_EQ(2, fade->readAttributesFrom(2, bag, nullptr));
    // Both keys match from entry 1 on, and the answer is the index after the last one read: 1 + 2
    // = 3. A caller can pass that on to the next affector.
    EXPECT_EQ(3, fade->readAttributesFrom(1, bag, nullptr));
    EXPECT_EQ(video::SColor(0x80112233), fade->getTargetColor());
    EXPECT_EQ(250.0f, fade->getFadeOutTime());

    Held<CParticleGravityAffector> gravity(new CParticleGravityAffector({0, 0, 0}, 0));
    // Continues where the fade-out stopped, at 3, and takes two entries to arrive at 5.
    EXPECT_EQ(5, gravity->readAttributesFrom(3, bag, nullptr));
    EXPECT_TRUE(gravity->getGravity().equals({0, -2, 0}));
    EXPECT_EQ(300.0f, gravity->getTimeForceLost());

    // The last entry of the bag: the second key would lie past the count.
    Held<CParticleScaleAffector> scale(new CParticleScaleAffector({1, 1}));
    EXPECT_EQ(6, scale->readAttributesFrom(5, bag, nullptr));
    // An index equal to the count, and a negative one below, are outside the bag. They come back
    // as given and nothing is read.
    EXPECT_EQ(6, scale->readAttributesFrom(6, bag, nullptr));
    EXPECT_EQ(-1, scale->readAttributesFrom(-1, bag, nullptr));

    // Written forms, in order; the fade-out constructor's 0 ms is 1 ms.
    io::IAttributes* out = files->createEmptyAttributes(nullptr);
    Held<CParticleFadeOutAffector> zero(new CParticleFadeOutAffector(video::SColor(0x01020304), 0));
    zero->writeAttributes(out);
    scale->writeAttributes(out);
    // Both affectors append to the same bag, two entries each, so the scale starts at index 2.
    // ASSERT guards the reads by index that follow.
    ASSERT_EQ(4u, out->count());
    EXPECT_STREQ("TargetColor", out->nameAt(0));
    EXPECT_EQ(1.0f, out->fetchFloatAt(1));
    EXPECT_STREQ("ScaleToWidth", out->nameAt(2));
    // The value 4 came from the bag and not from the constructor's 1, so the partial read at the
    // last entry did take effect.
    EXPECT_EQ(4.0f, out->fetchFloatAt(2));

    // The kinds without a form read nothing.
    Held<CParticleAttractionAffector> pull(new CParticleAttractionAffector({0, 0, 0}, 1, true, true, true, true));
    // The answer is 0 and not the index passed in, unlike a mismatch in the kinds above.
    EXPECT_EQ(0, pull->readAttributesFrom(3, bag, nullptr));
    // These three are plain references and have to be released by hand; the affectors are released
    // by their holders.
    out->releaseReference();
    bag->releaseReference();
    files->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
