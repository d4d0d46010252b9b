// One particle-system frame at the cap: 16,250 particles under four
// affectors (attraction, fade-out, gravity, scale), a tenth of them dying and
// as many born each 16 ms step, then the camera-facing quads built and drawn
// through the null driver. Debian has no particle library to compare with, so
// the peer is a plain structure-of-arrays loop doing the same arithmetic.
#include "foundation/io/IFileSystem.h"
#include "scene/CCameraSceneNode.h"
#include "scene/CSceneManager.h"
#include "scene/nodes/CParticleSystemSceneNode.h"
#include "video/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace ulx;
using namespace ulx::scene;

namespace {

constexpr u32 Alive = CParticleSystemSceneNode::maxParticles;
constexpr u32 BornPerStep = Alive / 10;
constexpr u32 StepMs = 16;
// Each step the births fill the node to the cap and the oldest tenth dies.
constexpr u32 LifeMs = 10 * StepMs - 1;

// Derives everything from the index and the time, with no random numbers, so both benchmarks
// create identical particles. They start on a ring of radius 5 at heights 0 to 16.
SParticle born(const u32 i, const u32 now)
{
    SParticle p;
    const f32 a = static_cast<f32>(i) * 0.37f;
    p.position.set(std::cos(a) * 5.0f, static_cast<f32>(i % 17), std::sin(a) * 5.0f);
    p.velocity.set(0.001f * std::sin(a), 0.01f, 0.001f * std::cos(a));
    // The start values are kept apart from the current ones because the fade, gravity and scale
    // steps compute from them each time instead of building on the previous step's result.
    p.startVelocity = p.velocity;
    p.startTime = now;
    p.endTime = now + LifeMs;
    p.color = p.startColor = video::SColor(0xffffffff);
    p.size = p.startSize = core::size2df(1, 1);
    return p;
}

// Offers a tenth of the cap every step.
class SteadyEmitter : public IParticleEmitter
{
public:
    s32 emit(const u32 now, u32, SParticle*& out) override
    {
        // Clearing keeps the capacity, so only the early calls allocate. The caller receives a
        // pointer into this vector, which holds until the next emit().
        Batch.clear();
        for (u32 i = 0; i < BornPerStep; ++i)
            Batch.push_back(born(i + now, now));
        out = Batch.data();
        return static_cast<s32>(Batch.size());
    }
    // The rest of the interface is filled in with stubs: emission has a fixed size and ignores
    // rates, colours and directions.
    void setDirection(const core::vector3df&) override {}
    void setMinParticlesPerSecond(u32) override {}
    void setMaxParticlesPerSecond(u32) override {}
    void setMinStartColor(video::SColor) override {}
    void setMaxStartColor(video::SColor) override {}
    void setMaxStartSize(const core::size2df&) override {}
    void setMinStartSize(const core::size2df&) override {}
    const core::vector3df& getDirection() const override { return Direction; }
    u32 getMinParticlesPerSecond() const override { return 0; }
    u32 getMaxParticlesPerSecond() const override { return 0; }
    video::SColor getMinStartColor() const override { return {}; }
    video::SColor getMaxStartColor() const override { return {}; }
    const core::size2df& getMaxStartSize() const override { return Size; }
    const core::size2df& getMinStartSize() const override { return Size; }

private:
    std::vector<SParticle> Batch;
    core::vector3df Direction;
    core::size2df Size;
};

// These settings are shared by the node's affectors and by stepPlain, so a change here alters both
// sides alike.
const core::vector3df attractor(0, 20, 0);
const core::vector3df gravity(0, -0.03f, 0);
constexpr f32 attractSpeed = 2.0f;
constexpr f32 fadeMs = 100.0f;
constexpr f32 gravityMs = 1000.0f;
const core::size2df growth(1, 1);

void BM_ParticleNodeFrame(benchmark::State& state)
{
    io::IFileSystem* files = io::createFileSystem();
    auto* driver = new video::CNullDriver(files, core::size2du(800, 600));
    auto* manager = new CSceneManager(driver, files, nullptr);
    auto* camera = new CCameraSceneNode(manager->rootNode(), manager, -1, {0, 10, -40}, {0, 5, 0});
    manager->setActiveCamera(camera);
    // Called by hand because the benchmark draws the node directly and runs no scene traversal
    // that would do it.
    camera->registerForDrawing();
    camera->releaseReference();

    auto* node = new CParticleSystemSceneNode(false, manager->rootNode(), manager, -1);
    // The node stays in use after this release because its parent, the root node, holds it.
    node->releaseReference();
    auto* emitter = new SteadyEmitter();
    node->setEmitter(emitter);
    emitter->releaseReference();
    // The order is that of the loops in stepPlain: attraction, fade-out, gravity, scale.
    IParticleAffector* affectors[] = {
        node->createAttractionAffector(attractor, attractSpeed, true, true, true, true),
        node->createFadeOutAffector(video::SColor(0), static_cast<u32>(fadeMs)),
        node->createGravityAffector(gravity, static_cast<u32>(gravityMs)),
        node->createScaleAffector(growth)};
    for (IParticleAffector* a : affectors) {
        node->addAffector(a);
        a->releaseReference();
    }
    // Twelve untimed steps get past the start-up phase: ten fill the node, and the first particles
    // die at the eleventh, at 1160.
    u32 now = 1000;
    for (u32 i = 0; i < 12; ++i, now += StepMs)
        node->stepParticles(now);

    for (auto _ : state) {
        node->stepParticles(now);
        node->draw();
        now += StepMs;
    }
    // Both benchmarks report this counter, so a difference in population would show up next to the
    // times.
    state.counters["survivors"] = static_cast<double>(node->particles().size());
    // The manager goes before the driver and file system it was created with.
    manager->releaseReference();
    driver->releaseReference();
    files->releaseReference();
}

// The same frame over separate arrays per field.
struct Particles
{
    // All seventeen arrays keep the same length, and one index names the same particle in each of
    // them. A new field therefore has to be added to push(), keep() and resize() together.
    std::vector<f32> px, py, pz, vx, vy, vz, svx, svy, svz, w, h, sw, sh;
    std::vector<u32> start, end, colour, startColour;

