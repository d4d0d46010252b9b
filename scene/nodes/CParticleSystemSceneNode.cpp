/*
 * Runs a particle system from birth to drawn quads. Registration steps the simulation: the
 * emitter's batch is copied into the particle array, the affectors edit that array in list order,
 * then expired particles are squeezed out while the rest move and widen the bounding box. Drawing
 * rewrites the shared vertex buffer from what the step left. The node holds one counted reference
 * on its emitter and one per affector entry. Attribute reading rebuilds both from stored type
 * entries, starting from the default settings below.
 */
#include "scene/nodes/CParticleSystemSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/SCameraFrustum.h"
#include "scene/nodes/CParticleAnimatedMeshSceneNodeEmitter.h"
#include "scene/nodes/CParticleAttractionAffector.h"
#include "scene/nodes/CParticleBoxEmitter.h"
#include "scene/nodes/CParticleCylinderEmitter.h"
#include "scene/nodes/CParticleFadeOutAffector.h"
#include "scene/nodes/CParticleGravityAffector.h"
#include "scene/nodes/CParticleMeshEmitter.h"
#include "scene/nodes/CParticlePointEmitter.h"
#include "scene/nodes/CParticleRingEmitter.h"
#include "scene/nodes/CParticleRotationAffector.h"
#include "scene/nodes/CParticleScaleAffector.h"
#include "scene/nodes/CParticleSphereEmitter.h"
#include "video/IVideoDriver.h"

#include <cstring>

namespace ulx::scene {

namespace {

// What the default emitter and the emitters re-created from attributes send.
const core::aabbox3df defaultBox(-10, 0, -10, 5, 30, 10);
const core::vector3df defaultDirection(0, 0.03f, 0);
constexpr u32 defaultMinRate = 5;
constexpr u32 defaultMaxRate = 10;
const video::SColor defaultMinColour(0xff000000);
const video::SColor defaultMaxColour(0xffffffff);
constexpr u32 defaultMinLife = 2000;
constexpr u32 defaultMaxLife = 4000;
// Passed as both the minimum and the maximum, so the default size range has no spread.
const core::size2df defaultStartSize(5, 5);

} // namespace

CParticleSystemSceneNode::CParticleSystemSceneNode(const bool withDefaultEmitter, ISceneNode* parent,
                                                   ISceneManager* sceneManager, const s32 id,
                                                   const core::vector3df& position,
                                                   const core::vector3df& rotation, const core::vector3df& scale)
    : IParticleSystemSceneNode(parent, sceneManager, id, position, rotation, scale),
      Buffer(new CMeshBuffer<video::S3DVertex>())
{
    setDebugName("CParticleSystemSceneNode");
    if (withDefaultEmitter) {
        IParticleEmitter* emitter =
            createBoxEmitter(defaultBox, defaultDirection, defaultMinRate, defaultMaxRate, defaultMinColour,
                             defaultMaxColour, defaultMinLife, defaultMaxLife, 0, defaultStartSize, defaultStartSize);
        setEmitter(emitter);
        // The emitter was created with one reference and setEmitter added the node's own. Dropping
        // the first leaves the node as the owner; without this the emitter would outlive it.
        emitter->releaseReference();
    }
}

// Gives back the references the node holds on the emitter, the affectors and the buffer. An
// emitter or affector that a caller still references lives on.
CParticleSystemSceneNode::~CParticleSystemSceneNode()
{
    if (Emitter)
        Emitter->releaseReference();
    removeAllAffectors();
    Buffer->releaseReference();
}

// Sets the emitter's size range to a single value, so it does not resize particles already alive.
// ParticleSize is kept as well because stepParticles takes the bounding box margin from it.
// Without an emitter only that margin changes, and an emitter attached later is not given this
// size.
void CParticleSystemSceneNode::setParticleSize(const core::size2df& size)
{
    os::logMessage("setParticleSize is deprecated, use setMinStartSize/setMaxStartSize in emitter.", ELL_WARNING);
    if (Emitter) {
        Emitter->setMinStartSize(size);
        Emitter->setMaxStartSize(size);
    }
    ParticleSize = size;
}

// Shares ownership: the caller keeps its own reference and must still release it. Null detaches
// the current emitter, and particles already born live out their time. Setting the same emitter
// again leaves the counts alone.
void CParticleSystemSceneNode::setEmitter(IParticleEmitter* emitter)
{
    if (emitter == Emitter)
        return;
    if (emitter)
        emitter->addReference();
    if (Emitter)
        Emitter->releaseReference();
    Emitter = emitter;
}

// The node takes its own reference. Nothing looks for duplicates: an affector added twice holds
// two references and is applied twice in each step. List order is the order of application.
void CParticleSystemSceneNode::addAffector(IParticleAffector* affector)
{
    if (!affector)
        return;
    affector->addReference();
    AffectorList.pushBack(affector);
}

void CParticleSystemSceneNode::removeAllAffectors()
{
    for (IParticleAffector* affector : AffectorList)
        affector->releaseReference();
    // Clearing follows at once because a release may have destroyed the object, which would leave
    // the list with dangling pointers.
    AffectorList.clear();
}

// ---- create operations -----------------------------------------------------

IParticleAnimatedMeshSceneNodeEmitter* CParticleSystemSceneNode::createAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, const bool useNormalDirection, const core::vector3df& direction,
    const f32 normalDirectionModifier, const s32 bufferNumber, const bool everyMeshVertex, const u32 minPerSecond,
    const u32 maxPerSecond, const video::SColor& minColour, const video::SColor& maxColour, const u32 minLifeMs,
    const u32 maxLifeMs, const s32 maxAngleDegrees, const core::size2df& minStartSize,
    const core::size2df& maxStartSize)
{
    // As with the other create methods, the result is not attached to the node. The caller owns
    // the creation reference, and passes the object to setEmitter or addAffector before releasing
    // it.
    return new CParticleAnimatedMeshSceneNodeEmitter(node, useNormalDirection, direction, normalDirectionModifier,
                                                     bufferNumber, everyMeshVertex, minPerSecond, maxPerSecond,
                                                     minColour, maxColour, minLifeMs, maxLifeMs, maxAngleDegrees,
                                                     minStartSize, maxStartSize);
}

