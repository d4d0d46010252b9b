#pragma once
// Emits from the vertices of a mesh.

#include "scene/nodes/CParticleMeshEmitterBase.h"

namespace ulx::scene {

struct SParticleMeshEmitterFields
{
    IMesh* Mesh = nullptr;
    u32 TotalBuffers = 0;
    // A negative number picks a random buffer per particle.
    s32 BufferNumber = -1;
    f32 NormalDirectionModifier = 100.0f;
    core::array<SParticle> Particles;
    core::vector3df Direction;
    core::size2df MaxStartSize;
    core::size2df MinStartSize;
    u32 MinParticlesPerSecond = 0;
    u32 MaxParticlesPerSecond = 0;
    video::SColor MinStartColor;
    video::SColor MaxStartColor;
    u32 MinLifeTime = 0;
    u32 MaxLifeTime = 0;
    u32 Time = 0;
    s32 MaxAngleDegrees = 0;
    bool EveryMeshVertex = false;
    bool UseNormalDirection = true;
};

class CParticleMeshEmitter : public CParticleMeshEmitterBase<IParticleMeshEmitter, SParticleMeshEmitterFields>
{
public:
    CParticleMeshEmitter(IMesh* mesh, bool useNormalDirection, const core::vector3df& direction,
                         f32 normalDirectionModifier, s32 bufferNumber, bool everyMeshVertex, u32 minPerSecond,
                         u32 maxPerSecond, video::SColor minColour, video::SColor maxColour, u32 minLifeMs,
                         u32 maxLifeMs, s32 maxAngleDegrees, const core::size2df& minStartSize,
                         const core::size2df& maxStartSize);

    // Without a mesh nothing is emitted.
    s32 emit(u32 now, u32 elapsedMs, SParticle*& out) override;

    // Not referenced; the buffer count is taken now.
    void setMesh(IMesh* mesh) override;
    const IMesh* getMesh() const override { return F.Mesh; }

    EParticleEmitterType typeId() const override { return EPET_MESH; }
};

} // namespace ulx::scene
