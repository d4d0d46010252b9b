// Golden runs of the seven emitter kinds: ten steps of 16 ms each from the
// fixed seed, every particle record compared with what a test-side model of
// the draw order computes from its own copy of the sequence. Each run goes
// in a fresh process, where the engine's sequence has not moved yet.

#include "scene/nodes/CParticleAnimatedMeshSceneNodeEmitter.h"
#include "scene/nodes/CParticleBoxEmitter.h"
#include "scene/nodes/CParticleCylinderEmitter.h"
#include "scene/nodes/CParticleMeshEmitter.h"
#include "scene/nodes/CParticlePointEmitter.h"
#include "scene/nodes/CParticleRingEmitter.h"
#include "scene/nodes/CParticleSphereEmitter.h"

#include "scene/CMeshBuffer.h"
#include "scene/SAnimatedMesh.h"
#include "scene/SMesh.h"
#include "scene/nodes/CAnimatedMeshSceneNode.h"

#include "ParticleTestSupport.h"
#include "support/Held.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace ulx::scene::test {
namespace {

using ulx::test::Held;

// Every kind of draw is on: a drawn rate, angles, life, colour and size.
const core::vector3df direction(0.1f, 1.0f, -0.2f);
// Each pair needs a real gap, because the model takes a draw modulo the difference and an empty
// range would divide by zero. The upper end is never reached: rates run from 100 to 249 and lives
// from 500 to 899 ms.
constexpr u32 minRate = 100, maxRate = 250;
const video::SColor minColour(0xff102030), maxColour(0x80f0e0d0);
constexpr u32 minLife = 500, maxLife = 900;
constexpr s32 maxAngle = 25;
const core::size2df minSize(1, 2), maxSize(3, 5);

// ---- the model, from the Part's steps --------------------------------------

void turnInPlane(f32& a, f32& b, const f32 ca, const f32 cb, const f64 degrees)
{
    // Turns the point (a, b) about (ca, cb); 90 degrees about the origin takes (1, 0) to (0, 1).
    // The comparison with the engine is exact, so the places where values change between f32 and
    // f64 are part of the model: the difference is taken in f32, the turn in f64.
    const f64 r = degrees * 0.017453292519943295;
    const f64 c = std::cos(r), s = std::sin(r);
    // Both offsets are taken before either coordinate is written, since a and b are changed in
    // place.
    const f64 x = static_cast<f64>(a - ca), y = static_cast<f64>(b - cb);
    a = static_cast<f32>(ca + (c * x - s * y));
    b = static_cast<f32>(cb + (s * x + c * y));
}

f32 remainderOf(const u32 r, const f32 d)
{
    // The draw becomes an f32 first, so values above 2^24 are rounded before the remainder is
    // taken. An integer remainder would give other positions. The result is at least 0 and below
    // d: 9 with d = 4 gives 1.
    return std::fmod(static_cast<f32>(r), d);
}

u32 mix(const u32 a, const u32 b, const f32 f)
{
    // The weight f belongs to the first value: f = 1 gives a, f = 0 gives b. For alpha 255 and 128
    // with f = 0.25 this is 63.75 + 96 = 159.75, cut to 159.
    return static_cast<u32>(static_cast<f32>(a) * f + static_cast<f32>(b) * (1.0f - f));
}

// Recomputes what an emitter should produce. emit decides how many repetitions there are; where
// places one particle and finish fills in the rest, or everyVertex does both for a whole mesh. All
// draws come from g, so the order of calls to next() is the thing being modelled: one draw moved,
// added or dropped changes every later value.
struct Model
{
    // Starts at the fixed seed, separate from the engine's own sequence. A model is therefore good
    // for one run only, beginning at its first step.
    SchrageSequence g;
    // Milliseconds gathered since the last emission.
    u32 time = 0;
    // The point emitter gives one particle per emission, however much time has passed.
    bool point = false;
    // Draws the position (and, for the mesh kinds, sets the velocity);
    // false when the repetition builds nothing.
    std::function<bool(SchrageSequence&, SParticle&, core::vector3df& velocity, core::vector3df& centre)> where;
    // The mesh kinds build one particle per vertex when set.
    std::function<void(SchrageSequence&, std::vector<SParticle>&, u32 now)> everyVertex;