IParticleBoxEmitter* CParticleSystemSceneNode::createBoxEmitter(
    const core::aabbox3df& box, const core::vector3df& direction, const u32 minPerSecond, const u32 maxPerSecond,
    const video::SColor& minColour, const video::SColor& maxColour, const u32 minLifeMs, const u32 maxLifeMs,
    const s32 maxAngleDegrees, const core::size2df& minStartSize, const core::size2df& maxStartSize)
{
    return new CParticleBoxEmitter(box, direction, minPerSecond, maxPerSecond, minColour, maxColour, minLifeMs,
                                   maxLifeMs, maxAngleDegrees, minStartSize, maxStartSize);
}

IParticleCylinderEmitter* CParticleSystemSceneNode::createCylinderEmitter(
    const core::vector3df& centre, const f32 radius, const core::vector3df& normal, const f32 length,
    const bool outlineOnly, const core::vector3df& direction, const u32 minPerSecond, const u32 maxPerSecond,
    const video::SColor& minColour, const video::SColor& maxColour, const u32 minLifeMs, const u32 maxLifeMs,
    const s32 maxAngleDegrees, const core::size2df& minStartSize, const core::size2df& maxStartSize)
{
    return new CParticleCylinderEmitter(centre, radius, normal, length, outlineOnly, direction, minPerSecond,
                                        maxPerSecond, minColour, maxColour, minLifeMs, maxLifeMs, maxAngleDegrees,
                                        minStartSize, maxStartSize);
}

IParticleMeshEmitter* CParticleSystemSceneNode::createMeshEmitter(
    IMesh* mesh, const bool useNormalDirection, const core::vector3df& direction, const f32 normalDirectionModifier,
    const s32 bufferNumber, const bool everyMeshVertex, const u32 minPerSecond, const u32 maxPerSecond,
    const video::SColor& minColour, const video::SColor& maxColour, const u32 minLifeMs, const u32 maxLifeMs,
    const s32 maxAngleDegrees, const core::size2df& minStartSize, const core::size2df& maxStartSize)
{
    return new CParticleMeshEmitter(mesh, useNormalDirection, direction, normalDirectionModifier, bufferNumber,
                                    everyMeshVertex, minPerSecond, maxPerSecond, minColour, maxColour, minLifeMs,
                                    maxLifeMs, maxAngleDegrees, minStartSize, maxStartSize);
}

