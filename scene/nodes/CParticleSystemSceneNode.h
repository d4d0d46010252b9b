#pragma once
// The engine's particle system node. Each registration steps the particles
// (births while visible, affectors, deaths, movement, the box); drawing turns
// every particle into a camera-facing quad and draws them all in one call
// from one buffer that only grows.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxList.h"
#include "scene/CMeshBuffer.h"
#include "scene/IParticleSystemSceneNode.h"

namespace ulx::scene {

class CParticleSystemSceneNode : public IParticleSystemSceneNode
{
public:
    // Four quad vertices per particle must fit 16-bit indices.
    static constexpr u32 maxParticles = 16250;

    // With the default emitter: a box emitter over (-10, 0, -10)-(5, 30, 10)
    // sending 5 to 10 particles a second upward.
    CParticleSystemSceneNode(bool withDefaultEmitter, ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                             const core::vector3df& position = core::vector3df(0, 0, 0),
                             const core::vector3df& rotation = core::vector3df(0, 0, 0),
                             const core::vector3df& scale = core::vector3df(1, 1, 1));
    ~CParticleSystemSceneNode() override;

    // Steps the particles even while the node is hidden, then registers in
    // the automatic pass, children included, only while visible with
    // particles.
    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Buffer->BoundingBox; }
    // The one material, whatever the index.
    video::SMaterial* material(u32) override { return &Buffer->Material; }
    u32 materialCount() const override { return 1; }
    u32 typeId() const override { return ESNT_PARTICLE_SYSTEM; }
    // Particle systems are not cloned.
    ISceneNode* clone(ISceneNode*, ISceneManager*, void*) override { return nullptr; }

    void setParticleSize(const core::size2df& size) override;
    void setGlobalParticles(bool global) override { ParticlesAreGlobal = global; }
    IParticleEmitter* getEmitter() override { return Emitter; }
    void setEmitter(IParticleEmitter* emitter) override;
    void addAffector(IParticleAffector* affector) override;
    void removeAllAffectors() override;

    IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
        IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3df& direction,
        f32 normalDirectionModifier, s32 bufferNumber, bool everyMeshVertex, u32 minPerSecond, u32 maxPerSecond,
        const video::SColor& minColour, const video::SColor& maxColour, u32 minLifeMs, u32 maxLifeMs,
        s32 maxAngleDegrees, const core::size2df& minStartSize, const core::size2df& maxStartSize) override;
    IParticleBoxEmitter* createBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction,
                                          u32 minPerSecond, u32 maxPerSecond, const video::SColor& minColour,
                                          const video::SColor& maxColour, u32 minLifeMs, u32 maxLifeMs,
                                          s32 maxAngleDegrees, const core::size2df& minStartSize,
                                          const core::size2df& maxStartSize) override;
    IParticleCylinderEmitter* createCylinderEmitter(const core::vector3df& centre, f32 radius,
                                                    const core::vector3df& normal, f32 length, bool outlineOnly,
                                                    const core::vector3df& direction, u32 minPerSecond,
                                                    u32 maxPerSecond, const video::SColor& minColour,
                                                    const video::SColor& maxColour, u32 minLifeMs, u32 maxLifeMs,
                                                    s32 maxAngleDegrees, const core::size2df& minStartSize,
                                                    const core::size2df& maxStartSize) override;
    IParticleMeshEmitter* createMeshEmitter(IMesh* mesh, bool useNormalDirection, const core::vector3df& direction,
                                            f32 normalDirectionModifier, s32 bufferNumber, bool everyMeshVertex,
                                            u32 minPerSecond, u32 maxPerSecond, const video::SColor& minColour,
                                            const video::SColor& maxColour, u32 minLifeMs, u32 maxLifeMs,
                                            s32 maxAngleDegrees, const core::size2df& minStartSize,
                                            const core::size2df& maxStartSize) override;
    IParticleEmitter* createPointEmitter(const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
                                         const video::SColor& minColour, const video::SColor& maxColour,
                                         u32 minLifeMs, u32 maxLifeMs, s32 maxAngleDegrees,
                                         const core::size2df& minStartSize,
                                         const core::size2df& maxStartSize) override;
    IParticleRingEmitter* createRingEmitter(const core::vector3df& centre, f32 radius, f32 ringThickness,
                                            const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
                                            const video::SColor& minColour, const video::SColor& maxColour,
                                            u32 minLifeMs, u32 maxLifeMs, s32 maxAngleDegrees,
                                            const core::size2df& minStartSize,
                                            const core::size2df& maxStartSize) override;
    IParticleSphereEmitter* createSphereEmitter(const core::vector3df& centre, f32 radius,
                                                const core::vector3df& direction, u32 minPerSecond,
                                                u32 maxPerSecond, const video::SColor& minColour,
                                                const video::SColor& maxColour, u32 minLifeMs, u32 maxLifeMs,
                                                s32 maxAngleDegrees, const core::size2df& minStartSize,
                                                const core::size2df& maxStartSize) override;

    IParticleAttractionAffector* createAttractionAffector(const core::vector3df& point, f32 speed, bool attract,
                                                          bool affectX, bool affectY, bool affectZ) override;
    IParticleAffector* createScaleAffector(const core::size2df& scaleTo) override;
    IParticleFadeOutAffector* createFadeOutAffector(const video::SColor& targetColour, u32 fadeOutTimeMs) override;
    IParticleGravityAffector* createGravityAffector(const core::vector3df& gravity, u32 timeForceLostMs) override;
    IParticleRotationAffector* createRotationAffector(const core::vector3df& speed,
                                                      const core::vector3df& pivotPoint) override;

    // With options flag 2 an empty "Affector" entry ends the list, for an
    // editor to fill in.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Only point and box emitters and fade-out, gravity and scale affectors
    // come back; entries of other kinds are skipped.
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // One step of the particles at now (virtual milliseconds); the first
    // only starts the clock.
    void stepParticles(u32 now);
    // Grows the quad buffer to the particle count; it never shrinks.
    void reserveBuffers();

    const core::array<SParticle>& particles() const { return Particles; }
    const CMeshBuffer<video::S3DVertex>& buffer() const { return *Buffer; }
    bool globalParticles() const { return ParticlesAreGlobal; }
    const core::size2df& particleSize() const { return ParticleSize; }

private:
    core::list<IParticleAffector*> AffectorList;
    IParticleEmitter* Emitter = nullptr;
    core::array<SParticle> Particles;
    core::size2df ParticleSize{5.0f, 5.0f};
    u32 LastEmitTime = 0;
    CMeshBuffer<video::S3DVertex>* Buffer;
    bool ParticlesAreGlobal = true;
};

} // namespace ulx::scene