    // Makes six draws in a fixed order: three angles, then life, colour and size. The position
    // must already have been drawn by the caller.
    void finish(SParticle& p, const u32 now, core::vector3df v, const core::vector3df& c)
    {
        p.startTime = now;
        // Signed 64-bit arithmetic lets the result go below zero. The span is 50, so angles run
        // from -25 to 24: a remainder of 10 becomes -15 degrees.
        const s64 span = 2 * maxAngle;
        const f64 a1 = static_cast<f64>(static_cast<s64>(g.next()) % span - maxAngle);
        const f64 a2 = static_cast<f64>(static_cast<s64>(g.next()) % span - maxAngle);
        const f64 a3 = static_cast<f64>(static_cast<s64>(g.next()) % span - maxAngle);
        // The turns build on each other, each taking the components the one before has left. In
        // another order the same three angles would give another velocity.
        turnInPlane(v.X, v.Y, c.X, c.Y, a1);
        turnInPlane(v.Y, v.Z, c.Y, c.Z, a2);
        turnInPlane(v.X, v.Z, c.X, c.Z, a3);
        p.velocity = v;
        p.endTime = now + minLife + g.next() % (maxLife - minLife);
        // One draw serves all four channels, so the colour lies on the line between the two ends.
        // The factor goes from 0 to 0.99: the maximum colour can occur exactly, the minimum is
        // only approached.
        const f32 f = static_cast<f32>(g.next() % 100) / 100.0f;
        p.color = video::SColor(mix(minColour.alpha(), maxColour.alpha(), f), mix(minColour.red(), maxColour.red(), f),
                                mix(minColour.green(), maxColour.green(), f), mix(minColour.blue(), maxColour.blue(), f));
        p.startColor = p.color;
        p.startVelocity = v;
        // A draw of its own, separate from the colour's, but shared by width and height so that
        // both move together.
        const f32 s = static_cast<f32>(g.next() % 100) / 100.0f;
        p.startSize = core::size2df(minSize.Width * s + maxSize.Width * (1.0f - s),
                                    minSize.Height * s + maxSize.Height * (1.0f - s));
        p.size = p.startSize;
    }