IParticleEmitter* CParticleSystemSceneNode::createPointEmitter(
    const core::vector3df& direction, const u32 minPerSecond, const u32 maxPerSecond, const video::SColor& minColour,
    const video::SColor& maxColour, const u32 minLifeMs, const u32 maxLifeMs, const s32 maxAngleDegrees,
    const core::size2df& minStartSize, const core::size2df& maxStartSize)
{
    return new CParticlePointEmitter(direction, minPerSecond, maxPerSecond, minColour, maxColour, minLifeMs,
                                     maxLifeMs, maxAngleDegrees, minStartSize, maxStartSize);
}

IParticleRingEmitter* CParticleSystemSceneNode::createRingEmitter(
    const core::vector3df& centre, const f32 radius, const f32 ringThickness, const core::vector3df& direction,
    const u32 minPerSecond, const u32 maxPerSecond, const video::SColor& minColour, const video::SColor& maxColour,
    const u32 minLifeMs, const u32 maxLifeMs, const s32 maxAngleDegrees, const core::size2df& minStartSize,
    const core::size2df& maxStartSize)
{
    return new CParticleRingEmitter(centre, radius, ringThickness, direction, minPerSecond, maxPerSecond, minColour,
                                    maxColour, minLifeMs, maxLifeMs, maxAngleDegrees, minStartSize, maxStartSize);
}

IParticleSphereEmitter* CParticleSystemSceneNode::createSphereEmitter(
    const core::vector3df& centre, const f32 radius, const core::vector3df& direction, const u32 minPerSecond,
    const u32 maxPerSecond, const video::SColor& minColour, const video::SColor& maxColour, const u32 minLifeMs,
    const u32 maxLifeMs, const s32 maxAngleDegrees, const core::size2df& minStartSize,
    const core::size2df& maxStartSize)
{
    return new CParticleSphereEmitter(centre, radius, direction, minPerSecond, maxPerSecond, minColour, maxColour,
                                      minLifeMs, maxLifeMs, maxAngleDegrees, minStartSize, maxStartSize);
}

IParticleAttractionAffector* CParticleSystemSceneNode::createAttractionAffector(const core::vector3df& point,
                                                                                const f32 speed, const bool attract,
                                                                                const bool affectX,
                                                                                const bool affectY,
                                                                                const bool affectZ)
{
    return new CParticleAttractionAffector(point, speed, attract, affectX, affectY, affectZ);
}

IParticleAffector* CParticleSystemSceneNode::createScaleAffector(const core::size2df& scaleTo)
{
    return new CParticleScaleAffector(scaleTo);
}

IParticleFadeOutAffector* CParticleSystemSceneNode::createFadeOutAffector(const video::SColor& targetColour,
                                                                          const u32 fadeOutTimeMs)
{
    return new CParticleFadeOutAffector(targetColour, fadeOutTimeMs);
}

IParticleGravityAffector* CParticleSystemSceneNode::createGravityAffector(const core::vector3df& gravity,
                                                                          const u32 timeForceLostMs)
{
    return new CParticleGravityAffector(gravity, timeForceLostMs);
}

IParticleRotationAffector* CParticleSystemSceneNode::createRotationAffector(const core::vector3df& speed,
                                                                            const core::vector3df& pivotPoint)
{
    return new CParticleRotationAffector(speed, pivotPoint);
}

// ---- stepping and drawing --------------------------------------------------

void CParticleSystemSceneNode::registerForDrawing()
{
    // Stepping comes before the size test, so particles born in this step are drawn in the same
    // frame, and a system whose last particle has just expired is not registered.
    stepParticles(os::virtualTimeMs());
    if (Visible && Particles.size() > 0) {
        SceneManager->registerNodeForPass(this, ESNRP_AUTOMATIC);
        ISceneNode::registerForDrawing();
    }
}

