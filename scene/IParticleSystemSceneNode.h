#pragma once
// A scene node of particles: one emitter, a list of affectors and the living
// particles, drawn as camera-facing quads in one call. Global particles (the
// default) live in world space and no longer follow the node once born;
// local ones follow the node's position. Main thread only.

#include "scene/IParticleAffector.h"
#include "scene/IParticleEmitter.h"
#include "scene/ISceneNode.h"

namespace ulx::scene {

inline constexpr u32 ESNT_PARTICLE_SYSTEM = makeNodeTypeId('p', 't', 'c', 'l');

class IParticleSystemSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;

    // Deprecated: sets both start sizes of the emitter and the box margin.
    virtual void setParticleSize(const core::size2df& size) = 0;
    // Particles already alive keep the space they were born in.
    virtual void setGlobalParticles(bool global) = 0;
    // No new reference for the caller.
    virtual IParticleEmitter* getEmitter() = 0;
    // The node references the emitter; null leaves the node without one.
    virtual void setEmitter(IParticleEmitter* emitter) = 0;
    // The node references the affector and applies it after the others.
    virtual void addAffector(IParticleAffector* affector) = 0;
    virtual void removeAllAffectors() = 0;

    // The create operations answer a new emitter or affector with one
    // reference for the caller; the node does not keep it until it is given
    // to setEmitter or addAffector.
    virtual IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
        IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3df& direction,
        f32 normalDirectionModifier, s32 bufferNumber, bool everyMeshVertex, u32 minPerSecond, u32 maxPerSecond,
        const video::SColor& minColour, const video::SColor& maxColour, u32 minLifeMs, u32 maxLifeMs,
        s32 maxAngleDegrees, const core::size2df& minStartSize, const core::size2df& maxStartSize) = 0;
    virtual IParticleBoxEmitter* createBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction,
                                                  u32 minPerSecond, u32 maxPerSecond, const video::SColor& minColour,
                                                  const video::SColor& maxColour, u32 minLifeMs, u32 maxLifeMs,
                                                  s32 maxAngleDegrees, const core::size2df& minStartSize,
                                                  const core::size2df& maxStartSize) = 0;
    virtual IParticleCylinderEmitter* createCylinderEmitter(
        const core::vector3df& centre, f32 radius, const core::vector3df& normal, f32 length, bool outlineOnly,
        const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond, const video::SColor& minColour,
        const video::SColor& maxColour, u32 minLifeMs, u32 maxLifeMs, s32 maxAngleDegrees,
        const core::size2df& minStartSize, const core::size2df& maxStartSize) = 0;
    virtual IParticleMeshEmitter* createMeshEmitter(IMesh* mesh, bool useNormalDirection,
                                                    const core::vector3df& direction, f32 normalDirectionModifier,
                                                    s32 bufferNumber, bool everyMeshVertex, u32 minPerSecond,
                                                    u32 maxPerSecond, const video::SColor& minColour,
                                                    const video::SColor& maxColour, u32 minLifeMs, u32 maxLifeMs,
                                                    s32 maxAngleDegrees, const core::size2df& minStartSize,
                                                    const core::size2df& maxStartSize) = 0;
    virtual IParticleEmitter* createPointEmitter(const core::vector3df& direction, u32 minPerSecond,
                                                 u32 maxPerSecond, const video::SColor& minColour,
                                                 const video::SColor& maxColour, u32 minLifeMs, u32 maxLifeMs,
                                                 s32 maxAngleDegrees, const core::size2df& minStartSize,
                                                 const core::size2df& maxStartSize) = 0;
    virtual IParticleRingEmitter* createRingEmitter(const core::vector3df& centre, f32 radius, f32 ringThickness,
                                                    const core::vector3df& direction, u32 minPerSecond,
                                                    u32 maxPerSecond, const video::SColor& minColour,
                                                    const video::SColor& maxColour, u32 minLifeMs, u32 maxLifeMs,
                                                    s32 maxAngleDegrees, const core::size2df& minStartSize,
                                                    const core::size2df& maxStartSize) = 0;
    virtual IParticleSphereEmitter* createSphereEmitter(const core::vector3df& centre, f32 radius,
                                                        const core::vector3df& direction, u32 minPerSecond,
                                                        u32 maxPerSecond, const video::SColor& minColour,
                                                        const video::SColor& maxColour, u32 minLifeMs,
                                                        u32 maxLifeMs, s32 maxAngleDegrees,
                                                        const core::size2df& minStartSize,
                                                        const core::size2df& maxStartSize) = 0;

    virtual IParticleAttractionAffector* createAttractionAffector(const core::vector3df& point, f32 speed,
                                                                  bool attract, bool affectX, bool affectY,
                                                                  bool affectZ) = 0;
    virtual IParticleAffector* createScaleAffector(const core::size2df& scaleTo) = 0;
    virtual IParticleFadeOutAffector* createFadeOutAffector(const video::SColor& targetColour, u32 fadeOutTimeMs) = 0;
    virtual IParticleGravityAffector* createGravityAffector(const core::vector3df& gravity, u32 timeForceLostMs) = 0;
    virtual IParticleRotationAffector* createRotationAffector(const core::vector3df& speed,
                                                              const core::vector3df& pivotPoint) = 0;
};

} // namespace ulx::scene