    std::vector<SParticle> emit(const u32 now, const u32 elapsed)
    {
        time += elapsed;
        // The rate is drawn at each call, before it is known whether anything will be emitted.
        // Drawing it only on emission would put the sequence out of step.
        const u32 perSecond = minRate + g.next() % (maxRate - minRate);
        const f32 interval = 1000.0f / static_cast<f32>(perSecond);
        // In these runs the interval lies between about 4 and 10 ms, so each step of 16 ms passes
        // this test.
        if (!(static_cast<f32>(time) > interval))
            return {};
        u32 amount = 1;
        if (!point) {
            // Rounded to the nearest whole number: at rate 100 it is 1.6 + 0.5, cut to 2, and at
            // 249 about 3.98 + 0.5, cut to 4. The limit of 500 below is not reached with 16 ms
            // steps.
            amount = static_cast<u32>(static_cast<f32>(time) / interval + 0.5f);
            if (amount > 2 * maxRate)
                amount = 2 * maxRate;
        }
        // Set to zero, not reduced by the time used, so a remainder is not carried into the next
        // step.
        time = 0;
        std::vector<SParticle> out;
        for (u32 i = 0; i < amount; ++i) {
            if (everyVertex) {
                everyVertex(g, out, now);
                continue;
            }
            SParticle p;
            // The defaults are the common direction and a turn about the origin. where may replace
            // either, as the mesh kind does with the velocity and the ring with the centre.
            core::vector3df velocity = direction;
            core::vector3df centre;
            if (where(g, p, velocity, centre)) {
                finish(p, now, velocity, centre);
                out.push_back(p);
            }
        }
        return out;
    }
};

// ---- the runs ----------------------------------------------------------------

std::string differences(const SParticle& want, const SParticle& got)
{
    // Returns an empty text for equal particles, otherwise what differs, wanted value first.
    // Floats are compared without a tolerance, because the model is meant to repeat the same
    // arithmetic.
    std::ostringstream o;
    const auto vec = [&](const char* n, const core::vector3df& a, const core::vector3df& b) {
        if (a.X != b.X || a.Y != b.Y || a.Z != b.Z)
            o << n << " (" << a.X << ", " << a.Y << ", " << a.Z << ") != (" << b.X << ", " << b.Y << ", " << b.Z
              << ") ";
    };
    vec("position", want.position, got.position);
    vec("velocity", want.velocity, got.velocity);
    vec("start velocity", want.startVelocity, got.startVelocity);
    if (want.startTime != got.startTime || want.endTime != got.endTime)
        o << "times " << want.startTime << "-" << want.endTime << " != " << got.startTime << "-" << got.endTime << " ";
    if (want.color != got.color || want.startColor != got.startColor)
        o << "colour " << std::hex << want.color.color << " != " << got.color.color << std::dec << " ";
    if (!(want.size == got.size) || !(want.startSize == got.startSize))
        o << "size " << want.size.Width << "x" << want.size.Height << " != " << got.size.Width << "x"
          << got.size.Height << " ";
    return o.str();
}

// Steps the emitter and the model side by side and returns the first difference as text, or an
// empty text when all agree.
std::string run(IParticleEmitter* emitter, Model& model)
{
    u32 total = 0;
    // Time starts above zero and runs from 1016 to 1160 ms; both sides get the same now and the
    // same 16 ms.
    for (u32 step = 1; step <= 10; ++step) {
        const u32 now = 1000 + 16 * step;
        const std::vector<SParticle> want = model.emit(now, 16);
        SParticle* got = nullptr;
        const s32 count = emitter->emit(now, 16, got);
        // The counts are compared first, so the loop below can index both arrays with the same i.
        if (count != static_cast<s32>(want.size()))
            return "step " + std::to_string(step) + ": " + std::to_string(count) + " particles, the model " +
                   std::to_string(want.size());
        for (s32 i = 0; i < count; ++i) {
            const std::string d = differences(want[i], got[i]);
            if (!d.empty())
                return "step " + std::to_string(step) + " particle " + std::to_string(i) + ": " + d;
        }
        total += static_cast<u32>(count);
    }
    // Past the run both sequences stand at the same place.
    if (static_cast<s64>(os::nextRandom()) != static_cast<s64>(model.g.next()))
        return "the run drew a different number of values";
    // Two empty runs would agree in everything, so a run without a single particle counts as a
    // failure.
    return total > 0 ? "" : "nothing was emitted";
}

std::string goldenPoint()
{
    Held<IParticleEmitter> e(new CParticlePointEmitter(direction, minRate, maxRate, minColour, maxColour, minLife,
                                                       maxLife, maxAngle, minSize, maxSize));
    Model m;
    m.point = true;
    // Draws nothing and leaves the position at its default; the first draw after the rate is
    // already an angle.
    m.where = [](SchrageSequence&, SParticle&, core::vector3df&, core::vector3df&) { return true; };
    return run(e.get(), m);
}

std::string goldenBox()
{
    const core::aabbox3df box(-1, 0, -2, 3, 4, 5);
    Held<IParticleEmitter> e(new CParticleBoxEmitter(box, direction, minRate, maxRate, minColour, maxColour, minLife,
                                                     maxLife, maxAngle, minSize, maxSize));
    Model m;
    // The divisors 4, 4 and 7 are the extents of the box: -1 to 3, 0 to 4 and -2 to 5. They must
    // be changed together with it. The draws go in the order X, Y, Z.
    m.where = [box](SchrageSequence& g, SParticle& p, core::vector3df&, core::vector3df&) {
        p.position.X = box.Minimum.X + remainderOf(g.next(), 4);
        p.position.Y = box.Minimum.Y + remainderOf(g.next(), 4);
        p.position.Z = box.Minimum.Z + remainderOf(g.next(), 7);
        return true;
    };
    return run(e.get(), m);
}

std::string goldenCylinder()
{
    // The normal has length 3 on purpose. It is used as it stands, so a drawn length below 1.5
    // moves the particle up by less than 4.5, not 1.5.
    const core::vector3df centre(1, 2, 3), normal(0, 3, 0);
    Held<IParticleEmitter> e(new CParticleCylinderEmitter(centre, 2.0f, normal, 1.5f, false, direction, minRate,
                                                          maxRate, minColour, maxColour, minLife, maxLife, maxAngle,
                                                          minSize, maxSize));
    Model m;
    m.where = [=](SchrageSequence& g, SParticle& p, core::vector3df&, core::vector3df&) {
        // Scaling by 1000 and back gives fractions of a unit from a whole-number draw; the result
        // is at least 0 and below 2. It is added to X and Z alike, then turned by whole degrees
        // about the centre.
        const f32 d = remainderOf(g.next(), 2.0f * 1000.0f) * 0.001f;
        p.position = core::vector3df(centre.X + d, centre.Y, centre.Z + d);
        turnInPlane(p.position.X, p.position.Z, centre.X, centre.Z, static_cast<f64>(g.next() % 360));
        // The third draw, after distance and angle.
        const f32 l = remainderOf(g.next(), 1.5f * 1000.0f) * 0.001f;
        p.position = p.position + normal * l;
        return true;
    };
    return run(e.get(), m);
}

std::string goldenRing()
{
    const core::vector3df centre(1, 0, 2);
    Held<IParticleEmitter> e(new CParticleRingEmitter(centre, 3.0f, 0.5f, direction, minRate, maxRate, minColour,
                                                      maxColour, minLife, maxLife, maxAngle, minSize, maxSize));
    Model m;
    m.where = [=](SchrageSequence& g, SParticle& p, core::vector3df&, core::vector3df& turnCentre) {
        // Half the thickness of 0.5 is 0.25, so the remainder is taken of 250 and scaled back. The
        // next draw only picks the sign, which puts the offset between 2.75 and 3.25.
        f32 d = remainderOf(g.next(), 0.5f * 0.5f * 1000.0f) * 0.001f;
        if (g.next() % 2 != 0)
            d = -d;
        d = 3.0f + d;
        p.position = core::vector3df(centre.X + d, centre.Y, centre.Z + d);
        // Tenths of a degree here, where the cylinder and sphere use whole ones.
        turnInPlane(p.position.X, p.position.Z, centre.X, centre.Z, static_cast<f64>(g.next() % 3600) * 0.1);
        // The angle spread of the ring turns about its centre.
        turnCentre = centre;
        return true;
    };
    return run(e.get(), m);
}

std::string goldenSphere()
{
    const core::vector3df centre(0, 1, 0);
    Held<IParticleEmitter> e(new CParticleSphereEmitter(centre, 2.0f, direction, minRate, maxRate, minColour,
                                                        maxColour, minLife, maxLife, maxAngle, minSize, maxSize));
    Model m;
    m.where = [=](SchrageSequence& g, SParticle& p, core::vector3df&, core::vector3df&) {
        // One distance below 2 goes to all three axes, then three separately drawn turns spread
        // the point about the centre. The planes follow in the order XY, YZ, XZ, each working on
        // the result of the one before.
        const f32 d = remainderOf(g.next(), 2.0f * 1000.0f) * 0.001f;
        p.position = core::vector3df(centre.X + d, centre.Y + d, centre.Z + d);
        turnInPlane(p.position.X, p.position.Y, centre.X, centre.Y, static_cast<f64>(g.next() % 360));
        turnInPlane(p.position.Y, p.position.Z, centre.Y, centre.Z, static_cast<f64>(g.next() % 360));
        turnInPlane(p.position.X, p.position.Z, centre.X, centre.Z, static_cast<f64>(g.next() % 360));
        return true;
    };
    return run(e.get(), m);
}

// Two buffers of 3 and 5 vertices with varied positions and normals.
SMesh* goldenMesh()
{
    auto* mesh = new SMesh();
    for (u32 b = 0; b < 2; ++b) {
        auto* buffer = new CMeshBuffer<video::S3DVertex>();
        // The buffers differ in size so that a vertex drawn modulo the wrong count would show.
        // Vertex 2 of the second buffer is (0, 5, 1) with normal (0.5, 1, 0); normals are left at
        // varied lengths, because the mesh kind turns them into velocities.
        for (u32 i = 0; i < 3 + 2 * b; ++i) {
            const f32 x = static_cast<f32>(i) * 0.5f - static_cast<f32>(b), y = static_cast<f32>(b + i * i);
            buffer->Vertices.append(video::S3DVertex(x, y, 1.0f - x, y * 0.1f, 1.0f, -x, video::SColor(0xffffffff),
                                                     0, 0));
        }
        mesh->addMeshBuffer(buffer);
        buffer->releaseReference();
    }
    return mesh;
}

std::string goldenMeshKind()
{
    Held<SMesh> mesh(goldenMesh());
    Held<IParticleEmitter> e(new CParticleMeshEmitter(mesh.get(), true, direction, 2.0f, -1, false, minRate,
                                                      maxRate, minColour, maxColour, minLife, maxLife, maxAngle,
                                                      minSize, maxSize));
    Model m;
    IMesh* raw = mesh.get();
    m.where = [raw](SchrageSequence& g, SParticle& p, core::vector3df& velocity, core::vector3df&) {
        // Two draws, first the buffer and then the vertex. The second depends on the first, as its
        // divisor is 3 or 5.
        const IMeshBuffer* buffer = raw->meshBuffer(g.next() % 2);
        const u32 v = g.next() % buffer->vertexCount();
        p.position = buffer->position(v);
        // The velocity is the normal divided by the 2.0 given to the emitter, in place of the
        // common direction.
        velocity = buffer->normal(v) / 2.0f;
        return true;
    };
    return run(e.get(), m);
}

std::string goldenAnimatedMesh()
{
    // Two frames; the emitter takes the node's current one, every vertex.
    auto* frames = new SAnimatedMesh();
    for (u32 f = 0; f < 2; ++f) {
        SMesh* mesh = goldenMesh();
        frames->addMesh(mesh);
        mesh->releaseReference();
    }
    // The holders are declared in the order of use: frames, node, emitter. They are destroyed in
    // reverse, so the emitter goes before the node it was given.
    Held<SAnimatedMesh> held(frames);
    Held<CAnimatedMeshSceneNode> node(new CAnimatedMeshSceneNode(frames, nullptr, nullptr, -1));
    Held<IParticleEmitter> e(new CParticleAnimatedMeshSceneNodeEmitter(node.get(), false, direction, 2.0f, -1, true,
                                                                       minRate, maxRate, minColour, maxColour,
                                                                       minLife, maxLife, maxAngle, minSize, maxSize));
    Model m;
    IMesh* frame = frames->meshForFrame(0, 255, -1, -1);
    // The model is captured by reference, since finish has to draw from the same sequence as emit.
    // That is sound as long as m is neither copied nor moved after this line.
    m.everyVertex = [frame, &m](SchrageSequence&, std::vector<SParticle>& out, const u32 now) {
        for (u32 b = 0; b < frame->meshBufferCount(); ++b) {
            const IMeshBuffer* buffer = frame->meshBuffer(b);
            for (u32 v = 0; v < buffer->vertexCount(); ++v) {
                // No draw is made for the position: each vertex is taken in turn, and the first
                // draw is an angle. One repetition therefore adds 3 + 5 = 8 particles and uses 48
                // draws.
                SParticle p;
                p.position = buffer->position(v);
                m.finish(p, now, direction, core::vector3df());
                out.push_back(p);
            }
        }
    };
    return run(e.get(), m);
}

// The runs report by returned text and not by EXPECT, because they take place in another process;
// an empty text means success.
TEST(ParticleEmitterGolden, Point) { expectFromFixedSeed(&goldenPoint); }
TEST(ParticleEmitterGolden, Box) { expectFromFixedSeed(&goldenBox); }
TEST(ParticleEmitterGolden, Cylinder) { expectFromFixedSeed(&goldenCylinder); }
TEST(ParticleEmitterGolden, Ring) { expectFromFixedSeed(&goldenRing); }
TEST(ParticleEmitterGolden, Sphere) { expectFromFixedSeed(&goldenSphere); }
TEST(ParticleEmitterGolden, Mesh) { expectFromFixedSeed(&goldenMeshKind); }
TEST(ParticleEmitterGolden, AnimatedMesh) { expectFromFixedSeed(&goldenAnimatedMesh); }

// The child really starts from the fixed seed: its first value is the
// sequence's first.
std::string firstValue()
{
    // Must be the first draw of its process. If this value changes, the golden runs can fail
    // without any change in the emitters, so look at this test first.
    const s32 first = os::nextRandom();
    return first == 632802407 ? "" : "first value " + std::to_string(first);
}
TEST(ParticleEmitterGolden, RunsStartFromTheFixedSeed) { expectFromFixedSeed(&firstValue); }

} // namespace
} // namespace ulx::scene::test