void CParticleSystemSceneNode::stepParticles(const u32 now)
{
    // Zero marks a clock that has not started. Without this first return, the whole time since the
    // timer began would count as elapsed and set off a large first batch.
    if (LastEmitTime == 0) {
        LastEmitTime = now;
        return;
    }
    // Unsigned subtraction gives the right span even when the timer wraps: from 4294967290 to 10
    // it yields 16.
    const u32 elapsed = now - LastEmitTime;
    // Updated even while the node is hidden, so showing it again does not emit for the hidden time
    // all at once.
    LastEmitTime = now;

    if (Emitter && Visible) {
        SParticle* born = nullptr;
        // The emitter reports a count and points born at its batch. The batch is copied from and
        // not freed here.
        const s32 offered = Emitter->emit(now, elapsed, born);
        if (offered > 0 && born) {
            // The array never holds more than maxParticles, so this cannot wrap below zero. With
            // 16240 alive and 30 offered, 10 are taken and the other 20 are dropped.
            const u32 room = maxParticles - Particles.size();
            const u32 taken = static_cast<u32>(offered) < room ? static_cast<u32>(offered) : room;
            const u32 needed = Particles.size() + taken;
            if (Particles.getCapacity() < needed) {
                // Capacity doubles so that steady growth does not reallocate at each step, but is
                // at least what is needed and at most the limit. Capacity 100 with 120 needed
                // becomes 200, capacity 0 with 8 needed becomes 8, and capacity 10000 with 10001
                // needed becomes 16250.
                const u32 doubled = 2 * Particles.getCapacity();
                Particles.resizeBuffer(doubled < needed ? needed : (doubled < maxParticles ? doubled : maxParticles));
            }
            for (u32 i = 0; i < taken; ++i) {
                SParticle p = born[i];
                AbsoluteTransformation.rotateVector(p.startVelocity);
                // Global particles are moved to world space once, at birth, so later movement of
                // the node leaves them behind. Local ones keep positions relative to the node.
                if (ParticlesAreGlobal)
                    AbsoluteTransformation.transformPointInPlace(p.position);
                Particles.append(p);
            }
        }
    }

    // Runs while hidden and with an empty array too, which keeps affectors with their own clock,
    // such as the rotation one, from seeing a long gap later. Newborn particles are included, and
    // so are those about to be removed below.
    for (IParticleAffector* affector : AffectorList)
        affector->affect(now, Particles.pointer(), Particles.size());

    core::aabbox3df& box = Buffer->BoundingBox;
    // The box starts as a point at the node, in the space the particles use: world space for
    // global ones, node space for local ones. It therefore contains the node's own position even
    // when no particle is left.
    box.reset(ParticlesAreGlobal ? AbsoluteTransformation.translation() : core::vector3df(0, 0, 0));

    // One stable pass: the survivors move down in birth order.
    const f32 f = static_cast<f32>(elapsed);
    SParticle* all = Particles.pointer();
    u32 kept = 0;
    for (u32 i = 0; i < Particles.size(); ++i) {
        // The comparison is strict, so a particle is still alive at exactly its end time.
        if (now > all[i].endTime)
            continue;
        if (kept != i)
            all[kept] = all[i];
        // Since kept never passes i, a copy cannot overwrite a particle not yet looked at. With 1
        // and 3 of five expired, 0 stays, 2 moves to 1, 4 moves to 2, and the erase drops two from
        // index 3.
        SParticle& p = all[kept++];
        // Velocities are in units per millisecond: 0.03 over a 20 ms step moves a particle by 0.6.
        p.position += p.velocity * f;
        box.includePoint(p.position);
    }
    Particles.erase(kept, Particles.size() - kept);

    // Positions are quad centres, so the box needs half a quad more on each side. The margin
    // follows ParticleSize, 2.5 for the default 5 by 5, not the size of single particles.
    const f32 margin = 0.5f * (ParticleSize.Width > ParticleSize.Height ? ParticleSize.Width : ParticleSize.Height);
    box.Minimum -= core::vector3df(margin, margin, margin);
    box.Maximum += core::vector3df(margin, margin, margin);

    // localBoundingBox hands this box out in node space, so a box gathered from world positions
    // has to be brought back. The margin is already in it and is transformed along.
    if (ParticlesAreGlobal) {
        // An absolute transformation without an inverse flattens the box to
        // the origin rather than leaving it in world space.
        const core::matrix4 toNode(AbsoluteTransformation, core::EMC_INVERSE);
        toNode.transformBox(box);
    }
}

