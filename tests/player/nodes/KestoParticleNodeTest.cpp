// The program's particle node: emission with the defaults, the particle cap
// of attributes and blocks, lifetimes, a scaled node, the fade, the drawing
// order, zero times from a block, the block's bytes and the attributes.

#include "player/nodes/CKestoParticleSystemSceneNode.h"

#include "foundation/os/ulxOs.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ISceneManager.h"
#include "tests/player/nodes/KestoNodeTestSupport.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/SceneFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

// The particle block's fields in stream order.
struct ParticleBlock
{
    // Velocities are in units per millisecond, so 0.03 along Y is the 30 units a second that the
    // defaults test measures.
    core::vector3df direction{0, 0.03f, 0};
    s32 maxAngle = 0;
    core::vector3df area{0, 0, 0};
    // Lifetimes are in milliseconds. The maximum is exclusive in use: 1000 and 1200 give lifetimes
    // from 1000 to 1199.
    s32 minLife = 1000, maxLife = 1200;
    s32 maxParticles = 200, minRate = 10, maxRate = 20;
    u32 minColour = 0xffffffff, maxColour = 0xffffffff;
    f32 sizes[4] = {5, 5, 5, 5};
    // Bit 1 brings the fade part, bit 2 gravity and bit 4 the scaling. The fields below reach the
    // stream only when their bit is set here.
    s32 flags = 0;
    s32 fadeTime = 1000;
    u32 fadeTarget = 0;
    s32 gravityTime = 1000;
    core::vector3df gravity{0, -0.03f, 0};
    f32 scaleTo[2] = {10, 10};

    // Builds the stream that the node reads: 76 fixed bytes up to and including the flags, then
    // the optional parts without padding. Fade adds 8 bytes, gravity 16 and scaling 8, so flags 7
    // give 108 bytes and flags 5 put the scaling right behind the fade.
    KestoBytes bytes() const
    {
        KestoBytes b;
        b.floats({direction.X, direction.Y, direction.Z}).i32(maxAngle).floats({area.X, area.Y, area.Z});
        b.i32(minLife).i32(maxLife).i32(maxParticles).i32(minRate).i32(maxRate);
        // The casts keep the bit pattern, so a colour such as 0xffffffff passes through the signed
        // writer unchanged.
        b.i32(static_cast<s32>(minColour)).i32(static_cast<s32>(maxColour));
        b.floats({sizes[0], sizes[1], sizes[2], sizes[3]}).i32(flags);
        // The parts must follow in the order fade, gravity, scaling, because nothing but the flags
        // tells a reader which part comes next.
        if (flags & 1)
            b.i32(fadeTime).i32(static_cast<s32>(fadeTarget));
        if (flags & 2)
            b.i32(gravityTime).floats({gravity.X, gravity.Y, gravity.Z});
        if (flags & 4)
            b.floats({scaleTo[0], scaleTo[1]});
        return b;
    }
};

