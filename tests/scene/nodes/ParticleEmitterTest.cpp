// The particle emitters: the shared rate rule and its caps, the number and
// order of random draws per particle, colour blending, the attribute forms
// with their clamps, mesh vertices in buffer order, and the shapes and mesh
// picks that have nothing to draw from.

#include "scene/nodes/CParticleAnimatedMeshSceneNodeEmitter.h"
#include "scene/nodes/CParticleBoxEmitter.h"
#include "scene/nodes/CParticleCylinderEmitter.h"
#include "scene/nodes/CParticleMeshEmitter.h"
#include "scene/nodes/CParticlePointEmitter.h"
#include "scene/nodes/CParticleRingEmitter.h"
#include "scene/nodes/CParticleSphereEmitter.h"

#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "scene/SMesh.h"

#include "AnimatedMeshTestSupport.h"
#include "ParticleTestSupport.h"
#include "support/Held.h"

#include <cmath>

namespace ulx::scene::test {
namespace {

using ulx::test::Held;

struct SCommon
{
    core::vector3df direction{0, 1, 0};
    u32 minRate = 10, maxRate = 10;
    video::SColor minColour{0xff000000}, maxColour{0xffffffff};
    u32 minLife = 1000, maxLife = 1000;
    s32 maxAngle = 0;
    core::size2df minSize{1, 1}, maxSize{1, 1};
};

CParticleBoxEmitter* boxEmitter(const core::aabbox3df& box, const SCommon& c = {})
{
    return new CParticleBoxEmitter(box, c.direction, c.minRate, c.maxRate, c.minColour, c.maxColour, c.minLife,
                                   c.maxLife, c.maxAngle, c.minSize, c.maxSize);
}

CParticlePointEmitter* pointEmitter(const SCommon& c = {})
{
    return new CParticlePointEmitter(c.direction, c.minRate, c.maxRate, c.minColour, c.maxColour, c.minLife,
                                     c.maxLife, c.maxAngle, c.minSize, c.maxSize);
}

CParticleMeshEmitter* meshEmitter(IMesh* mesh, s32 bufferNumber, bool everyVertex, const SCommon& c = {})
{
    return new CParticleMeshEmitter(mesh, false, c.direction, 100.0f, bufferNumber, everyVertex, c.minRate,
                                    c.maxRate, c.minColour, c.maxColour, c.minLife, c.maxLife, c.maxAngle,
                                    c.minSize, c.maxSize);
}

s32 emitCount(IParticleEmitter* emitter, u32 now, u32 elapsed)
{
    SParticle* out = nullptr;
    return emitter->emit(now, elapsed, out);
}

// A mesh of standard-vertex buffers with these vertex counts; vertex i of
// buffer b sits at (b, i, 0).
SMesh* meshOfBuffers(std::initializer_list<u32> vertexCounts)
{
    auto* mesh = new SMesh();
    u32 b = 0;
    for (const u32 count : vertexCounts) {
        auto* buffer = new CMeshBuffer<video::S3DVertex>();
        for (u32 i = 0; i < count; ++i)
            buffer->Vertices.append(video::S3DVertex(static_cast<f32>(b), static_cast<f32>(i), 0, 0, 1, 0,
                                                     video::SColor(0xffffffff), 0, 0));
        mesh->addMeshBuffer(buffer);
        buffer->releaseReference();
        ++b;
    }
    return mesh;
}

TEST(ParticleEmitter, RateAccumulatorAndCaps)
{
    // Rate 10 is an interval of 100 ms: 250 ms round half up to 3 and the
    // gathered time goes; 50 ms is not enough, and stays.
    Held<CParticleBoxEmitter> box(boxEmitter({0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(3, emitCount(box.get(), 1000, 250));
    EXPECT_EQ(0, emitCount(box.get(), 1050, 50));
    EXPECT_EQ(1, emitCount(box.get(), 1101, 51));

    // A long pause: twice the maximal rate for the list kinds, one for the
    // point.
    SCommon five;
    five.minRate = five.maxRate = 5;
    Held<CParticleBoxEmitter> slow(boxEmitter({0, 0, 0, 1, 1, 1}, five));
    EXPECT_EQ(10, emitCount(slow.get(), 10000, 10000));
    Held<CParticlePointEmitter> point(pointEmitter(five));
    EXPECT_EQ(1, emitCount(point.get(), 10000, 10000));

    // No rate at all is an endless interval.
    SCommon none;
    none.minRate = none.maxRate = 0;
    Held<CParticleBoxEmitter> silent(boxEmitter({0, 0, 0, 1, 1, 1}, none));
    EXPECT_EQ(0, emitCount(silent.get(), 10000, 10000));
}

TEST(ParticleEmitter, DrawsPerParticleFollowThePartsOrder)
{
    const struct
    {
        const char* what;
        u32 minRate, maxRate, minLife, maxLife;
        s32 maxAngle;
        core::size2df maxSize;
        u32 drawsForThree;
    } cases[] = {
        // Three for the position and one for the colour.
        {"equal bounds", 10, 10, 1000, 1000, 0, {1, 1}, 3 * 4},
        {"differing life", 10, 10, 1000, 2000, 0, {1, 1}, 3 * 5},
        {"differing size", 10, 10, 1000, 1000, 0, {2, 2}, 3 * 5},
        {"an angle", 10, 10, 1000, 1000, 30, {1, 1}, 3 * 7},
        // The rate draw comes once per call; 11..19 per second still makes
        // three in 250 ms.
        {"differing rates", 11, 12, 1000, 1000, 0, {1, 1}, 1 + 3 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SCommon common;
        common.minRate = c.minRate;
        common.maxRate = c.maxRate;
        common.minLife = c.minLife;
        common.maxLife = c.maxLife;
        common.maxAngle = c.maxAngle;
        common.maxSize = c.maxSize;
        Held<CParticleBoxEmitter> box(boxEmitter({0, 0, 0, 1, 1, 1}, common));
        s32 made = 0;
        EXPECT_EQ(c.drawsForThree, drawsMadeBy([&] { made = emitCount(box.get(), 1000, 250); }));
        EXPECT_EQ(3, made);
    }

    // The life draw comes between the position and the colour: the fourth
    // value of the sequence makes the end time, the fifth the colour.
    SCommon life;
    life.minLife = 1000;
    life.maxLife = 2000;
    life.minColour = video::SColor(0);
    life.maxColour = video::SColor(0xffffffff);
    Held<CParticleBoxEmitter> box(boxEmitter({0, 0, 0, 10, 10, 10}, life));
    SchrageSequence model = sequenceHere();
    SParticle* out = nullptr;
    ASSERT_EQ(1, box->emit(500, 120, out));
    const u32 x = model.next(), y = model.next(), z = model.next();
    EXPECT_EQ(std::fmod(static_cast<f32>(x), 10.0f), out->position.X);
    EXPECT_EQ(std::fmod(static_cast<f32>(y), 10.0f), out->position.Y);
    EXPECT_EQ(std::fmod(static_cast<f32>(z), 10.0f), out->position.Z);
    EXPECT_EQ(500u + 1000u + model.next() % 1000u, out->endTime);
    const f32 f = static_cast<f32>(model.next() % 100) / 100.0f;
    EXPECT_EQ(static_cast<u32>(255.0f * (1.0f - f)), out->color.red());
    EXPECT_EQ(out->color, out->startColor);
    EXPECT_EQ(500u, out->startTime);
}

TEST(ParticleEmitter, ColourBlendsFromTheMinimumByTheDraw)
{
    // The point emitter with equal bounds draws the colour only: step the
    // engine's sequence until its next value leaves 25 per hundred.
    SCommon c;
    c.minColour = video::SColor(0, 0, 0, 0);
    c.maxColour = video::SColor(255, 255, 255, 255);
    Held<CParticlePointEmitter> point(pointEmitter(c));
    SchrageSequence ahead = sequenceHere();
    while (ahead.next() % 100 != 25)
        os::nextRandom();
    SParticle* out = nullptr;
    ASSERT_EQ(1, point->emit(1000, 120, out));
    // trunc(0 x 0.25 + 255 x 0.75) in every channel.
    EXPECT_EQ(video::SColor(191, 191, 191, 191), out->color);
    EXPECT_EQ(core::vector3df(0, 0, 0), out->position);
    EXPECT_EQ(core::vector3df(0, 1, 0), out->velocity);
}

TEST(ParticleEmitter, AttributeFormClampsWhatAFileGetsWrong)
{
    io::IFileSystem* files = io::createFileSystem();
    const struct
    {
        const char* what;
        s32 minRate, maxRate;
        u32 wantMin, wantMax;
        s32 minLife, maxLife;
        u32 wantMinLife, wantMaxLife;
    } cases[] = {
        {"rate over 200, minimum 0", 0, 500, 1, 200, 100, 200, 100, 200},
        {"minimum above maximum", 50, 20, 20, 20, 100, 200, 100, 200},
        {"life out of order", 5, 10, 5, 10, 3000, 1000, 3000, 3000},
        {"negative rates count as huge", -5, -7, 200, 200, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        io::IAttributes* in = files->createEmptyAttributes(nullptr);
        in->appendVector3d("Direction", core::vector3df(1, 2, 3));
        in->appendInt("MinParticlesPerSecond", c.minRate);
        in->appendInt("MaxParticlesPerSecond", c.maxRate);
        in->appendColor("MinStartColor", video::SColor(0x11223344));
        in->appendColor("MaxStartColor", video::SColor(0x55667788));
        in->appendInt("MinLifeTime", c.minLife);
        in->appendInt("MaxLifeTime", c.maxLife);
        in->appendInt("MaxAngleDegrees", 45);
        Held<CParticlePointEmitter> point(pointEmitter());
        EXPECT_EQ(7, point->readAttributesFrom(3, in, nullptr));
        EXPECT_EQ(c.wantMin, point->getMinParticlesPerSecond());
        EXPECT_EQ(c.wantMax, point->getMaxParticlesPerSecond());
        EXPECT_EQ(core::vector3df(1, 2, 3), point->getDirection());
        EXPECT_EQ(video::SColor(0x11223344), point->getMinStartColor());
        EXPECT_EQ(video::SColor(0x55667788), point->getMaxStartColor());
        // Start sizes are not part of the form.
        EXPECT_EQ(core::size2df(1, 1), point->getMaxStartSize());
        in->releaseReference();
    }

    // Written and read back: the box keeps its extent about the origin; a
    // zero direction and a flat or inside-out extent are replaced.
    io::IAttributes* bag = files->createEmptyAttributes(nullptr);
    SCommon c;
    c.direction = core::vector3df(0, 0, 0);
    Held<CParticleBoxEmitter> box(boxEmitter({10, 0, 10, 20, 4, 30}, c));
    box->writeAttributes(bag);
    ASSERT_EQ(9u, bag->count());
    EXPECT_STREQ("Box", bag->nameAt(0));
    EXPECT_EQ(core::vector3df(5, 2, 10), bag->fetchVector3d("Box"));
    Held<CParticleBoxEmitter> back(boxEmitter({0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(8, back->readAttributesFrom(0, bag, nullptr));
    EXPECT_EQ(core::vector3df(-5, -2, -10), back->getBox().Minimum);
    EXPECT_EQ(core::vector3df(5, 2, 10), back->getBox().Maximum);
    EXPECT_EQ(core::vector3df(0, 0.01f, 0), back->getDirection());

    bag->clear();
    bag->appendVector3d("Box", core::vector3df(0, -3, 2));
    EXPECT_EQ(-1, back->readAttributesFrom(0, bag, nullptr));
    EXPECT_EQ(core::vector3df(-1, -1, -2), back->getBox().Minimum);
    EXPECT_EQ(core::vector3df(1, 1, 2), back->getBox().Maximum);
    bag->releaseReference();

    // The other kinds have no form.
    Held<CParticleSphereEmitter> sphere(new CParticleSphereEmitter({0, 0, 0}, 1, c.direction, 1, 1, c.minColour,
                                                                   c.maxColour, 1, 1, 0, c.minSize, c.maxSize));
    io::IAttributes* empty = files->createEmptyAttributes(nullptr);
    sphere->writeAttributes(empty);
    EXPECT_EQ(0u, empty->count());
    EXPECT_EQ(0, sphere->readAttributesFrom(4, empty, nullptr));
    empty->releaseReference();
    files->releaseReference();
}

TEST(ParticleEmitter, EveryMeshVertexInBufferOrder)
{
    Held<SMesh> mesh(meshOfBuffers({3, 0, 5}));
    Held<CParticleMeshEmitter> emitter(meshEmitter(mesh.get(), -1, true));
    SParticle* out = nullptr;
    // Amount 2: every vertex twice, the empty buffer skipped.
    ASSERT_EQ(16, emitter->emit(1000, 200, out));
    for (u32 repetition = 0; repetition < 2; ++repetition) {
        for (u32 i = 0; i < 8; ++i) {
            SCOPED_TRACE(repetition * 8 + i);
            const core::vector3df want = i < 3 ? core::vector3df(0, static_cast<f32>(i), 0)
                                               : core::vector3df(2, static_cast<f32>(i - 3), 0);
            EXPECT_EQ(want, out[repetition * 8 + i].position);
        }
    }

    // One vertex of a random buffer: two draws (buffer, vertex) before the
    // colour; along the normal divided by the modifier when asked.
    Held<SMesh> two(meshOfBuffers({3, 5}));
    Held<CParticleMeshEmitter> pick(meshEmitter(two.get(), -1, false));
    pick->setUseNormalDirection(true);
    pick->setNormalDirectionModifier(4.0f);
    SchrageSequence model = sequenceHere();
    ASSERT_EQ(1, pick->emit(1000, 120, out));
    const u32 b = model.next() % 2;
    const u32 v = model.next() % (b == 0 ? 3 : 5);
    EXPECT_EQ(core::vector3df(static_cast<f32>(b), static_cast<f32>(v), 0), out->position);
    EXPECT_EQ(core::vector3df(0, 0.25f, 0), out->velocity);
}

// Shapes with nothing to take a remainder of: the axis or distance gives 0,
// positions stay finite, and each particle still makes its draws.
TEST(ParticleEmitter, FlatShapesGiveFinitePositionsAndKeepTheSequence)
{
    SCommon c;
    const struct
    {
        const char* what;
        std::function<IParticleEmitter*()> make;
        u32 drawsPerParticle;
        core::vector3df first;  // NaN components are not compared
    } cases[] = {
        {"box flat in Y", [&] { return boxEmitter({1, 2, 3, 4, 2, 6}, c); }, 4, {NAN, 2, NAN}},
        {"box flat everywhere", [&] { return boxEmitter({1, 2, 3, 1, 2, 3}, c); }, 4, {1, 2, 3}},
        {"cylinder of radius 0",
         [&] {
             return new CParticleCylinderEmitter({1, 2, 3}, 0, {0, 1, 0}, 2, false, c.direction, 10, 10, c.minColour,
                                                 c.maxColour, 1000, 1000, 0, c.minSize, c.maxSize);
         },
         4, {1, NAN, 3}},
        {"cylinder of length 0",
         [&] {
             return new CParticleCylinderEmitter({1, 2, 3}, 1, {0, 1, 0}, 0, false, c.direction, 10, 10, c.minColour,
                                                 c.maxColour, 1000, 1000, 0, c.minSize, c.maxSize);
         },
         4, {NAN, 2, NAN}},
        {"ring of thickness 0",
         [&] {
             return new CParticleRingEmitter({0, 5, 0}, 0, 0, c.direction, 10, 10, c.minColour, c.maxColour, 1000,
                                             1000, 0, c.minSize, c.maxSize);
         },
         4, {0, 5, 0}},
        {"sphere of radius 0",
         [&] {
             return new CParticleSphereEmitter({1, 2, 3}, 0, c.direction, 10, 10, c.minColour, c.maxColour, 1000,
                                               1000, 0, c.minSize, c.maxSize);
         },
         5, {1, 2, 3}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Held<IParticleEmitter> emitter(k.make());
        SParticle* out = nullptr;
        s32 made = 0;
        EXPECT_EQ(3 * k.drawsPerParticle, drawsMadeBy([&] { made = emitter->emit(1000, 250, out); }));
        ASSERT_EQ(3, made);
        for (s32 i = 0; i < made; ++i) {
            EXPECT_TRUE(std::isfinite(out[i].position.X));
            EXPECT_TRUE(std::isfinite(out[i].position.Y));
            EXPECT_TRUE(std::isfinite(out[i].position.Z));
        }
        for (u32 axis = 0; axis < 3; ++axis)
            if (!std::isnan(k.first[axis])) {
                EXPECT_NEAR(k.first[axis], out[0].position[axis], 1e-5f) << "axis " << axis;
            }
    }
}

TEST(ParticleEmitter, MeshPicksWithoutABufferEmitNothing)
{
    Held<SMesh> bare(meshOfBuffers({}));
    Held<SMesh> two(meshOfBuffers({3, 5}));
    const struct
    {
        const char* what;
        IMesh* mesh;
        s32 bufferNumber;
        bool everyVertex;
    } cases[] = {
        {"no mesh", nullptr, -1, false},
        {"no mesh, every vertex", nullptr, -1, true},
        {"random pick among no buffers", bare.get(), -1, false},
        {"buffer number at the count", two.get(), 2, false},
        {"buffer number past the count", two.get(), 7, false},
        {"every vertex of no buffers", bare.get(), -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Held<CParticleMeshEmitter> emitter(meshEmitter(c.mesh, c.bufferNumber, c.everyVertex));
        s32 made = -1;
        const u32 draws = drawsMadeBy([&] { made = emitCount(emitter.get(), 1000, 250); });
        EXPECT_EQ(0, made);
        EXPECT_EQ(0u, draws);
    }
    // A fixed buffer in range draws only the vertex.
    Held<CParticleMeshEmitter> fixed(meshEmitter(two.get(), 1, false));
    SParticle* out = nullptr;
    SchrageSequence model = sequenceHere();
    ASSERT_EQ(1, fixed->emit(1000, 120, out));
    EXPECT_EQ(core::vector3df(1, static_cast<f32>(model.next() % 5), 0), out->position);

    // The node emitter without a node, and with a node of one frame.
    SCommon k;
    Held<CParticleAnimatedMeshSceneNodeEmitter> orphan(new CParticleAnimatedMeshSceneNodeEmitter(
        nullptr, false, k.direction, 100, -1, true, 10, 10, k.minColour, k.maxColour, 1000, 1000, 0, k.minSize,
        k.maxSize));
    EXPECT_EQ(0u, drawsMadeBy([&] { EXPECT_EQ(0, emitCount(orphan.get(), 1000, 250)); }));
    EXPECT_EQ(nullptr, orphan->getAnimatedMeshSceneNode());

    Held<SAnimatedMesh> frames(framesMesh(1));
    Held<CAnimatedMeshSceneNode> node(new CAnimatedMeshSceneNode(frames.get(), nullptr, nullptr, -1));
    orphan->setAnimatedMeshSceneNode(node.get());
    // One triangle buffer, every vertex: three particles per repetition.
    EXPECT_EQ(6, emitCount(orphan.get(), 1200, 200));
}

} // namespace
} // namespace ulx::scene::test