void CParticleSystemSceneNode::reserveBuffers()
{
    const u32 count = Particles.size();
    core::array<video::S3DVertex>& vertices = Buffer->Vertices;
    core::array<u16>& indices = Buffer->Indices;
    // Enough quads from an earlier, larger count are simply reused. Texture coordinates and
    // indices are written once, when a quad is added; draw rewrites positions, colours and
    // normals.
    if (vertices.size() >= 4 * count && indices.size() >= 6 * count)
        return;

    const u32 oldVertices = vertices.size();
    if (oldVertices < 4 * count) {
        vertices.resizeBuffer(4 * count);
        for (u32 i = oldVertices; i < 4 * count; i += 4) {
            vertices.append(video::S3DVertex(0, 0, 0, 0, 0, 0, video::SColor(0), 0, 0));
            vertices.append(video::S3DVertex(0, 0, 0, 0, 0, 0, video::SColor(0), 0, 1));
            vertices.append(video::S3DVertex(0, 0, 0, 0, 0, 0, video::SColor(0), 1, 1));
            vertices.append(video::S3DVertex(0, 0, 0, 0, 0, 0, video::SColor(0), 1, 0));
        }
    }
    const u32 oldIndices = indices.size();
    if (oldIndices < 6 * count) {
        indices.resizeBuffer(6 * count);
        // New indices continue at the first new vertex, which relies on both arrays growing
        // together, four vertices to six indices. Going from 3 to 8 particles, they start at
        // vertex 12 and index 18.
        u32 base = oldVertices;
        for (u32 i = oldIndices; i < 6 * count; i += 6, base += 4) {
            // The largest vertex number is 4 * 16250 - 1 = 64999, so the narrowing to 16 bits
            // loses nothing. A quad with base 8 becomes the triangles 8, 10, 9 and 8, 11, 10.
            const u16 b = static_cast<u16>(base);
            indices.append(b);
            indices.append(static_cast<u16>(b + 2));
            indices.append(static_cast<u16>(b + 1));
            indices.append(b);
            indices.append(static_cast<u16>(b + 3));
            indices.append(static_cast<u16>(b + 2));
        }
    }
}

void CParticleSystemSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    ICameraSceneNode* camera = SceneManager ? SceneManager->activeCamera() : nullptr;
    if (!driver || !camera)
        return;

    // The view matrix's rows give the camera's right and up in world space.
    const f32* m = camera->viewFrustum()->Matrices[SCameraFrustum::ETS_VIEW].M;
    // The negated viewing axis points back at the camera, and all quads share it as their normal.
    const core::vector3df normal(-m[2], -m[6], -m[10]);
    const core::vector3df right(m[0], m[4], m[8]);
    const core::vector3df up(m[1], m[5], m[9]);

    // Has to come before the vertex pointer is taken, because growing the array can move its
    // storage.
    reserveBuffers();

    video::S3DVertex* quad = Buffer->Vertices.pointer();
    for (const SParticle& p : Particles) {
        const core::vector3df h = right * (0.5f * p.size.Width);
        // The height is negated, so adding v goes down. A 4 by 2 particle has h two to the right
        // and v one down, giving the corners bottom right, top right, top left and bottom left, in
        // the order the indices expect.
        const core::vector3df v = up * (-0.5f * p.size.Height);
        quad[0].position = p.position + h + v;
        quad[1].position = p.position + h - v;
        quad[2].position = p.position - h - v;
        quad[3].position = p.position - h + v;
        for (u32 k = 0; k < 4; ++k) {
            quad[k].color = p.color;
            quad[k].normal = normal;
        }
        quad += 4;
    }

    // Only the node's position applies to local particles, never its
    // rotation or scale.
    core::matrix4 world;
    if (!ParticlesAreGlobal)
        world.setTranslation(AbsoluteTransformation.translation());
    driver->setMatrix(video::ETS_WORLD, world);
    driver->setCurrentMaterial(Buffer->Material);
    const u32 count = Particles.size();
    // The counts come from the live particles, not the buffer, so old quads beyond them are not
    // drawn. Three particles send 12 vertices and 6 triangles.
    driver->drawPrimitives(Buffer->Vertices.constPointer(), 4 * count, Buffer->Indices.constPointer(), 2 * count,
                           video::EVT_STANDARD, video::EPT_TRIANGLES, Buffer->indexType());

    if (DebugDataVisible & 1) {
        // For global particles the step left the box in node space, so the full absolute
        // transformation takes it back to the world.
        driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
        video::SMaterial debug;
        debug.Lighting = false;
        driver->setCurrentMaterial(debug);
        driver->drawBox3D(Buffer->BoundingBox, video::SColor(0x00ffffff));
    }
}