    u32 size() const { return static_cast<u32>(px.size()); }
    void push(const SParticle& p)
    {
        px.push_back(p.position.X), py.push_back(p.position.Y), pz.push_back(p.position.Z);
        vx.push_back(p.velocity.X), vy.push_back(p.velocity.Y), vz.push_back(p.velocity.Z);
        svx.push_back(p.startVelocity.X), svy.push_back(p.startVelocity.Y), svz.push_back(p.startVelocity.Z);
        w.push_back(p.size.Width), h.push_back(p.size.Height);
        sw.push_back(p.startSize.Width), sh.push_back(p.startSize.Height);
        start.push_back(p.startTime), end.push_back(p.endTime);
        colour.push_back(p.color.color), startColour.push_back(p.startColor.color);
    }
    // Overwrites slot to with the particle in slot from. It serves to close gaps in place, so the
    // slot written must be one that is no longer needed.
    void keep(const u32 to, const u32 from)
    {
        px[to] = px[from], py[to] = py[from], pz[to] = pz[from], vx[to] = vx[from], vy[to] = vy[from];
        vz[to] = vz[from], svx[to] = svx[from], svy[to] = svy[from], svz[to] = svz[from], w[to] = w[from];
        h[to] = h[from], sw[to] = sw[from], sh[to] = sh[from], start[to] = start[from], end[to] = end[from];
        colour[to] = colour[from], startColour[to] = startColour[from];
    }
    void resize(const u32 n)
    {
        for (auto* v : {&px, &py, &pz, &vx, &vy, &vz, &svx, &svy, &svz, &w, &h, &sw, &sh})
            v->resize(n);
        for (auto* v : {&start, &end, &colour, &startColour})
            v->resize(n);
    }
};

// Runs one step in a fixed order: births, the four affectors, then removal and movement. Births
// come first, so new particles are already affected and moved in the step that creates them.
void stepPlain(Particles& s, const u32 now, const u32 elapsed, const f32 seconds)
{
    // Births stop at the cap, even when particles are about to die later in the same step.
    for (u32 i = 0; i < BornPerStep && s.size() < Alive; ++i)
        s.push(born(i + now, now));
    const u32 n = s.size();
    for (u32 i = 0; i < n; ++i) {
        // Moves the position directly and leaves the velocity alone. The direction has unit
        // length, so each step covers 2 x 0.016 = 0.032 units whatever the distance.
        core::vector3df d = (attractor - core::vector3df(s.px[i], s.py[i], s.pz[i])).normalize() *
                            (attractSpeed * seconds);
        s.px[i] += d.X, s.py[i] += d.Y, s.pz[i] += d.Z;
    }
    for (u32 i = 0; i < n; ++i) {
        // The subtraction is unsigned. For a particle already past its end it wraps to a huge
        // value, so the fade is skipped, and the last loop removes that particle anyway. With an
        // end of 1159 and now at 1096, 63 ms remain and f is 0.63.
        const f32 remaining = static_cast<f32>(s.end[i] - now);
        if (remaining < fadeMs) {
            f32 f = remaining / fadeMs;
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            s.colour[i] = video::SColor(s.startColour[i]).getInterpolated(video::SColor(0), f).color;
        }
    }
    for (u32 i = 0; i < n; ++i) {
        // The pull grows with age over 1000 ms, far longer than a particle lives. At age 144 f is
        // 0.144, and the vertical velocity is 0.01 x 0.856 - 0.03 x 0.144 = 0.00424.
        f32 f = static_cast<f32>(now - s.start[i]) / gravityMs;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        s.vx[i] = s.svx[i] * (1.0f - f) + gravity.X * f;
        s.vy[i] = s.svy[i] * (1.0f - f) + gravity.Y * f;
        s.vz[i] = s.svz[i] * (1.0f - f) + gravity.Z * f;
    }
    for (u32 i = 0; i < n; ++i) {
        // The fraction of life that has passed, with a divisor of 159 for every particle made by
        // born(). At age 144 it is about 0.906, so a particle of size 1 has grown to about 1.906.
        const f32 t = static_cast<f32>(now - s.start[i]) / static_cast<f32>(s.end[i] - s.start[i]);
        s.w[i] = s.sw[i] + growth.Width * t;
        s.h[i] = s.sh[i] + growth.Height * t;
    }
    // Starts as a point at the origin, so the box contains the origin wherever the particles are.
    core::aabbox3df box(0, 0, 0, 0, 0, 0);
    const f32 e = static_cast<f32>(elapsed);
    u32 kept = 0;
    for (u32 i = 0; i < n; ++i) {
        // Survivors are packed towards the front in their old order. The write position never
        // passes the read position, so no particle is overwritten before it has been looked at.
        if (now > s.end[i])
            continue;
        s.keep(kept, i);
        // Velocities are in units per millisecond, hence the elapsed time in milliseconds here and
        // in seconds for the attraction. Only survivors are moved and counted in the box.
        s.px[kept] += s.vx[kept] * e, s.py[kept] += s.vy[kept] * e, s.pz[kept] += s.vz[kept] * e;
        box.includePoint(s.px[kept], s.py[kept], s.pz[kept]);
        ++kept;
    }
    s.resize(kept);
    // Nothing else reads the box; this keeps the compiler from dropping its computation.
    benchmark::DoNotOptimize(box);
}

void quadsPlain(const Particles& s, std::vector<video::S3DVertex>& quads, const f32* m)
{
    // The vertex array only grows, so it stops allocating once the population has reached its
    // peak.
    if (quads.size() < 4 * s.size())
        quads.resize(4 * s.size());
    // The rows of the view matrix's rotation are the camera axes in world space. Spanning each
    // quad with right and up makes it face the camera, and the normal is the negated viewing axis.
    const core::vector3df normal(-m[2], -m[6], -m[10]), right(m[0], m[4], m[8]), up(m[1], m[5], m[9]);
    for (u32 i = 0; i < s.size(); ++i) {
        const core::vector3df p(s.px[i], s.py[i], s.pz[i]);
        // The vertical half is negative, so the corners run lower right, upper right, upper left,
        // lower left.
        const core::vector3df hh = right * (0.5f * s.w[i]), vv = up * (-0.5f * s.h[i]);
        video::S3DVertex* q = &quads[4 * i];
        q[0].position = p + hh + vv, q[1].position = p + hh - vv, q[2].position = p - hh - vv;
        q[3].position = p - hh + vv;
        for (u32 k = 0; k < 4; ++k)
            q[k].color = s.colour[i], q[k].normal = normal;
    }
    benchmark::DoNotOptimize(quads.data());
}

void BM_PlainArraysFrame(benchmark::State& state)
{
    Particles s;
    std::vector<video::S3DVertex> quads;
    core::matrix4 view;
    // The view has no rotation, unlike the node's camera, which looks slightly down. The loop does
    // the same arithmetic for any orientation.
    view.setTranslation({0, -10, 40});
    u32 now = 1000;
    // Same start time and same number of warm-up steps as for the node, so timing begins with the
    // same births and deaths behind it.
    for (u32 i = 0; i < 12; ++i, now += StepMs)
        stepPlain(s, now, StepMs, StepMs / 1000.0f);
    for (auto _ : state) {
        stepPlain(s, now, StepMs, StepMs / 1000.0f);
        quadsPlain(s, quads, view.M);
        now += StepMs;
    }
    state.counters["survivors"] = static_cast<double>(s.size());
}

} // namespace

BENCHMARK(BM_ParticleNodeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainArraysFrame)->Unit(benchmark::kMicrosecond);
