/*
 * Connects a plain mesh to the shared vertex emission: the constructor fills the record, and emit
 * checks the mesh, then the interval, then lets emitFrom build the batch. The mesh is held as a
 * bare pointer, so it must outlive its use here.
 */
#include "scene/nodes/CParticleMeshEmitter.h"

namespace ulx::scene {

CParticleMeshEmitter::CParticleMeshEmitter(IMesh* mesh, const bool useNormalDirection,
                                           const core::vector3df& direction, const f32 normalDirectionModifier,
                                           const s32 bufferNumber, const bool everyMeshVertex,
                                           const u32 minPerSecond, const u32 maxPerSecond,
                                           const video::SColor minColour, const video::SColor maxColour,
                                           const u32 minLifeMs, const u32 maxLifeMs, const s32 maxAngleDegrees,
                                           const core::size2df& minStartSize, const core::size2df& maxStartSize)
{
    setDebugName("CParticleMeshEmitter");
    F.BufferNumber = bufferNumber;
    F.NormalDirectionModifier = normalDirectionModifier;
    F.EveryMeshVertex = everyMeshVertex;
    F.UseNormalDirection = useNormalDirection;
    setCommon(direction, minPerSecond, maxPerSecond, minColour, maxColour, minLifeMs, maxLifeMs, maxAngleDegrees,
              minStartSize, maxStartSize);
    setMesh(mesh);
}

void CParticleMeshEmitter::setMesh(IMesh* mesh)
{
    F.Mesh = mesh;
    // Random picks draw from this stored count, so buffers added to the mesh later are not picked
    // until setMesh runs again.
    F.TotalBuffers = mesh ? mesh->meshBufferCount() : 0;
}

s32 CParticleMeshEmitter::emit(const u32 now, const u32 elapsedMs, SParticle*& out)
{
    // Checked before intervalPassed, so no time gathers and no random value is drawn while nothing
    // can be emitted; a mesh set later starts without a burst.
    if (!F.Mesh || !canPickBuffer(F.Mesh->meshBufferCount()))
        return 0;
    f32 interval = 0;
    if (!intervalPassed(elapsedMs, interval))
        return 0;
    return emitFrom(F.Mesh, now, interval, out);
}

} // namespace ulx::scene
