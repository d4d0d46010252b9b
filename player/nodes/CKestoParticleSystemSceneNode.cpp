/*
 * Emits, ages and draws camera-facing particles. registerForDrawing runs update once per call,
 * which emits new particles, applies fade, gravity and scaling, then drops the dead and moves the
 * living. Particles live in world space, so they stay behind when the node moves, and the bounding
 * box is converted back to node space at the end. draw turns the list into quads in a vertex
 * buffer that is reused between frames. Values from a block are kept as they come and guarded
 * where they are used, while readAttributes clamps many of them on entry.
 */
#include "player/nodes/CKestoParticleSystemSceneNode.h"

#include "foundation/core/ulxMath.h"
#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <cstring>
#include <numbers>

using namespace ulx;
using scene::ISceneManager;
using scene::ISceneNode;
using scene::ISceneNodeChangeNotifier;
using scene::SParticle;

namespace {

// Direction, angle, area, two lifetimes, three counts, two colours, four
// sizes, flags.
constexpr s32 fixedBlockBytes = 12 + 4 + 12 + 8 + 12 + 8 + 16 + 4;
// Each bit announces an optional group after the fixed part of the block: 8 bytes for fade, 16 for
// gravity and 8 for scale, in that order.
constexpr s32 flagFade = 1;
constexpr s32 flagGravity = 2;
constexpr s32 flagScale = 4;

u32 nextUnsigned()
{
    return static_cast<u32>(ulx::os::nextRandom());
}

// random mod span for a span from block ints, which may be negative or
// wider than 32 bits; the result is in [0, |span|).
s64 randomBelow(const s64 span)
{
    // The remainder takes the sign of the dividend, which is not negative here, so a span of -5
    // gives 0 to 4 just as 5 does. The test for 0 prevents a division by zero.
    return span == 0 ? 0 : static_cast<s64>(nextUnsigned()) % span;
}

// (random mod 100) / 100.
f32 randomFraction()
{
    // The results run from 0.00 to 0.99, so 1 is not reached.
    return static_cast<f32>(nextUnsigned() % 100u) / 100.0f;
}

void turn(f32& a, f32& b, const f64 degrees)
{
    // Rotates the pair in its plane: 90 degrees takes (1, 0) to (0, 1). Both inputs are copied
    // first because a is overwritten before b is computed.
    const f64 r = degrees * std::numbers::pi / 180.0;
    const f64 c = std::cos(r);
    const f64 s = std::sin(r);
    const f64 x = a;
    const f64 y = b;
    a = static_cast<f32>(x * c - y * s);
    b = static_cast<f32>(y * c + x * s);
}

// t = part / whole with a whole of 0 counting as the end.
f32 fractionOf(const f32 part, const f32 whole)
{
    return whole == 0.0f ? 1.0f : part / whole;
}

} // namespace

CKestoParticleSystemSceneNode::CKestoParticleSystemSceneNode(ISceneNodeChangeNotifier* notifier, ISceneNode* parent,
                                                             ISceneManager* sceneManager, const s32 id,
                                                             const core::vector3df& position)
    : ISceneNode(parent, sceneManager, id, position, core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), notifier),
      Buffer(new scene::CMeshBuffer<video::S3DVertex>())
{
    setDebugName("CKestoParticleSystemSceneNode");
    Buffer->Material.Type = video::EMT_TRANS_ALPHACH;
    Buffer->Material.Lighting = false;
}

CKestoParticleSystemSceneNode::~CKestoParticleSystemSceneNode()
{
    Buffer->releaseReference();
}

u32 CKestoParticleSystemSceneNode::typeId() const
{
    return scene::EKNT_PARTICLE_SYSTEM;
}

const core::aabbox3df& CKestoParticleSystemSceneNode::localBoundingBox() const
{
    // Kept in node space by update, and as old as the last update.
    return Buffer->BoundingBox;
}

video::SMaterial* CKestoParticleSystemSceneNode::material(u32)
{
    return &Buffer->Material;
}

u32 CKestoParticleSystemSceneNode::particleCap() const
{
    // Clamped on use, so that writeBlock can store the original number again. The clamp comes
    // before the cast, where -1 would otherwise become a huge count.
    return static_cast<u32>(core::clampInt(MaxParticles, 0, particleLimit));
}

void CKestoParticleSystemSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    // Runs before the test for particles, so a system that has just emitted its first ones is
    // drawn in this frame and one that has just lost its last is not registered.
    update(os::virtualTimeMs());
    if (!Particles.empty() && SceneManager)
        SceneManager->registerNodeForPass(this, scene::ESNRP_AUTOMATIC);
    ISceneNode::registerForDrawing();
}

void CKestoParticleSystemSceneNode::update(const u32 now)
{
    // A LastTime of 0 means there is no earlier update to measure from. The first call just notes
    // the clock, instead of treating the whole running time as one step.
    if (LastTime == 0) {
        LastTime = now;
        return;
    }
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it gives 32.
    const u32 dt = now - LastTime;
    LastTime = now;
    if (!Visible)
        return;
    // New particles are affected and moved in the same update that makes them. Removal comes last,
    // so affect also sees particles whose time has just run out.
    emit(now, dt);
    affect(now);

    // Starts from the node's position, so a system without particles still has a box around the
    // node.
    Buffer->BoundingBox.reset(AbsoluteTransformation.translation());
    const f32 step = static_cast<f32>(dt);
    u32 kept = 0;
    SParticle* p = Particles.pointer();
    const u32 n = Particles.size();
    // One stable pass: the dead go, the living move up and on.
    for (u32 i = 0; i < n; ++i) {
        // A particle whose end time equals now lives through this update.
        if (p[i].endTime < now)
            continue;
        // kept is at most i, so a copy cannot overwrite a particle that is still to be visited. If
        // the second of four is dead, the third and fourth move up one place and the erase below
        // removes the last slot.
        if (kept != i)
            p[kept] = p[i];
        // Velocities are in units per millisecond, because step is the elapsed time in
        // milliseconds.
        p[kept].position += p[kept].velocity * step;
        Buffer->BoundingBox.includePoint(p[kept].position);
        ++kept;
    }
    Particles.erase(kept, n - kept);

    // Positions are quad centres, so the box gets half of MaxStartSize.Width added on every side.
    const f32 grow = MaxStartSize.Width * 0.5f;
    Buffer->BoundingBox.Minimum -= core::vector3df(grow, grow, grow);
    Buffer->BoundingBox.Maximum += core::vector3df(grow, grow, grow);
    // The box was gathered from world positions, while localBoundingBox has to answer in node
    // space.
    const core::matrix4 toLocal(AbsoluteTransformation, core::EMC_INVERSE);
    toLocal.transformBox(Buffer->BoundingBox);
}

