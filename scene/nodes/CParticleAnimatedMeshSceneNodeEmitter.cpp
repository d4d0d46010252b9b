/*
 * Emits particles from the mesh an animated node shows at the moment of the call.
 * setAnimatedMeshSceneNode notes the node and the buffer count of frame 0, which emit uses for an
 * early check; emit then asks the node again for its mesh and frame and leaves the choice of
 * vertices to the inherited emitFrom.
 */
#include "scene/nodes/CParticleAnimatedMeshSceneNodeEmitter.h"

#include "scene/IAnimatedMesh.h"
#include "scene/IAnimatedMeshSceneNode.h"

#include <cmath>

namespace ulx::scene {

CParticleAnimatedMeshSceneNodeEmitter::CParticleAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, const bool useNormalDirection, const core::vector3df& direction,
    const f32 normalDirectionModifier, const s32 bufferNumber, const bool everyMeshVertex, const u32 minPerSecond,
    const u32 maxPerSecond, const video::SColor minColour, const video::SColor maxColour, const u32 minLifeMs,
    const u32 maxLifeMs, const s32 maxAngleDegrees, const core::size2df& minStartSize,
    const core::size2df& maxStartSize)
{
    setDebugName("CParticleAnimatedMeshSceneNodeEmitter");
    F.BufferNumber = bufferNumber;
    F.NormalDirectionModifier = normalDirectionModifier;
    F.EveryMeshVertex = everyMeshVertex;
    F.UseNormalDirection = useNormalDirection;
    setCommon(direction, minPerSecond, maxPerSecond, minColour, maxColour, minLifeMs, maxLifeMs, maxAngleDegrees,
              minStartSize, maxStartSize);
    // A virtual call in a constructor runs this class's own version, even when a derived class
    // overrides it.
    setAnimatedMeshSceneNode(node);
}

void CParticleAnimatedMeshSceneNodeEmitter::setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node)
{
    F.Node = node;
    F.AnimatedMesh = node ? node->getMesh() : nullptr;
    F.BaseMesh = F.AnimatedMesh ? F.AnimatedMesh->meshForFrame(0, 255, -1, -1) : nullptr;
    F.TotalBuffers = F.BaseMesh ? F.BaseMesh->meshBufferCount() : 0;
}

s32 CParticleAnimatedMeshSceneNodeEmitter::emit(const u32 now, const u32 elapsedMs, SParticle*& out)
{
    // This comes before intervalPassed, so a call turned away here does not reach the interval
    // count.
    if (!F.Node || !canPickBuffer(F.TotalBuffers))
        return 0;
    f32 interval = 0;
    if (!intervalPassed(elapsedMs, interval))
        return 0;
    // The node's mesh as it stands now, at its current frame.
    IAnimatedMesh* animated = F.Node->getMesh();
    // The frame number is rounded down to a whole frame, so 12.7 takes frame 12. A node that has
    // no mesh now passes null on to emitFrom.
    const IMesh* frame =
        animated ? animated->meshForFrame(static_cast<s32>(std::floor(F.Node->frameNumber())), 255,
                                          F.Node->startFrame(), F.Node->endFrame())
                 : nullptr;
    return emitFrom(frame, now, interval, out);
}

} // namespace ulx::scene