// False as soon as one component is infinite or NaN, which is what a division by a zero time would
// leave behind.
bool finite(const core::vector3df& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

class KestoParticles : public ::testing::Test
{
protected:
    // Below the root, which holds it.
    CKestoParticleSystemSceneNode* addNode()
    {
        // The id 4 is looked for again in the clone test.
        auto* node = new CKestoParticleSystemSceneNode(nullptr, world.manager->rootNode(), world.manager, 4,
                                                       core::vector3df(0, 0, 0));
        // Gives up the creator's reference. The root's reference keeps the node alive, so the
        // returned pointer holds as long as the node stays attached.
        node->releaseReference();
        // The tests call update() without drawing a frame first, so the absolute transformation
        // has to be brought up to date by hand.
        node->updateAbsoluteTransformation();
        return node;
    }

    CKestoParticleSystemSceneNode* fromBlock(const ParticleBlock& block)
    {
        // The node starts with its defaults and the block then replaces them. This way in keeps
        // values that the attributes would clamp.
        CKestoParticleSystemSceneNode* node = addNode();
        readBlockInto(node, block.bytes());
        return node;
    }

    // Changes one attribute. The bag is filled from the node first, so the other keys go back with
    // the values they had and only the given one differs.
    static void set(CKestoParticleSystemSceneNode* node, const char* key, s32 value)
    {
        Attributes bag;
        node->writeAttributes(bag.get());
        bag->storeInt(key, value);
        node->readAttributes(bag.get());
    }
    // Reads a value the way it would be saved, which shows the stored number and not a limit
    // applied later in use.
    static s32 attributeInt(const CKestoParticleSystemSceneNode* node, const char* key)
    {
        Attributes bag;
        node->writeAttributes(bag.get());
        return bag->fetchInt(key);
    }

    // Owns the scene manager and the recording driver. The test framework builds a new fixture for
    // each test, so no particles or nodes carry over.
    KestoNodeWorld world;
};

TEST_F(KestoParticles, TheDefaultsEmitTenToNineteenASecondRisingThirtyUnits)
{
    // Collects the distinct particle counts of the runs, to tell a drawn rate from a constant one.
    std::set<u32> counts;
    for (int run = 0; run < 40; ++run) {
        CKestoParticleSystemSceneNode* node = addNode();
        node->update(1000);
        EXPECT_TRUE(node->particles().empty()) << "the first call only records the time";
        // One second has passed since the first call, so the number of particles is the drawn rate
        // itself: 10 up to 19, with the maximum of 20 left out.
        node->update(2000);
        const u32 n = node->particles().size();
        EXPECT_GE(n, 10u);
        EXPECT_LE(n, 19u);
        counts.insert(n);
        for (const scene::SParticle& p : node->particles()) {
            // Particles carry the time of the call that made them; their births are not spread
            // over the second that has passed.
            EXPECT_EQ(p.startTime, 2000u);
            EXPECT_GE(p.endTime - p.startTime, 1000u);
            EXPECT_LE(p.endTime - p.startTime, 1199u);
            EXPECT_FLOAT_EQ(p.velocity.Y * 1000.0f, 30.0f);
            EXPECT_EQ(p.size, core::size2df(5, 5));
            // Interpolating white with white may lose the last bit.
            EXPECT_GE(p.color.alpha(), 254u);
        }
        // Takes the node from the root, which held it, so it must not be used after this.
        node->removeFromParent();
    }
    // A fixed rate of 15, say, would pass the range checks above. Over 40 runs at least two counts
    // have to differ.
    EXPECT_GT(counts.size(), 1u) << "the rate is drawn";

    CKestoParticleSystemSceneNode* node = addNode();
    node->update(1000);
    // A hundred seconds at ten or more a second ask for at least 1000 particles, so the count has
    // to stop exactly at the default cap of 200.
    node->update(1000 + 100000);
    EXPECT_EQ(node->particles().size(), 200u);
}

TEST_F(KestoParticles, MaxParticlesIsClampedByAttributesAndCappedInUseFromABlock)
{
    CKestoParticleSystemSceneNode* node = addNode();
    // The attribute is held between 1 and 16250: 20000 comes down, 0 and -5 go up to 1, and 500
    // passes unchanged.
    for (const auto& [given, stored] : std::vector<std::pair<s32, s32>>{{20000, 16250}, {0, 1}, {-5, 1}, {500, 500}}) {
        set(node, "MaxParticles", given);
        EXPECT_EQ(node->maxParticles(), stored) << given;
    }

    // A document may ask for any count at any rate: it is kept for writing
    // back, but no more than 16,250 particles live, so the quads' 16-bit
    // indices never wrap.
    ParticleBlock block;
    block.maxParticles = 100000;
    // Over one second of 1000 ms the product of rate and time is 2,000,000,000,000, far beyond 32
    // bits, so the count must not be worked out in a 32-bit integer.
    block.minRate = block.maxRate = 2000000000;
    // Lives of 100 seconds keep particles from expiring before the count is taken at 3000.
    block.minLife = block.maxLife = 100000;
    CKestoParticleSystemSceneNode* big = fromBlock(block);
    EXPECT_EQ(big->maxParticles(), 100000);
    EXPECT_EQ(attributeInt(big, "MaxParticles"), 100000);
    // The first call sets the clock, the second fills the list and the third asks for more on a
    // full list, which must not grow past the cap.
    big->update(1000);
    big->update(2000);
    big->update(3000);
    ASSERT_EQ(big->particles().size(), 16250u);

    placeCamera(world.manager, SCameraPlacement{{0, 0, -50}});
    // Drawing also animates the node at the virtual time. Using the time of the last update means
    // no further time passes before the quads are built.
    os::setVirtualTime(3000);
    drawFrame(world.manager, world.driver);
    ASSERT_EQ(world.driver->primitives.size(), 1u);
    const auto& drawn = world.driver->primitives[0];
    // Each particle is a quad of four vertices and two triangles. 4 * 16250 is 65000, which still
    // fits the 65536 values of a 16-bit index.
    EXPECT_EQ(drawn.vertexCount, 4u * 16250u);
    EXPECT_EQ(drawn.primitiveCount, 2u * 16250u);
    EXPECT_EQ(drawn.indexType, video::EIT_16BIT);
    const u16* indices = static_cast<const u16*>(drawn.indices);
    // Position of the last quad's first index, with six indices to a quad: 97500 - 6 = 97494.
    const u32 last = 6 * 16250 - 6;
    // The last quad starts at vertex 64996 and its highest vertex is 64999. An index that had
    // wrapped would show here as a small number.
    EXPECT_EQ(indices[last], 4 * 16249);
    EXPECT_EQ(indices[last + 4], 4 * 16249 + 3);
    // Writing gives back the block as it was read, 100000 included, so the cap in use does not
    // leak into the saved data.
    EXPECT_TRUE(sameBytes(blockBytes(big), block.bytes().b));
}

TEST_F(KestoParticles, AttributeClampsOfLifetimesRatesAndDirection)
{
    struct Row
    {
        s32 minLife, maxLife, minRate, maxRate;
        s32 expectMinLife, expectMaxLife, expectMinRate, expectMaxRate;
    };
    // The first row lowers a minimum life of 3000 to the maximum of 2000. The second lifts
    // lifetimes to 1 and holds rates between 0 and 1000. The third cuts lifetimes at 100000 and
    // lowers the minimum rate of 900 to the maximum of 800.
    for (const Row& r : std::vector<Row>{{3000, 2000, 10, 20, 2000, 2000, 10, 20},
                                         {0, 0, -3, 5000, 1, 1, 0, 1000},
                                         {200000, 500000, 900, 800, 100000, 100000, 800, 800}}) {
        CKestoParticleSystemSceneNode* node = addNode();
        Attributes bag;
        node->writeAttributes(bag.get());
        bag->storeInt("MinLifeTime", r.minLife);
        bag->storeInt("MaxLifeTime", r.maxLife);
        bag->storeInt("MinParticlesPerSecond", r.minRate);
        bag->storeInt("MaxParticlesPerSecond", r.maxRate);
        // A zero vector gives no direction to emit in; the last check of the loop expects the
        // default direction in its place.
        bag->storeVector3d("Direction", core::vector3df(0, 0, 0));
        node->readAttributes(bag.get());
        EXPECT_EQ(attributeInt(node, "MinLifeTime"), r.expectMinLife);
        EXPECT_EQ(attributeInt(node, "MaxLifeTime"), r.expectMaxLife);
        EXPECT_EQ(attributeInt(node, "MinParticlesPerSecond"), r.expectMinRate);
        EXPECT_EQ(attributeInt(node, "MaxParticlesPerSecond"), r.expectMaxRate);
        Attributes after;
        node->writeAttributes(after.get());
        EXPECT_EQ(after->fetchVector3d("Direction"), core::vector3df(0, 0.03f, 0));
    }
}

TEST_F(KestoParticles, AUniformScaleOfTwoDoublesSizeSpeedAndGravity)
{
    ParticleBlock block;
    // Switches gravity on with the defaults of the block: a force of -0.03 along Y that takes full
    // effect after 1000 ms.
    block.flags = 2;
    // Particles born at 2000 must still live at 3000, when gravity is measured.
    block.minLife = block.maxLife = 5000;
    CKestoParticleSystemSceneNode* node = fromBlock(block);
    node->setScale(core::vector3df(2, 2, 2));
    // The scale takes part through the absolute transformation, so it has to be recomputed before
    // particles are emitted.
    node->updateAbsoluteTransformation();
    node->update(1000);
    node->update(2000);
    ASSERT_FALSE(node->particles().empty());
    // A copy, since the next update changes the list. New particles go to the front, so the last
    // entry stays one of those born at 2000.
    const scene::SParticle born = node->particles().getLast();
    EXPECT_EQ(born.size, core::size2df(10, 10));
    // The default speed of 0.03 times the scale of 2.
    EXPECT_FLOAT_EQ(born.startVelocity.Y, 0.06f);
    // A whole affecting time later the gravity force alone, doubled.
    node->update(3000);
    // At 3000 the particle is 1000 ms old. Nothing of its start velocity of 0.06 is left, and
    // -0.03 times 2 gives -0.06.
    EXPECT_FLOAT_EQ(node->particles().getLast().velocity.Y, -0.06f);
}

TEST_F(KestoParticles, TheFadeReachesItsTargetAtTheEndTime)
{
    ParticleBlock block;
    block.flags = 1;
    // The fade covers the last 1000 ms of a life of 2000, so the first half keeps the start
    // colour.
    block.fadeTime = 1000;
    block.fadeTarget = 0x00204060;
    block.minLife = block.maxLife = 2000;
    block.minRate = block.maxRate = 1;
    CKestoParticleSystemSceneNode* node = fromBlock(block);
    node->update(1000);
    // At one particle a second, 1001 ms bring a single particle. It is born at 2001 and, living
    // 2000 ms, ends at 4001.
    node->update(2001);
    ASSERT_EQ(node->particles().size(), 1u);
    // Kept as a value, because the updates below add particles in front and shift this one.
    const u32 end = node->particles()[0].endTime;
    EXPECT_EQ(end, 4001u);
    struct Row
    {
        u32 at;
        u32 colour;
    };
    // interpolate(start, target, d / fade time) with d the time left.
    for (const Row& r : std::vector<Row>{{end - 1000, 0xffffffff}, {end - 500, 0x7f8f9faf}, {end, 0x00204060}}) {
        // The rows go forward in time: 3001, 3501 and 4001. A particle is still in the list at its
        // exact end time, so the full target colour can be seen.
        node->update(r.at);
        ASSERT_FALSE(node->particles().empty());
        // With 500 ms left the factor is 0.5 and each channel lands halfway, rounded down: alpha
        // 255 and 0 give 127 (7f), red 255 and 32 give 143 (8f), green 159 (9f) and blue 175 (af).
        EXPECT_EQ(node->particles().getLast().color.color, r.colour) << r.at;
    }
}

TEST_F(KestoParticles, NewParticlesLeadAndAreDrawnFirstWithTheFadingMaterial)
{
    ParticleBlock block;
    // The fade bit is what makes the draw use another material type than the node's own.
    block.flags = 1;
    block.minRate = block.maxRate = 10;
    block.minLife = block.maxLife = 5000;
    CKestoParticleSystemSceneNode* node = fromBlock(block);
    placeCamera(world.manager, SCameraPlacement{{0, 0, -50}});
    node->update(1000);
    node->update(1200);
    const u32 first = node->particles().size();
    ASSERT_GT(first, 0u);
    // The frame itself updates the node at 1500, so the new particles come from drawing and not
    // from a call to update().
    os::setVirtualTime(1500);
    drawFrame(world.manager, world.driver);
    const u32 n = node->particles().size();
    ASSERT_GT(n, first);
    // The newest particle has index 0 and the oldest the last index. Vertices follow the same
    // order, which is why vertex 0 below belongs to the newest.
    EXPECT_EQ(node->particles()[0].startTime, 1500u);
    EXPECT_EQ(node->particles()[n - 1].startTime, 1200u);

    ASSERT_EQ(world.driver->primitives.size(), 1u);
    const auto& drawn = world.driver->primitives[0];
    EXPECT_EQ(drawn.material.Type, video::EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL);
    EXPECT_EQ(node->material(0)->Type, video::EMT_TRANS_ALPHACH) << "only for the draw";
    // The vertices are already in world space, so the quads are drawn with the identity matrix.
    EXPECT_EQ(drawn.world, core::matrix4());
    // The camera looks along +Z: quads span X and Y around the particle.
    const scene::SParticle& lead = node->particles()[0];
    const core::vector3df corner = drawn.standardVertices[0].position;
    // Vertex 0 is the corner at +X and -Y, half the particle's size of 5 away from its centre.
    EXPECT_NEAR(corner.X, lead.position.X + 2.5f, 1e-4f);
    EXPECT_NEAR(corner.Y, lead.position.Y - 2.5f, 1e-4f);
    // The quad faces back towards the camera, which stands at -50 on Z.
    EXPECT_EQ(drawn.standardVertices[0].normal, core::vector3df(0, 0, -1));
    EXPECT_EQ(drawn.standardVertices[1].texCoords, core::vector2df(0, 1));
}

TEST_F(KestoParticles, ZeroLifetimeAndZeroAffectingTimeFromABlockStayFinite)
{
    ParticleBlock block;
    // Takes in all three optional parts, so that each division by a lifetime or an affecting time
    // is met with a zero.
    block.flags = 1 | 2 | 4;
    block.minLife = block.maxLife = 0;
    block.gravityTime = 0;
    block.fadeTime = 0;
    block.minRate = block.maxRate = 100;
    CKestoParticleSystemSceneNode* node = fromBlock(block);
    node->update(1000);
    node->update(1100);
    ASSERT_FALSE(node->particles().empty());
    for (const scene::SParticle& p : node->particles()) {
        // t = 1 and f = 1: the particle is at its end.
        EXPECT_EQ(p.velocity, core::vector3df(0, -0.03f, 0));
        // The start size of 5 plus the full 10 of the scaling part.
        EXPECT_EQ(p.size, core::size2df(15, 15));
        EXPECT_TRUE(finite(p.position));
    }
    // One millisecond past the end time of 1100 is enough to drop them.
    node->update(1101);
    EXPECT_TRUE(node->particles().empty()) << "a particle of no life lives through the frame it is born in";
    // With the list empty there is no particle to build a box from, and the node must still answer
    // with finite numbers.
    EXPECT_TRUE(finite(node->localBoundingBox().Minimum));
}

TEST_F(KestoParticles, HostileBlockIntsDoNotOverflow)
{
    ParticleBlock block;
    block.maxAngle = std::numeric_limits<s32>::max();
    // The span from the lowest to the highest s32 is 4294967295, which a signed 32-bit difference
    // cannot hold.
    block.minLife = std::numeric_limits<s32>::min();
    block.maxLife = std::numeric_limits<s32>::max();
    // The rate has the same trouble on a smaller scale: 2147483647 - (-10) is just past the signed
    // range.
    block.minRate = -10;
    block.maxRate = std::numeric_limits<s32>::max();
    block.maxParticles = std::numeric_limits<s32>::min();
    // One side is huge and one negative, so drawing a position inside the area has to cope with
    // both.
    block.area = core::vector3df(1e30f, -3, 0);
    CKestoParticleSystemSceneNode* node = fromBlock(block);
    // Steps of 16 ms stand for frames, 13 calls in all, the first of which sets the clock.
    for (u32 t = 1000; t < 1200; t += 16)
        node->update(t);
    EXPECT_TRUE(node->particles().empty()) << "a negative cap allows none";
    block.maxParticles = 50;
    // A second node with a usable cap, so that particles can be born from the extreme lifetimes,
    // rates and angle. The first node stays below the root.
    node = fromBlock(block);
    for (u32 t = 1000; t < 3000; t += 16)
        node->update(t);
    // An upper bound and not an exact count, since the lifetimes are drawn from an extreme range.
    EXPECT_LE(node->particles().size(), 50u);
    for (const scene::SParticle& p : node->particles())
        EXPECT_TRUE(finite(p.velocity));
}

TEST_F(KestoParticles, TheBlockWithAllThreePartsHasItsGoldenBytes)
{
    ParticleBlock block;
    // Different values make an exchange of two fields visible in the bytes. The lifetimes 100 and
    // 300, for instance, are 64 00 00 00 and 2c 01 00 00.
    block.direction = core::vector3df(1, 2, 3);
    block.maxAngle = 30;
    block.area = core::vector3df(4, 5, 6);
    block.minLife = 100;
    block.maxLife = 300;
    block.maxParticles = 50;
    block.minRate = 1;
    block.maxRate = 7;
    block.minColour = 0x11223344;
    block.maxColour = 0x55667788;
    block.flags = 7;
    block.fadeTime = 250;
    block.fadeTarget = 0x01020304;
    block.gravityTime = 600;
    block.gravity = core::vector3df(0, -1, 0);
    block.scaleTo[0] = 2;
    block.scaleTo[1] = 3;
    // Written out by hand, low byte first, so neither the helper nor the node can confirm its own
    // mistake. The colour 0x11223344 therefore appears as 44 33 22 11.
    const std::vector<u8> golden = {
        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // direction
        0x1e, 0x00, 0x00, 0x00,                                                 // maximum angle
        0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0xa0, 0x40, 0x00, 0x00, 0xc0, 0x40, // emit area
        0x64, 0x00, 0x00, 0x00, 0x2c, 0x01, 0x00, 0x00,                         // lifetimes
        0x32, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, // counts
        0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55,                         // colours
        0x00, 0x00, 0xa0, 0x40, 0x00, 0x00, 0xa0, 0x40, 0x00, 0x00, 0xa0, 0x40, 0x00, 0x00, 0xa0, 0x40, // sizes
        0x07, 0x00, 0x00, 0x00,                                                 // flags
        0xfa, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01,                         // fade
        0x58, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xbf, 0x00, 0x00, 0x00, 0x00, // gravity
        0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,                         // scale to
    };
    // Checks the helper before the node. If this holds, a difference further down lies in the
    // node's reading or writing.
    ASSERT_TRUE(sameBytes(block.bytes().b, golden));
    CKestoParticleSystemSceneNode* node = fromBlock(block);
    EXPECT_TRUE(sameBytes(blockBytes(node), golden));

    // Without its bits the parts are not read, and the fields stay.
    ParticleBlock none = block;
    none.flags = 0;
    // Reads into the same node, which still has all three parts switched on, so the new flags have
    // to switch them off again.
    const BlockRead read = readBlockInto(node, none.bytes());
    // Without the parts the 76 bytes must be used up exactly; reading a part anyway would run past
    // the chunk.
    EXPECT_EQ(read.position, read.chunkEnd);
    Attributes bag;
    node->writeAttributes(bag.get());
    EXPECT_FALSE(bag->fetchBool("FadeOut"));
    // The keys behind a flag are left out of the bag while the flag is off; -1 means not found.
    EXPECT_EQ(bag->indexOf("FadeTime"), -1);
}

TEST_F(KestoParticles, TheAttributeKeysAndTheKeysBehindFlags)
{
    CKestoParticleSystemSceneNode* node = addNode();
    Attributes bag;
    node->writeAttributes(bag.get());
    const std::vector<std::string> plain = {"Name", "Position", "Rotation", "Scale", "Visible", "Direction",
                                            "MaxAngleDegrees", "EmittArea", "MinLifeTime", "MaxLifeTime",
                                            "MaxParticles", "MinParticlesPerSecond", "MaxParticlesPerSecond",
                                            "MinStartColor", "MaxStartColor", "MinStartSize.X", "MinStartSize.Y",
                                            "MaxStartSize.X", "MaxStartSize.Y", "FadeOut", "Gravity", "ChangeScale"};
    // The order counts as well as the names. Keys such as FadeTime or GravityForce are missing
    // because their flags are off.
    EXPECT_EQ(bag.keys(), plain);

    // Switched on, a flag's keys are read only when present.
    Attributes on;
    // Filled while the flags are off, so the bag has no FadeTime, GravityForce or the like when
    // the flags are set below.
    node->writeAttributes(on.get());
    on->storeBool("FadeOut", true);
    on->storeBool("Gravity", true);
    // Beyond the range of a channel. It is held to 255, which gives the target 0xff000000: the
    // default colour 0 with full alpha.
    on->storeInt("FadeTargetAlpha", 999);
    node->readAttributes(on.get());
    Attributes after;
    node->writeAttributes(after.get());
    EXPECT_EQ(after->fetchInt("FadeTime"), 1000);
    EXPECT_EQ(after->fetchColor("FadeTargetColor").color, 0xff000000u);
    EXPECT_EQ(after->fetchVector3d("GravityForce"), core::vector3df(0, -0.03f, 0));
    EXPECT_EQ(after->fetchInt("GravityAffectingTime"), 1000);
    // The scaling was not switched on, so its keys stay out although the other two flags are set.
    EXPECT_EQ(after->indexOf("ScaleToX"), -1);
}

TEST_F(KestoParticles, TheCloneTakesTheParametersButNoParticles)
{
    ParticleBlock block;
    // Fade and scaling without gravity, so the clone has to carry over a mix of set and clear
    // flags.
    block.flags = 5;
    block.maxParticles = 77;
    CKestoParticleSystemSceneNode* node = fromBlock(block);
    // The material type is not part of the block, so it needs its own value and its own check on
    // the copy.
    node->material(0)->Type = video::EMT_TRANS_ADD;
    node->update(1000);
    node->update(2000);
    ASSERT_FALSE(node->particles().empty());
    auto* copy = dynamic_cast<CKestoParticleSystemSceneNode*>(node->clone(nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->particles().empty());
    EXPECT_EQ(copy->material(0)->Type, video::EMT_TRANS_ADD);
    // Comparing the written blocks covers the emission parameters in one step, the cap of 77 and
    // the optional parts among them.
    EXPECT_TRUE(sameBytes(blockBytes(copy), blockBytes(node)));
    EXPECT_EQ(copy->id(), 4);
}

TEST_F(KestoParticles, TheRecordRoundTripsThroughTheSceneWriterAndReader)
{
    ParticleBlock block;
    // Fade and gravity without scaling, so the reader must find the end of the block by the flags.
    block.flags = 3;
    block.maxParticles = 123;
    CKestoParticleSystemSceneNode* node = fromBlock(block);
    node->setPosition(core::vector3df(1, 2, 3));
    auto* back = world.roundTrip<CKestoParticleSystemSceneNode>(node);
    ASSERT_NE(back, nullptr);
    // The position is not in the particle block; it has to come back through the record around it.
    EXPECT_EQ(back->position(), core::vector3df(1, 2, 3));
    EXPECT_TRUE(sameBytes(blockBytes(back), blockBytes(node)));
}

} // namespace