void CKestoParticleSystemSceneNode::emit(const u32 now, const u32 dt)
{
    // Block ints may be anything: the differences are taken in 64 bits.
    s64 rate = MinPerSecond;
    // A new rate is drawn on each call, with the upper bound left out: 20 and 30 give 20 to 29.
    if (MinPerSecond != MaxPerSecond)
        rate = MinPerSecond + randomBelow(static_cast<s64>(MaxPerSecond) - MinPerSecond);
    EmissionTime += dt;
    if (rate == 0)
        return;
    const f32 everyMs = 1000.0f / static_cast<f32>(rate);
    // At 50 per second a particle is due every 20 ms. With 16 ms gathered nothing happens; after
    // another 16 ms, 32 / 20 + 0.5 is 2.1 and two are made. A negative rate passes this test but
    // gives less than 1 below, so it emits nothing.
    if (!(everyMs < static_cast<f32>(EmissionTime)))
        return;
    const f32 wanted = static_cast<f32>(EmissionTime) / everyMs + 0.5f;
    // Reset even if there turns out to be no room, so a full system does not save up time and
    // burst when places become free. The rounding above stands in for carrying a remainder over.
    EmissionTime = 0;
    const u32 cap = particleCap();
    // The comparison avoids an unsigned underflow when the cap has been lowered below the number
    // of living particles.
    const u32 room = Particles.size() < cap ? cap - Particles.size() : 0;
    // Compared as floats first: a huge rate must not reach the conversion.
    if (!(wanted >= 1.0f) || room == 0)
        return;
    const u32 amount = wanted >= static_cast<f32>(room) ? room : static_cast<u32>(wanted);

    // The node's rotation is applied once for the batch. The first matrix element then serves as
    // the scale for both sides of a particle.
    core::vector3df worldDirection = Direction;
    AbsoluteTransformation.rotateVector(worldDirection);
    const f32 s = AbsoluteTransformation[0];
    const bool area = !(core::isNearZero(EmitArea.X) && core::isNearZero(EmitArea.Y) && core::isNearZero(EmitArea.Z));
    const s64 theta = MaxAngleDegrees;
    const bool sameSize = MinStartSize == MaxStartSize;

    // Born is a scratch list that is emptied and refilled for each batch.
    Born.erase(0, Born.size());
    for (u32 i = 0; i < amount; ++i) {
        SParticle p;
        core::vector3df offset(0, 0, 0);
        if (area) {
            // An extent of 10 gives offsets from -5 up to, but not including, 5. A zero extent is
            // handled apart because fmod by 0 is not a number.
            const auto component = [](f32 extent) {
                return extent != 0.0f
                           ? std::fmod(static_cast<f32>(nextUnsigned()), extent) - extent / 2.0f
                           : 0.0f;
            };
            offset.X = component(EmitArea.X);
            offset.Y = component(EmitArea.Y);
            offset.Z = component(EmitArea.Z);
        }
        p.startTime = now;
        p.velocity = worldDirection;
        if (theta != 0) {
            // Each angle is a whole number of degrees: for 10 the range is -10 to 9. theta is 64
            // bits wide, so doubling it cannot overflow.
            const f64 a1 = static_cast<f64>(randomBelow(2 * theta) - theta);
            const f64 a2 = static_cast<f64>(randomBelow(2 * theta) - theta);
            const f64 a3 = static_cast<f64>(randomBelow(2 * theta) - theta);
            // The three turns act one after another on the already turned velocity, so changing
            // their order changes the spread.
            turn(p.velocity.X, p.velocity.Y, a1);
            turn(p.velocity.Y, p.velocity.Z, a2);
            turn(p.velocity.X, p.velocity.Z, a3);
        }
        s64 life = MinLifeTime;
        if (MinLifeTime != MaxLifeTime)
            life += randomBelow(static_cast<s64>(MaxLifeTime) - MinLifeTime);
        // The clock wraps, and so do the times made from it.
        p.endTime = static_cast<u32>(static_cast<u64>(now) + static_cast<u64>(life));
        p.color = MinStartColor.getInterpolated(MaxStartColor, randomFraction());
        // The starting colour, velocity and size are kept because affect computes each frame's
        // values from them. Working from the current values would pile the changes up frame by
        // frame.
        p.startColor = p.color;
        p.startVelocity = p.velocity;
        core::size2df size = MinStartSize;
        if (!sameSize) {
            const f32 f = randomFraction();
            // The fraction weighs the minimum: with widths 2 and 10 and f = 0.25 the result is 0.5
            // + 7.5 = 8. One fraction serves both sides, so width and height vary together.
            size = core::size2df(f * MinStartSize.Width + (1 - f) * MaxStartSize.Width,
                                 f * MinStartSize.Height + (1 - f) * MaxStartSize.Height);
        }
        p.size = size * s;
        p.startSize = p.size;
        // The offset is in node space; this turns it into the world position the particle keeps
        // from then on.
        AbsoluteTransformation.transformPointInto(p.position, offset);
        Born.append(p);
    }

    // Each new particle goes to the front, so the last one made leads.
    const u32 old = Particles.size();
    // Makes room at the end first. The pointer is fetched afterwards, since growing the array may
    // move its storage.
    for (u32 i = 0; i < amount; ++i)
        Particles.append(SParticle());
    SParticle* all = Particles.pointer();
    // The old particles shift back in a single move, and memmove is needed because source and
    // target can overlap. With A, B present and X, Y born in that order, the list becomes Y, X, A,
    // B.
    std::memmove(static_cast<void*>(all + amount), all, old * sizeof(SParticle));
    for (u32 i = 0; i < amount; ++i)
        all[i] = Born[amount - 1 - i];
}