// ---- attributes ------------------------------------------------------------

void CParticleSystemSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    ISceneNode::writeAttributes(out, options);
    out->appendBool("GlobalParticles", ParticlesAreGlobal);
    out->appendFloat("ParticleWidth", ParticleSize.Width);
    out->appendFloat("ParticleHeight", ParticleSize.Height);

    // Without an emitter the value lies past the list and is stored empty.
    out->appendEnumIndex("Emitter", Emitter ? static_cast<s32>(Emitter->typeId()) : EPET_COUNT,
                         particleEmitterTypeNames);
    // The emitter's own attributes directly follow its type entry, and each affector below is laid
    // out the same way. Reading goes by position, so this order is part of the stored format.
    if (Emitter)
        Emitter->writeAttributes(out, options);

    for (const IParticleAffector* affector : AffectorList) {
        out->appendEnumIndex("Affector", static_cast<s32>(affector->typeId()), particleAffectorTypeNames);
        affector->writeAttributes(out);
    }
    if (options && (options->Flags & 2))
        out->appendEnumIndex("Affector", EPAT_NONE, particleAffectorTypeNames);
}

void CParticleSystemSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    ISceneNode::readAttributes(in, options);
    ParticlesAreGlobal = in->fetchBool("GlobalParticles");
    ParticleSize.Width = in->fetchFloat("ParticleWidth");
    ParticleSize.Height = in->fetchFloat("ParticleHeight");

    const s32 emitterAt = in->indexOf("Emitter");
    // Without an "Emitter" entry the current emitter and affectors stay as they are.
    if (emitterAt < 0)
        return;

    // The old emitter is released first because the new one is assigned directly below, without
    // going through setEmitter. A kind not handled here therefore leaves the node without an
    // emitter.
    setEmitter(nullptr);
    IParticleEmitter* emitter = nullptr;
    switch (in->fetchEnumIndexAt(emitterAt, particleEmitterTypeNames)) {
    case EPET_POINT:
        emitter = createPointEmitter(defaultDirection, defaultMinRate, defaultMaxRate, defaultMinColour,
                                     defaultMaxColour, defaultMinLife, defaultMaxLife, 0, defaultStartSize,
                                     defaultStartSize);
        break;
    case EPET_BOX:
        emitter = createBoxEmitter(defaultBox, defaultDirection, defaultMinRate, defaultMaxRate, defaultMinColour,
                                   defaultMaxColour, defaultMinLife, defaultMaxLife, 0, defaultStartSize,
                                   defaultStartSize);
        break;
    default:
        break;
    }

    s32 index = emitterAt + 1;
    if (emitter) {
        Emitter = emitter;  // takes the creation reference
        index = Emitter->readAttributesFrom(0, in, nullptr) + 1;
    }

    // The stored list replaces the current affectors instead of adding to them.
    removeAllAffectors();
    // By position, never past the last attribute; the first attribute not
    // named "Affector" ends the list.
    while (index >= 0 && static_cast<u32>(index) < in->count()) {
        const char* name = in->nameAt(index);
        if (!name || std::strcmp(name, "Affector") != 0)
            break;
        const s32 kind = in->fetchEnumIndexAt(index, particleAffectorTypeNames);
        // Moving on before the kind is examined keeps the continue below from reading the same
        // entry forever.
        ++index;
        IParticleAffector* affector = nullptr;
        switch (kind) {
        case EPAT_FADE_OUT:
            affector = createFadeOutAffector(video::SColor(0x00000000), 1000);
            break;
        case EPAT_GRAVITY:
            affector = createGravityAffector(core::vector3df(0, -0.03f, 0), 1000);
            break;
        case EPAT_SCALE:
            // The values given at creation are starting points. For scale, (1, 1) remains wherever
            // the stored names are not found.
            affector = createScaleAffector(core::size2df(1, 1));
            break;
        default:
            break;
        }
        if (!affector)
            continue;
        // The reader returns where it stopped. With a scale entry at 20 and its two floats at 21
        // and 22, it returns 23, which the loop tests next.
        index = affector->readAttributesFrom(index, in, options);
        addAffector(affector);
        // addAffector took the node's reference, so the creation reference is dropped here.
        affector->releaseReference();
    }
}

} // namespace ulx::scene
