/*
 * Declares the emitter together with the struct that holds its state. The struct is handed to the
 * base template, and the class reaches it as the inherited member F, so settings made in the
 * constructor, the node's setter and emit all work on the same fields.
 */
#pragma once
// Emits from the vertices of an animated mesh node's current frame.

#include "scene/nodes/CParticleMeshEmitterBase.h"

namespace ulx::scene {

class IAnimatedMesh;

struct SParticleAnimatedMeshSceneNodeEmitterFields
{
    // Plain pointers that own nothing. The node has to outlive its use here, as emit calls it each
    // time it gets that far; setAnimatedMeshSceneNode(nullptr) clears all three pointers and the
    // buffer count.
    IAnimatedMeshSceneNode* Node = nullptr;
    IAnimatedMesh* AnimatedMesh = nullptr;
    IMesh* BaseMesh = nullptr;
    // Of the frame-0 mesh.
    u32 TotalBuffers = 0;
    s32 BufferNumber = -1;
    core::array<SParticle> Particles;
    core::vector3df Direction;
    // The constructor overwrites this default, and those of the buffer number and both flags, with
    // its arguments.
    f32 NormalDirectionModifier = 100.0f;
    u32 MinParticlesPerSecond = 0;
    u32 MaxParticlesPerSecond = 0;
    video::SColor MinStartColor;
    video::SColor MaxStartColor;
    u32 MinLifeTime = 0;
    u32 MaxLifeTime = 0;
    core::size2df MaxStartSize;
    core::size2df MinStartSize;
    u32 Time = 0;
    s32 MaxAngleDegrees = 0;
    bool EveryMeshVertex = false;
    bool UseNormalDirection = true;
};

class CParticleAnimatedMeshSceneNodeEmitter
    : public CParticleMeshEmitterBase<IParticleAnimatedMeshSceneNodeEmitter,
                                      SParticleAnimatedMeshSceneNodeEmitterFields>
{
public:
    CParticleAnimatedMeshSceneNodeEmitter(IAnimatedMeshSceneNode* node, bool useNormalDirection,
                                          const core::vector3df& direction, f32 normalDirectionModifier,
                                          s32 bufferNumber, bool everyMeshVertex, u32 minPerSecond,
                                          u32 maxPerSecond, video::SColor minColour, video::SColor maxColour,
                                          u32 minLifeMs, u32 maxLifeMs, s32 maxAngleDegrees,
                                          const core::size2df& minStartSize, const core::size2df& maxStartSize);

    // Without a node nothing is emitted.
    s32 emit(u32 now, u32 elapsedMs, SParticle*& out) override;

    // Not referenced; the mesh, its frame 0 and its buffer count are taken now.
    void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) override;
    IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const override { return F.Node; }

    EParticleEmitterType typeId() const override { return EPET_ANIMATED_MESH; }
};

} // namespace ulx::scene