void CKestoParticleSystemSceneNode::affect(const u32 now)
{
    SParticle* p = Particles.pointer();
    const u32 n = Particles.size();
    if (FadeOut) {
        for (u32 i = 0; i < n; ++i) {
            // For a particle already past its end this wraps to a very large number, so such a
            // particle is normally left out of the fade.
            const u32 d = p[i].endTime - now;
            // With a FadeTime of 500 and 125 ms left the ratio is 0.25. The signed 64-bit
            // comparison fails for a FadeTime of 0 or less, which also keeps the division from
            // meeting 0.
            if (static_cast<s64>(d) < FadeTime)
                p[i].color = p[i].startColor.getInterpolated(
                    FadeTargetColor, static_cast<f32>(d) / static_cast<f32>(FadeTime));
        }
    }
    if (Gravity) {
        const core::matrix4& m = AbsoluteTransformation;
        // Takes the diagonal of the node's matrix as a factor for each axis.
        const core::vector3df g(GravityForce.X * m[0], GravityForce.Y * m[5], GravityForce.Z * m[10]);
        const f32 span = static_cast<f32>(GravityAffectingTime);
        for (u32 i = 0; i < n; ++i) {
            // The velocity blends from its start value to the gravity vector and stays there. With
            // a span of 1000 ms and an age of 250 ms it is three quarters start velocity and one
            // quarter gravity.
            const f32 t = core::clamp(fractionOf(static_cast<f32>(now - p[i].startTime), span), 0.0f, 1.0f);
            p[i].velocity = p[i].startVelocity * (1 - t) + g * t;
        }
    }
    if (ChangeScale) {
        const f32 s = AbsoluteTransformation[0];
        for (u32 i = 0; i < n; ++i) {
            // ScaleTo is an amount added over the lifetime, not a final size. At half its life,
            // with a start width of 10, a ScaleTo width of 20 and a node scale of 1, a particle is
            // 20 wide. A lifetime of 0 counts as complete.
            const f32 f = fractionOf(static_cast<f32>(now - p[i].startTime),
                                     static_cast<f32>(p[i].endTime - p[i].startTime));
            p[i].size = core::size2df(p[i].startSize.Width + s * f * ScaleTo.Width,
                                      p[i].startSize.Height + s * f * ScaleTo.Height);
        }
    }
}

void CKestoParticleSystemSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->activeCamera() : nullptr;
    if (!driver || !camera)
        return;
    const core::matrix4& v = camera->viewFrustum()->Matrices[scene::SCameraFrustum::ETS_VIEW];
    // The camera's axes are read out of the view matrix, so quads built from across and up face
    // the viewer however the node is turned.
    const core::vector3df normal(-v[2], -v[6], -v[10]);
    const core::vector3df across(v[0], v[4], v[8]);
    const core::vector3df up(v[1], v[5], v[9]);

    // The count never passes the cap, so 4 x count stays below 65,536.
    const u32 n = Particles.size();
    core::array<video::S3DVertex>& vertices = Buffer->Vertices;
    core::array<u16>& indices = Buffer->Indices;
    // Quads from earlier frames stay, because their texture coordinates and indices do not depend
    // on the particle. Going from 10 particles to 7 cuts 12 vertices from position 28 and 18
    // indices from position 42.
    const u32 had = vertices.size() / 4;
    if (had > n) {
        vertices.erase(4 * n, vertices.size() - 4 * n);
        indices.erase(6 * n, indices.size() - 6 * n);
    }
    for (u32 q = had; q < n; ++q) {
        const f32 corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (const auto& c : corners) {
            video::S3DVertex vertex;
            vertex.texCoords = core::vector2df(c[0], c[1]);
            vertices.append(vertex);
        }
        const u16 base = static_cast<u16>(4 * q);
        // Two triangles share the diagonal from corner 0 to corner 2. For the fourth quad the base
        // is 12 and the indices are 12, 14, 13, 12, 15, 14.
        for (const u16 k : {0, 2, 1, 0, 3, 2})
            indices.append(static_cast<u16>(base + k));
    }
    video::S3DVertex* out = vertices.pointer();
    const SParticle* p = Particles.constPointer();
    for (u32 i = 0; i < n; ++i) {
        const core::vector3df h = across * (p[i].size.Width * 0.5f);
        // Negative, so w points down the screen. For a 4 x 2 particle, corner 0 lies 2 along
        // across and 1 against up from the centre.
        const core::vector3df w = up * (-p[i].size.Height * 0.5f);
        video::S3DVertex* quad = out + 4 * i;
        quad[0].position = p[i].position + h + w;
        quad[1].position = p[i].position + h - w;
        quad[2].position = p[i].position - h - w;
        quad[3].position = p[i].position - h + w;
        for (u32 k = 0; k < 4; ++k) {
            quad[k].normal = normal;
            quad[k].color = p[i].color;
        }
    }

    // The vertices already hold world positions; the node's own transformation would be applied
    // twice.
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    video::SMaterial& material = Buffer->Material;
    const video::EMaterialType type = material.Type;
    // Fading changes the vertex colours, so the material type is switched to one that uses vertex
    // alpha. The type is put back right after the material is set, so material(), clone and the
    // next frame find the chosen one.
    if (FadeOut && type == video::EMT_TRANS_ALPHACH)
        material.Type = video::EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL;
    driver->setCurrentMaterial(material);
    material.Type = type;
    if (n)
        driver->drawPrimitives(vertices.constPointer(), 4 * n, indices.constPointer(), 2 * n, video::EVT_STANDARD,
                               video::EPT_TRIANGLES, video::EIT_16BIT);
}

ISceneNode* CKestoParticleSystemSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager,
                                                 void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* copy = new CKestoParticleSystemSceneNode(static_cast<ISceneNodeChangeNotifier*>(changeNotifier), newParent,
                                                   newSceneManager, Id, RelativeTranslation);
    copy->cloneMembers(this, newSceneManager);
    // The clone gets the settings but none of the living particles or timing state, so it starts
    // emitting afresh.
    copy->Buffer->Material = Buffer->Material;
    copy->Direction = Direction;
    copy->MaxParticles = MaxParticles;
    copy->MinPerSecond = MinPerSecond;
    copy->MaxPerSecond = MaxPerSecond;
    copy->EmitArea = EmitArea;
    copy->MaxAngleDegrees = MaxAngleDegrees;
    copy->MinLifeTime = MinLifeTime;
    copy->MaxLifeTime = MaxLifeTime;
    copy->MinStartColor = MinStartColor;
    copy->MaxStartColor = MaxStartColor;
    copy->MinStartSize = MinStartSize;
    copy->MaxStartSize = MaxStartSize;
    copy->FadeOut = FadeOut;
    copy->FadeTime = FadeTime;
    copy->FadeTargetColor = FadeTargetColor;
    copy->Gravity = Gravity;
    copy->GravityAffectingTime = GravityAffectingTime;
    copy->GravityForce = GravityForce;
    copy->ChangeScale = ChangeScale;
    copy->ScaleTo = ScaleTo;
    return scene::handOverClone(copy, newParent);
}

void CKestoParticleSystemSceneNode::writeBlock(CKestoSerializer* writer)
{
    // The fields up to and including the flags take 76 bytes, in the order readBlock expects.
    writer->writeVector3(Direction);
    writer->writeInt(MaxAngleDegrees);
    writer->writeVector3(EmitArea);
    writer->writeInt(MinLifeTime);
    writer->writeInt(MaxLifeTime);
    writer->writeInt(MaxParticles);
    writer->writeInt(MinPerSecond);
    writer->writeInt(MaxPerSecond);
    writer->writeInt(static_cast<s32>(MinStartColor.color));
    writer->writeInt(static_cast<s32>(MaxStartColor.color));
    writer->writeFloat(MinStartSize.Width);
    writer->writeFloat(MinStartSize.Height);
    writer->writeFloat(MaxStartSize.Width);
    writer->writeFloat(MaxStartSize.Height);
    // The flags tell the reader which groups follow: fade and scale without gravity give 1 + 4 =
    // 5, followed by two groups of 8 bytes.
    writer->writeInt((FadeOut ? flagFade : 0) | (Gravity ? flagGravity : 0) | (ChangeScale ? flagScale : 0));
    if (FadeOut) {
        writer->writeInt(FadeTime);
        writer->writeInt(static_cast<s32>(FadeTargetColor.color));
    }
    if (Gravity) {
        writer->writeInt(GravityAffectingTime);
        writer->writeVector3(GravityForce);
    }
    if (ChangeScale) {
        writer->writeFloat(ScaleTo.Width);
        writer->writeFloat(ScaleTo.Height);
    }
}

void CKestoParticleSystemSceneNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    // A cut block gives its whole fields, in order, and keeps the rest.
    const bool whole = kestoBlockHolds(reader, end, fixedBlockBytes, "kptc");
    bool going = true;
    // Once a group does not fit, going stays false and later, smaller groups are refused too. In a
    // block of 34 bytes, 28 are read and 6 remain: the two lifetimes need 8 and fail, and the
    // 4-byte flags must not be taken from those leftovers.
    const auto fits = [&](s32 bytes) { return going = going && (whole || end - reader->position() >= bytes); };
    const auto colour = [&] { return video::SColor(static_cast<u32>(reader->readInt())); };
    if (fits(12))
        Direction = reader->readVector3();
    if (fits(4))
        MaxAngleDegrees = reader->readInt();
    if (fits(12))
        EmitArea = reader->readVector3();
    if (fits(8)) {
        MinLifeTime = reader->readInt();
        MaxLifeTime = reader->readInt();
    }
    if (fits(12)) {
        MaxParticles = reader->readInt();
        MinPerSecond = reader->readInt();
        MaxPerSecond = reader->readInt();
    }
    if (fits(8)) {
        MinStartColor = colour();
        MaxStartColor = colour();
    }
    if (fits(16)) {
        MinStartSize.Width = reader->readFloat();
        MinStartSize.Height = reader->readFloat();
        MaxStartSize.Width = reader->readFloat();
        MaxStartSize.Height = reader->readFloat();
    }
    // Without the flags nothing can be said about optional groups, so the three switches and their
    // values stay as they were.
    if (!fits(4))
        return;
    const s32 flags = reader->readInt();
    FadeOut = (flags & flagFade) != 0;
    Gravity = (flags & flagGravity) != 0;
    ChangeScale = (flags & flagScale) != 0;
    // The length is tested when the group's flag is set, so a missing group does not ask for
    // bytes. A group that is announced but cut off keeps its earlier values.
    const auto part = [&](bool on, s32 bytes) {
        return on && kestoBlockHolds(reader, end, bytes, "kptc");
    };
    if (part(FadeOut, 8)) {
        FadeTime = reader->readInt();
        FadeTargetColor = colour();
    }
    if (part(Gravity, 16)) {
        GravityAffectingTime = reader->readInt();
        GravityForce = reader->readVector3();
    }
    if (part(ChangeScale, 8)) {
        ScaleTo.Width = reader->readFloat();
        ScaleTo.Height = reader->readFloat();
    }
}

void CKestoParticleSystemSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    scene::writeSimpleNodeAttributes(this, out, options);
    out->appendVector3d("Direction", Direction);
    out->appendInt("MaxAngleDegrees", MaxAngleDegrees);
    // The key has to match the one in readAttributes letter for letter.
    out->appendVector3d("EmittArea", EmitArea);
    out->appendInt("MinLifeTime", MinLifeTime);
    out->appendInt("MaxLifeTime", MaxLifeTime);
    out->appendInt("MaxParticles", MaxParticles);
    out->appendInt("MinParticlesPerSecond", MinPerSecond);
    out->appendInt("MaxParticlesPerSecond", MaxPerSecond);
    out->appendColor("MinStartColor", MinStartColor);
    out->appendColor("MaxStartColor", MaxStartColor);
    out->appendFloat("MinStartSize.X", MinStartSize.Width);
    out->appendFloat("MinStartSize.Y", MinStartSize.Height);
    out->appendFloat("MaxStartSize.X", MaxStartSize.Width);
    out->appendFloat("MaxStartSize.Y", MaxStartSize.Height);
    out->appendBool("FadeOut", FadeOut);
    if (FadeOut) {
        out->appendInt("FadeTime", FadeTime);
        out->appendColor("FadeTargetColor", FadeTargetColor);
        // Alpha has an entry of its own, which readAttributes applies on top of the colour.
        out->appendInt("FadeTargetAlpha", static_cast<s32>(FadeTargetColor.alpha()));
    }
    out->appendBool("Gravity", Gravity);
    if (Gravity) {
        out->appendInt("GravityAffectingTime", GravityAffectingTime);
        out->appendVector3d("GravityForce", GravityForce);
    }
    out->appendBool("ChangeScale", ChangeScale);
    if (ChangeScale) {
        out->appendFloat("ScaleToX", ScaleTo.Width);
        out->appendFloat("ScaleToY", ScaleTo.Height);
    }
}

void CKestoParticleSystemSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    scene::readSimpleNodeAttributes(this, in, options);
    // Lets the optional values below keep their present setting when a key is absent, instead of
    // taking whatever a fetch of a missing key returns.
    const auto present = [in](const char* key) { return in->indexOf(key) >= 0; };
    Direction = in->fetchVector3d("Direction");
    MaxAngleDegrees = in->fetchInt("MaxAngleDegrees");
    EmitArea = in->fetchVector3d("EmittArea");
    MinLifeTime = in->fetchInt("MinLifeTime");
    MaxLifeTime = in->fetchInt("MaxLifeTime");
    MaxParticles = in->fetchInt("MaxParticles");
    MinPerSecond = in->fetchInt("MinParticlesPerSecond");
    MaxPerSecond = in->fetchInt("MaxParticlesPerSecond");
    MinStartColor = in->fetchColor("MinStartColor");
    MaxStartColor = in->fetchColor("MaxStartColor");
    MinStartSize.Width = in->fetchFloat("MinStartSize.X");
    MinStartSize.Height = in->fetchFloat("MinStartSize.Y");
    MaxStartSize.Width = in->fetchFloat("MaxStartSize.X");
    MaxStartSize.Height = in->fetchFloat("MaxStartSize.Y");
    FadeOut = in->fetchBool("FadeOut");
    if (FadeOut) {
        if (present("FadeTime"))
            FadeTime = in->fetchInt("FadeTime");
        if (present("FadeTargetColor"))
            FadeTargetColor = in->fetchColor("FadeTargetColor");
        // Has to follow the colour, whose assignment would overwrite the alpha set here.
        if (present("FadeTargetAlpha"))
            FadeTargetColor.setAlpha(static_cast<u32>(core::clampInt(in->fetchInt("FadeTargetAlpha"), 0, 255)));
    }
    Gravity = in->fetchBool("Gravity");
    if (Gravity) {
        if (present("GravityAffectingTime"))
            GravityAffectingTime = in->fetchInt("GravityAffectingTime");
        if (present("GravityForce"))
            GravityForce = in->fetchVector3d("GravityForce");
    }
    ChangeScale = in->fetchBool("ChangeScale");
    if (ChangeScale) {
        if (present("ScaleToX"))
            ScaleTo.Width = in->fetchFloat("ScaleToX");
        if (present("ScaleToY"))
            ScaleTo.Height = in->fetchFloat("ScaleToY");
    }

    // A zero direction would leave particles standing still, so it becomes 0.03 units per
    // millisecond upwards along Y, which is 30 units per second.
    if (Direction.equals(core::vector3df(0, 0, 0)))
        Direction = core::vector3df(0, 0.03f, 0);
    MaxLifeTime = core::clampInt(MaxLifeTime, 1, 100000);
    MinLifeTime = core::clampInt(MinLifeTime, 1, 100000);
    // After both are clamped to at least 1 ms, the minimum gives way: 5000 and 2000 become 2000
    // and 2000. The emission rates below follow the same rule, which keeps the random spans in
    // emit from being negative.
    if (MinLifeTime > MaxLifeTime)
        MinLifeTime = MaxLifeTime;
    MaxParticles = core::clampInt(MaxParticles, 1, particleLimit);
    MinPerSecond = core::clampInt(MinPerSecond, 0, 1000);
    MaxPerSecond = core::clampInt(MaxPerSecond, 0, 1000);
    if (MinPerSecond > MaxPerSecond)
        MinPerSecond = MaxPerSecond;
}
